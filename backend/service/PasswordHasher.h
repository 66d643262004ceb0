// Argon2id password hashing (libsodium) with a cap on how many hashes run at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kd::backend {

/// Argon2id cost. libsodium always uses one lane. The defaults are the secure minimum
/// (19 MiB, 2 passes); only tests of unrelated logic should pass cheaper values.
struct PasswordCost {
    std::uint64_t passes = 2;
    std::size_t memoryBytes = std::size_t{19} * 1024 * 1024;
};

/// Hashes and verifies passwords; at most `maxConcurrent` hashes run at the same time, the rest wait.
/// Thread-safe.
class PasswordHasher {
public:
    /// `maxConcurrent` 0 means the number of processor cores. Throws when libsodium cannot start
    /// or the cost is below libsodium's limits.
    explicit PasswordHasher(PasswordCost cost = {}, unsigned maxConcurrent = 0);

    /// A self-describing hash string ("$argon2id$v=19$m=...,t=...,p=1$salt$hash") with a fresh salt.
    std::string hash(std::string_view password);
    /// True when `password` matches `storedHash`; false for a mismatch or a malformed hash.
    bool verify(std::string_view storedHash, std::string_view password);
    /// True when `storedHash` was made with a different cost than this hasher's.
    bool needsRehash(std::string_view storedHash) const;
    /// The cap on concurrent hashes in effect.
    unsigned maxConcurrent() const { return maxConcurrent_; }

private:
    class Slot;

    PasswordCost cost_;
    unsigned maxConcurrent_;
    std::mutex mutex_;
    std::condition_variable freed_;
    unsigned running_ = 0;
};

} // namespace kd::backend
