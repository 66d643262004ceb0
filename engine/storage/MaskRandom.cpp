#include "engine/storage/MaskRandom.h"

#include "engine/crypto/SecureRandom.h"

#include <atomic>
#include <bit>
#include <mutex>
#include <pthread.h>

namespace kd {

namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
};

std::uint64_t littleEndian(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | bytes[i];
    return word;
}

// The key of this thread, drawn on its first mask; the counter never repeats under one key.
struct MaskKey {
    std::uint8_t key[16] = {};
    std::uint64_t counter = 0;
    std::uint64_t generation = 0; // 0: not drawn yet
};

// A forked child starts with a copy of its parent's keys; it draws its own so that the two never share
// masks.
std::atomic<std::uint64_t> keyGeneration{1};
void afterFork() {
    keyGeneration.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

std::uint64_t sipHash24(const std::uint8_t (&key)[16], std::uint64_t message) {
    const std::uint64_t k0 = littleEndian(key), k1 = littleEndian(key + 8);
    SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
               k1 ^ 0x7465646279746573ull};
    // One full block (the message), then the final block holding only the length (8) in its top byte.
    s.v3 ^= message;
    s.round();
    s.round();
    s.v0 ^= message;
    const std::uint64_t last = std::uint64_t{8} << 56;
    s.v3 ^= last;
    s.round();
    s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t maskWord() {
    static std::once_flag forkHook;
    std::call_once(forkHook, [] { pthread_atfork(nullptr, nullptr, afterFork); });
    thread_local MaskKey state;
    const std::uint64_t generation = keyGeneration.load(std::memory_order_relaxed);
    if (state.generation != generation) {
        secureRandomFill(state.key);
        state.counter = 0;
        state.generation = generation;
    }
    return sipHash24(state.key, state.counter++);
}

} // namespace kd
