// Stores without a verified board say so instead of answering with an empty one.
#include "backend/Storage.h"

namespace kd::backend {

bool Storage::submitVerifiedScore(UserId, std::int32_t, UnixSeconds) {
    throw StorageError("this store keeps no verified scores");
}

std::optional<LeaderboardEntry> Storage::verifiedEntryOf(UserId) {
    throw StorageError("this store keeps no verified scores");
}

std::vector<LeaderboardEntry> Storage::topVerifiedEntries(int) {
    throw StorageError("this store keeps no verified scores");
}

} // namespace kd::backend
