// Stores without rank keys say so; a rank index cannot be built on them.
#include "backend/Storage.h"

namespace kd::backend {

std::optional<KeyedEntry> Storage::keyedEntryOf(int, UserId) {
    throw StorageError("this store keeps no rank keys");
}

std::vector<KeyedEntry> Storage::keyedEntriesBelow(int, std::int64_t, int) {
    throw StorageError("this store keeps no rank keys");
}

BoardSummary Storage::boardSummary(int) {
    throw StorageError("this store keeps no rank keys");
}

} // namespace kd::backend
