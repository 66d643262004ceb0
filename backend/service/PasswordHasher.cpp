// Argon2id through libsodium's crypto_pwhash_str API; a counting gate bounds CPU and memory use.
#include "backend/service/PasswordHasher.h"

#include <sodium.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace kd::backend {

// Holds one of the hasher's concurrency slots for its lifetime.
class PasswordHasher::Slot {
public:
    // Blocks until fewer than `maxConcurrent_` slots are taken. The check and the increment share
    // one lock, so two waiters cannot both claim the last slot.
    explicit Slot(PasswordHasher& owner) : owner_(owner) {
        std::unique_lock lock(owner_.mutex_);
        owner_.freed_.wait(lock, [this] { return owner_.running_ < owner_.maxConcurrent_; });
        ++owner_.running_;
    }
    ~Slot() {
        {
            std::lock_guard lock(owner_.mutex_);
            --owner_.running_;
        }
        // One slot was freed, so one waiter is enough; notifying after the unlock lets it take the
        // mutex at once.
        owner_.freed_.notify_one();
    }
    // A copy would decrement `running_` a second time for a single increment.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    PasswordHasher& owner_;
};

PasswordHasher::PasswordHasher(PasswordCost cost, unsigned maxConcurrent) : cost_(cost) {
    // A repeated call returns 1 when the library is already initialised, so only a negative result
    // is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    if (cost.passes < crypto_pwhash_argon2id_OPSLIMIT_MIN ||
        cost.memoryBytes < crypto_pwhash_argon2id_MEMLIMIT_MIN)
        throw std::invalid_argument("password hash cost below libsodium's Argon2id minimum");
    const unsigned cores = std::thread::hardware_concurrency();
    // `hardware_concurrency` may return 0 when the count is unknown; a cap of 0 would make every
    // Slot wait forever.
    maxConcurrent_ = maxConcurrent != 0 ? maxConcurrent : (cores != 0 ? cores : 1);
}

std::string PasswordHasher::hash(std::string_view password) {
    std::vector<char> out(crypto_pwhash_STRBYTES);
    {
        // The inner block gives the slot back as soon as the hashing ends, also when it throws.
        Slot slot(*this);
        if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), cost_.passes,
                                  cost_.memoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
            throw std::runtime_error("password hashing ran out of memory");
    }
    // Building from the pointer stops at the terminator, leaving out the zero padding that fills
    // the buffer.
    return std::string(out.data());
}

bool PasswordHasher::verify(std::string_view storedHash, std::string_view password) {
    // crypto_pwhash_str_verify wants a terminated string of at most STRBYTES - 1 characters.
    if (storedHash.size() >= crypto_pwhash_STRBYTES) return false;
    // A string_view need not end in a zero byte, so the C call gets its own copy.
    const std::string terminated(storedHash);
    Slot slot(*this);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::needsRehash(std::string_view storedHash) const {
    const std::string terminated(storedHash);
    // libsodium returns 1 for differing costs and -1 for a string it cannot parse; both ask for a
    // rehash.
    return crypto_pwhash_str_needs_rehash(terminated.c_str(), cost_.passes, cost_.memoryBytes) != 0;
}

} // namespace kd::backend
