/*
 * Enciphers and deciphers AES-256-CBC with PKCS #7 padding in plain C++, with no cipher library
 * behind it. Both entry points check sizes, expand the key into a KeySchedule and go through the
 * buffer block by block with encryptBlock or decryptBlock. The round steps change a 16-byte State
 * in place, and the byte substitution packs up to eight of its bytes into one 64-bit word. The
 * output stays under a wipe guard until the result is complete.
 */
#include "engine/crypto/PortableAes256Cbc.h"

#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/CryptoError.h"
#include "engine/crypto/SecureWipe.h"
#include "engine/crypto/WipeUnlessReleased.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string>

namespace kd {

namespace {

constexpr int Rounds = 14;
constexpr std::size_t Block = Aes256Cbc::BlockSize;
using State = std::array<std::uint8_t, Block>;

// Every step below works with masks instead of branches or table lookups, so its timing does not depend on
// the key or the data. The S-box is computed (the inverse in GF(2^8), then the affine map) on eight bytes at
// once, one byte in each lane of a 64-bit word.
constexpr std::uint64_t Lanes = 0x0101010101010101ull;

// Doubles a in GF(2^8). -(a >> 7) is all ones exactly when the top bit was set, so 0x1B is folded
// in without a branch: 0x57 gives 0xAE, 0x80 gives 0x1B.
std::uint8_t timesX(std::uint8_t a) {
    return static_cast<std::uint8_t>((a << 1) ^ (0x1B & -(a >> 7)));
}

// The same doubling in eight lanes. Bit 7 is masked off before the shift, or it would spill into
// the next lane; it comes back as 0x1B through a multiplication by 0 or 1 in each lane.
std::uint64_t timesX(std::uint64_t a) {
    return ((a & (0x7F * Lanes)) << 1) ^ (((a >> 7) & Lanes) * 0x1B);
}

// Shift-and-add product, lane by lane. (b >> bit) & Lanes leaves 0 or 1 in a lane, and times 0xFF
// that becomes an empty or a full mask for a. All eight steps run whatever b holds.
std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        product ^= a & (((b >> bit) & Lanes) * 0xFF);
        a = timesX(a);
    }
    return product;
}

// The inverse in every lane as a^254 (0 stays 0): four multiplications and seven squarings.
std::uint64_t inverse(std::uint64_t a) {
    // Exponents add up under multiply: 2, 3, 6, 12, 15, then four squarings take 15 to 240, and
    // 240 + 12 + 2 = 254.
    const std::uint64_t a2 = multiply(a, a);
    const std::uint64_t a3 = multiply(a2, a);
    const std::uint64_t a6 = multiply(a3, a3);
    const std::uint64_t a12 = multiply(a6, a6);
    const std::uint64_t a15 = multiply(a12, a3);
    std::uint64_t a240 = a15;
    for (int i = 0; i < 4; ++i)
        a240 = multiply(a240, a240);
    return multiply(multiply(a240, a12), a2);
}

// Each lane's byte rotated left by n bits.
std::uint64_t rotateLanes(std::uint64_t a, int n) {
    // The 64-bit shifts carry bits over lane borders, so each part is masked: for n = 3, high is
    // 0xF8 and low is 0x07 in every lane.
    const std::uint64_t high = ((0xFFu << n) & 0xFFu) * Lanes;
    const std::uint64_t low = (0xFFu >> (8 - n)) * Lanes;
    return ((a << n) & high) | ((a >> (8 - n)) & low);
}

// The affine map over the inverse. A lane of 0 has inverse 0 and so becomes the constant alone,
// 0x63.
std::uint64_t substitute(std::uint64_t a) {
    const std::uint64_t b = inverse(a);
    return b ^ rotateLanes(b, 1) ^ rotateLanes(b, 2) ^ rotateLanes(b, 3) ^ rotateLanes(b, 4) ^ (0x63 * Lanes);
}

// Undoes substitute in reverse order: first the affine map, then the inverse, which is its own
// opposite. A lane of 0x63 goes back to 0.
std::uint64_t substituteBack(std::uint64_t a) {
    return inverse(rotateLanes(a, 1) ^ rotateLanes(a, 3) ^ rotateLanes(a, 6) ^ (0x05 * Lanes));
}

