// The masks of protected values: SipHash-2-4 under a per-thread secret key, never repeating.
#include "engine/storage/MaskRandom.h"
#include "engine/storage/ProtectedInt.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kd::test {
namespace {

// The reference implementation (libsodium's crypto_shorthash is SipHash-2-4) on several keys and messages,
// including the published test vector (key 00..0f, message 00..07: 0x93f5f5799a932462).
TEST(MaskRandom, SipHashMatchesTheReference) {
    ASSERT_GE(sodium_init(), 0);
    std::uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(sipHash24(key, 0x0706050403020100ull), 0x93f5f5799a932462ull);
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        for (int i = 0; i < 16; ++i)
            key[i] = static_cast<std::uint8_t>(seed * 31 + static_cast<std::uint64_t>(i) * 7);
        const std::uint64_t message = seed * 0x9E3779B97F4A7C15ull;
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(message >> (8 * i));
        std::uint8_t out[crypto_shorthash_siphash24_BYTES];
        crypto_shorthash_siphash24(out, bytes, sizeof bytes, key);
        std::uint64_t want = 0;
        for (int i = 7; i >= 0; --i)
            want = (want << 8) | out[i];
        EXPECT_EQ(sipHash24(key, message), want) << "seed " << seed;
    }
}

TEST(MaskRandom, WordsDoNotRepeatAndLookRandom) {
    std::set<std::uint64_t> seen;
    int ones = 0;
    constexpr int Count = 20000;
    for (int i = 0; i < Count; ++i) {
        const std::uint64_t w = maskWord();
        EXPECT_TRUE(seen.insert(w).second);
        ones += __builtin_popcountll(w);
    }
    // Half the bits set, within a wide margin (the expectation is 640,000, the deviation 566).
    EXPECT_NEAR(ones, Count * 32, 5000);
}

TEST(MaskRandom, ThreadsAndForkedChildrenUseTheirOwnKeys) {
    std::vector<std::uint64_t> mine;
    for (int i = 0; i < 4; ++i)
        mine.push_back(maskWord());
    std::vector<std::uint64_t> theirs;
    std::thread([&] {
        for (int i = 0; i < 4; ++i)
            theirs.push_back(maskWord());
    }).join();
    for (std::uint64_t w : theirs)
        EXPECT_EQ(std::count(mine.begin(), mine.end(), w), 0);

    // A forked child's next word differs from the parent's next one (a copied key would make them equal).
    int pipe_[2];
    ASSERT_EQ(pipe(pipe_), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::uint64_t w = maskWord();
        const bool ok = write(pipe_[1], &w, sizeof w) == sizeof w;
        _exit(ok ? 0 : 1);
    }
    std::uint64_t childWord = 0;
    ASSERT_EQ(read(pipe_[0], &childWord, sizeof childWord), static_cast<ssize_t>(sizeof childWord));
    int status = 0;
    waitpid(child, &status, 0);
    close(pipe_[0]);
    close(pipe_[1]);
    EXPECT_NE(childWord, maskWord());
}

TEST(MaskRandom, ProtectedValuesAreStillMaskedFreshOnEveryWrite) {
    // The same value written twice lies differently in memory.
    ProtectedInt a(42), b(42);
    EXPECT_EQ(a.get(), 42);
    EXPECT_EQ(b.get(), 42);
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
}

} // namespace
} // namespace kd::test
