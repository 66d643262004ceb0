// Leaderboard order as one integer per entry, and the radix counter tree that ranks it in bounded time.
//
// Each entry gets a key that orders the whole leaderboard: the score in the high bits, and below it the
// inverted sequence number of the moment the score was reached, so that of two equal scores the earlier
// one has the larger key. Keys are unique, and an entry's rank is 1 + the number of larger keys.
//
// Counting larger keys without walking them: the key is read as eight base-256 digits. For every level
// l = 1..7 a counter is kept per node `key >> (8 * l)` (how many entries share those leading digits).
// The entries with a larger key are, for each level l = 0..7, those under the same level-(l+1) parent
// whose level-l node is larger than ours. That is at most 255 sibling counters per level, so a rank
// costs at most eight short range reads whatever the leaderboard size; level 0 is read from the
// entries themselves (their nodes are the keys). A new best score moves one entry: seven counters
// go down by one and seven go up.
#pragma once

#include <cstdint>
#include <optional>

namespace kd::backend::rank {

/// Number of counter levels kept in storage (levels 1..kLevels).
inline constexpr int kLevels = 7;
/// Bits per digit of the key.
inline constexpr int kDigitBits = 8;
/// Largest sequence number a key can hold; submissions past it are refused.
inline constexpr std::uint32_t kMaxSequence = 0xFFFFFFFFu;

/// The key of an entry with this score (0..INT32_MAX) reached at this sequence number (1..kMaxSequence).
constexpr std::int64_t makeKey(std::int32_t score, std::uint32_t sequence) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(score) << 32) | (kMaxSequence - sequence));
}

/// The score held in a key.
constexpr std::int32_t scoreOf(std::int64_t key) {
    return static_cast<std::int32_t>(key >> 32);
}

/// The counter node of `key` at `level` (0 is the key itself).
constexpr std::int64_t nodeAt(std::int64_t key, int level) {
    return key >> (kDigitBits * level);
}

/// The nodes of `level` that sit under the same parent as `key`'s node and are larger than it:
/// the inclusive range [first, last], or nothing when `key`'s node is the last child.
struct SiblingRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

/// Sibling nodes above `key` at `level`; their counts summed over all levels give the entries ranked above.
constexpr std::optional<SiblingRange> largerSiblings(std::int64_t key, int level) {
    const std::int64_t node = nodeAt(key, level);
    const std::int64_t last = node | ((std::int64_t{1} << kDigitBits) - 1);
    if (node == last) return std::nullopt;
    return SiblingRange{node + 1, last};
}

/// How to count the entries whose key is larger than `key`'s at one level, reading as few rows as
/// possible: either the sum of the nodes in [first, last] (the larger siblings), or, when those are the
/// longer side, the parent's count minus the sum over [first, last] (the smaller siblings and the node
/// itself). A range with first > last is empty.
struct LevelCount {
    std::int64_t first = 0;
    std::int64_t last = 0;
    /// True: the count is parent's counter (at level + 1) minus the sum; false: the sum itself.
    bool fromParent = false;
    std::int64_t parent = 0;
};

/// The cheaper of the two ways to count the larger keys at `level` (0..kLevels). The top level has no
/// stored parent (the root), so it always sums its larger siblings.
constexpr LevelCount countAboveAt(std::int64_t key, int level) {
    const std::int64_t node = nodeAt(key, level);
    const std::int64_t parent = node >> kDigitBits;
    const std::int64_t firstChild = parent << kDigitBits;
    const std::int64_t lastChild = firstChild | ((std::int64_t{1} << kDigitBits) - 1);
    const std::int64_t below = node - firstChild + 1; // nodes up to and including this one
    if (level < kLevels && below < lastChild - node) return LevelCount{firstChild, node, true, parent};
    return LevelCount{node + 1, lastChild, false, parent};
}

} // namespace kd::backend::rank