// Substitutes `count` (at most 8) bytes at `bytes` in place.
void substituteBytes(std::uint8_t* bytes, std::size_t count, bool back) {
    // With fewer than 8 bytes the spare lanes stay 0; they are computed along with the rest but
    // not written back.
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i)
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    word = back ? substituteBack(word) : substitute(word);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// The 15 round keys of AES-256, 16 bytes each, wiped when the cipher is done.
class KeySchedule {
public:
    // Reads 32 bytes of key without checking, so checkSizes has to run first.
    explicit KeySchedule(ByteView key) {
        for (std::size_t i = 0; i < 32; ++i)
            _bytes[i] = key[i];
        std::uint8_t roundConstant = 1;
        // The key itself is words 0 to 7. Each of words 8 to 59 is the word eight places back
        // XORed with t, which is made from the word just before.
        for (std::size_t word = 8; word < 4 * (Rounds + 1); ++word) {
            std::uint8_t t[4];
            for (std::size_t k = 0; k < 4; ++k)
                t[k] = _bytes[4 * (word - 1) + k];
            // Every eighth word is rotated, substituted and given a round constant, which doubles
            // each time: 1 for word 8, 2 for word 16, up to 0x40 for word 56.
            if (word % 8 == 0) {
                const std::uint8_t first = t[0];
                t[0] = t[1];
                t[1] = t[2];
                t[2] = t[3];
                t[3] = first;
                substituteBytes(t, 4, false);
                t[0] ^= roundConstant;
                roundConstant = timesX(roundConstant);
            } else if (word % 8 == 4) {
                // Words 12, 20 and so on get the substitution alone, a step that only the 256-bit
                // key size of AES has.
                substituteBytes(t, 4, false);
            }
            for (std::size_t k = 0; k < 4; ++k)
                _bytes[4 * word + k] = static_cast<std::uint8_t>(_bytes[4 * (word - 8) + k] ^ t[k]);
        }
    }
    ~KeySchedule() { secureWipe(_bytes.data(), _bytes.size()); }
    KeySchedule(const KeySchedule&) = delete;
    KeySchedule& operator=(const KeySchedule&) = delete;

    void addRoundKey(State& state, int round) const {
        for (std::size_t i = 0; i < Block; ++i)
            state[i] ^= _bytes[Block * static_cast<std::size_t>(round) + i];
    }

private:
    std::array<std::uint8_t, 4 * 4 * (Rounds + 1)> _bytes{};
};

// The state is column by column: byte r + 4c is row r of column c.
void shiftRows(State& s, bool back) {
    // A copy is needed because later columns read bytes that earlier ones have already
    // overwritten.
    const State in = s;
    for (std::size_t row = 1; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column) {
            // Row r moves r columns left, or right when going back: in row 1, column 0 takes
            // column 1 forwards and column 3 backwards.
            const std::size_t from = back ? (column + 4 - row) % 4 : (column + row) % 4;
            s[row + 4 * column] = in[row + 4 * from];
        }
}

void mixColumns(State& s) {
    for (std::size_t c = 0; c < 4; ++c) {
        std::uint8_t* column = &s[4 * c];
        const std::uint8_t a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
        // The first byte must become 2*a0 ^ 3*a1 ^ a2 ^ a3. a0 ^ all gives a1 ^ a2 ^ a3, and
        // doubling a0 ^ a1 supplies the rest, so one doubling per byte is enough; the other rows
        // follow in rotation.
        const std::uint8_t all = static_cast<std::uint8_t>(a0 ^ a1 ^ a2 ^ a3);
        column[0] = static_cast<std::uint8_t>(a0 ^ all ^ timesX(static_cast<std::uint8_t>(a0 ^ a1)));
        column[1] = static_cast<std::uint8_t>(a1 ^ all ^ timesX(static_cast<std::uint8_t>(a1 ^ a2)));
        column[2] = static_cast<std::uint8_t>(a2 ^ all ^ timesX(static_cast<std::uint8_t>(a2 ^ a3)));
        column[3] = static_cast<std::uint8_t>(a3 ^ all ^ timesX(static_cast<std::uint8_t>(a3 ^ a0)));
    }
}

void mixColumnsBack(State& s) {
    for (std::size_t c = 0; c < 4; ++c) {
        std::uint8_t* column = &s[4 * c];
        std::uint8_t times9[4], times11[4], times13[4], times14[4];
        for (std::size_t r = 0; r < 4; ++r) {
            // The factors are sums of doublings with XOR as addition, such as 11 = 8 + 2 + 1. All
            // four rows are worked out before the column is overwritten below.
            const std::uint8_t a = column[r], a2 = timesX(a), a4 = timesX(a2), a8 = timesX(a4);
            times9[r] = static_cast<std::uint8_t>(a8 ^ a);
            times11[r] = static_cast<std::uint8_t>(a8 ^ a2 ^ a);
            times13[r] = static_cast<std::uint8_t>(a8 ^ a4 ^ a);
            times14[r] = static_cast<std::uint8_t>(a8 ^ a4 ^ a2);
        }
        for (std::size_t r = 0; r < 4; ++r)
            column[r] = static_cast<std::uint8_t>(times14[r] ^ times11[(r + 1) % 4] ^ times13[(r + 2) % 4] ^
                                                  times9[(r + 3) % 4]);
    }
}

void encryptBlock(const KeySchedule& keys, State& s) {
    keys.addRoundKey(s, 0);
    for (int round = 1; round <= Rounds; ++round) {
        substituteBytes(s.data(), 8, false);
        substituteBytes(s.data() + 8, 8, false);
        shiftRows(s, false);
        // The last round has no column mixing; decryptBlock matches this by skipping
        // mixColumnsBack after round key 0.
        if (round != Rounds) mixColumns(s);
        keys.addRoundKey(s, round);
    }
}

// Runs encryptBlock backwards, from round key 14 down to 0. Shifting rows and substituting bytes
// can swap places, but the round key must be added before mixColumnsBack, because the schedule
// holds the encryption keys unchanged.
void decryptBlock(const KeySchedule& keys, State& s) {
    keys.addRoundKey(s, Rounds);
    for (int round = Rounds - 1; round >= 0; --round) {
        shiftRows(s, true);
        substituteBytes(s.data(), 8, true);
        substituteBytes(s.data() + 8, 8, true);
        keys.addRoundKey(s, round);
        if (round != 0) mixColumnsBack(s);
    }
}

void checkSizes(ByteView key, ByteView iv, std::size_t input) {
    if (key.size() != Aes256Cbc::KeySize)
        throw CryptoError("AES-256 key must be 32 bytes, got " + std::to_string(key.size()));
    if (iv.size() != Block)
        throw CryptoError("AES-CBC initialisation vector must be 16 bytes, got " + std::to_string(iv.size()));
    if (input > static_cast<std::size_t>(INT_MAX - Block)) throw CryptoError("AES input too large");
}

} // namespace

Bytes PortableAes256Cbc::encrypt(ByteView key, ByteView iv, ByteView plain) {
    checkSizes(key, iv, plain.size());
    const KeySchedule keys(key);
    // From 1 to 16 and never 0: 5 plain bytes get 11 bytes of value 11, and 16 get a whole extra
    // block of value 16.
    const std::size_t padding = Block - plain.size() % Block;
    Bytes out(plain.size() + padding);
    WipeUnlessReleased wipe(out);
    // Holds the previous cipher block, at first the initialisation vector. XORing plain bytes into
    // it and enciphering it in place leaves it ready for the next block.
    State chain;
    for (std::size_t i = 0; i < Block; ++i)
        chain[i] = iv[i];
    for (std::size_t offset = 0; offset < out.size(); offset += Block) {
        for (std::size_t i = 0; i < Block; ++i) {
            const std::size_t at = offset + i;
            const std::uint8_t byte = at < plain.size() ? plain[at] : static_cast<std::uint8_t>(padding);
            chain[i] ^= byte;
        }
        encryptBlock(keys, chain);
        for (std::size_t i = 0; i < Block; ++i)
            out[offset + i] = chain[i];
    }
    wipe.release();
    return out;
}

Bytes PortableAes256Cbc::decrypt(ByteView key, ByteView iv, ByteView cipher) {
    checkSizes(key, iv, cipher.size());
    if (cipher.empty())
        throw CryptoError("AES-256-CBC ciphertext is empty; it must hold at least one 16-byte block");
    if (cipher.size() % Block != 0)
        throw CryptoError("AES-256-CBC ciphertext length " + std::to_string(cipher.size()) +
                          " is not a multiple of 16");
    const KeySchedule keys(key);
    Bytes out(cipher.size());
    WipeUnlessReleased wipe(out);
    for (std::size_t offset = 0; offset < cipher.size(); offset += Block) {
        State block;
        for (std::size_t i = 0; i < Block; ++i)
            block[i] = cipher[offset + i];
        decryptBlock(keys, block);
        for (std::size_t i = 0; i < Block; ++i) {
            // Chaining uses the previous cipher block, so it is read from cipher; out already
            // holds plain bytes there.
            const std::uint8_t previous = offset == 0 ? iv[i] : cipher[offset - Block + i];
            out[offset + i] = static_cast<std::uint8_t>(block[i] ^ previous);
        }
    }
    // The padding is checked over the whole last block, so a refusal takes the same time whatever was wrong.
    const std::uint8_t padding = out.back();
    // Negating a true comparison gives all ones, so a padding value outside 1 to 16 sets bad to
    // 0xFF.
    std::uint8_t bad = static_cast<std::uint8_t>(-(padding == 0) | -(padding > Block));
    for (std::size_t i = 0; i < Block; ++i) {
        // For padding 3 the mask is full for i = 13 to 15, so just those three bytes are compared
        // with 3.
        const std::uint8_t inPadding = static_cast<std::uint8_t>(-(Block - i <= padding));
        bad |= static_cast<std::uint8_t>(inPadding & (out[out.size() - Block + i] ^ padding));
    }
    // Tested once, after the loop, so a length out of range and a wrong padding byte give the same
    // message.
    if (bad != 0) throw CryptoError("AES-256-CBC decryption failed: bad decrypt");
    out.resize(out.size() - padding);
    wipe.release();
    return out;
}

} // namespace kd
