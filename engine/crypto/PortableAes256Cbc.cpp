#include "engine/crypto/PortableAes256Cbc.h"

#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/CryptoError.h"
#include "engine/crypto/SecureWipe.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string>

namespace kd {

namespace {

constexpr int Rounds = 14;
constexpr std::size_t Block = Aes256Cbc::BlockSize;
using State = std::array<std::uint8_t, Block>;

// Every step below works on bytes with masks instead of branches or table lookups, so its timing does not
// depend on the key or the data.

std::uint8_t timesX(std::uint8_t a) {
    return static_cast<std::uint8_t>((a << 1) ^ (0x1B & -(a >> 7)));
}

std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        product ^= static_cast<std::uint8_t>(a & -(b & 1));
        a = timesX(a);
        b = static_cast<std::uint8_t>(b >> 1);
    }
    return product;
}

// The inverse in GF(2^8) as a^254 (0 stays 0): four multiplications and seven squarings.
std::uint8_t inverse(std::uint8_t a) {
    const std::uint8_t a2 = multiply(a, a);
    const std::uint8_t a3 = multiply(a2, a);
    const std::uint8_t a6 = multiply(a3, a3);
    const std::uint8_t a12 = multiply(a6, a6);
    const std::uint8_t a15 = multiply(a12, a3);
    std::uint8_t a240 = a15;
    for (int i = 0; i < 4; ++i)
        a240 = multiply(a240, a240);
    return multiply(multiply(a240, a12), a2);
}

std::uint8_t rotateLeft(std::uint8_t a, int n) {
    return static_cast<std::uint8_t>((a << n) | (a >> (8 - n)));
}

std::uint8_t substitute(std::uint8_t a) {
    const std::uint8_t b = inverse(a);
    return static_cast<std::uint8_t>(b ^ rotateLeft(b, 1) ^ rotateLeft(b, 2) ^ rotateLeft(b, 3) ^
                                     rotateLeft(b, 4) ^ 0x63);
}

std::uint8_t substituteBack(std::uint8_t a) {
    return inverse(static_cast<std::uint8_t>(rotateLeft(a, 1) ^ rotateLeft(a, 3) ^ rotateLeft(a, 6) ^ 0x05));
}

// The 15 round keys of AES-256, 16 bytes each, wiped when the cipher is done.
class KeySchedule {
public:
    explicit KeySchedule(ByteView key) {
        for (std::size_t i = 0; i < 32; ++i)
            _bytes[i] = key[i];
        std::uint8_t roundConstant = 1;
        for (std::size_t word = 8; word < 4 * (Rounds + 1); ++word) {
            std::uint8_t t[4];
            for (std::size_t k = 0; k < 4; ++k)
                t[k] = _bytes[4 * (word - 1) + k];
            if (word % 8 == 0) {
                const std::uint8_t first = t[0];
                t[0] = static_cast<std::uint8_t>(substitute(t[1]) ^ roundConstant);
                t[1] = substitute(t[2]);
                t[2] = substitute(t[3]);
                t[3] = substitute(first);
                roundConstant = timesX(roundConstant);
            } else if (word % 8 == 4) {
                for (auto& byte : t)
                    byte = substitute(byte);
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
    const State in = s;
    for (std::size_t row = 1; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column) {
            const std::size_t from = back ? (column + 4 - row) % 4 : (column + row) % 4;
            s[row + 4 * column] = in[row + 4 * from];
        }
}

void mixColumns(State& s) {
    for (std::size_t c = 0; c < 4; ++c) {
        std::uint8_t* column = &s[4 * c];
        const std::uint8_t a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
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
        const std::uint8_t a[4] = {column[0], column[1], column[2], column[3]};
        for (std::size_t r = 0; r < 4; ++r)
            column[r] = static_cast<std::uint8_t>(multiply(a[r], 14) ^ multiply(a[(r + 1) % 4], 11) ^
                                                  multiply(a[(r + 2) % 4], 13) ^ multiply(a[(r + 3) % 4], 9));
    }
}

void encryptBlock(const KeySchedule& keys, State& s) {
    keys.addRoundKey(s, 0);
    for (int round = 1; round <= Rounds; ++round) {
        for (auto& byte : s)
            byte = substitute(byte);
        shiftRows(s, false);
        if (round != Rounds) mixColumns(s);
        keys.addRoundKey(s, round);
    }
}

void decryptBlock(const KeySchedule& keys, State& s) {
    keys.addRoundKey(s, Rounds);
    for (int round = Rounds - 1; round >= 0; --round) {
        shiftRows(s, true);
        for (auto& byte : s)
            byte = substituteBack(byte);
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

// Wipes a working buffer when it goes out of scope, unless it was handed to the caller.
class WipeUnlessReleased {
public:
    explicit WipeUnlessReleased(Bytes& buffer) : _buffer(buffer) {}
    ~WipeUnlessReleased() {
        if (!_released) secureWipe(_buffer.data(), _buffer.size());
    }
    WipeUnlessReleased(const WipeUnlessReleased&) = delete;
    WipeUnlessReleased& operator=(const WipeUnlessReleased&) = delete;
    void release() { _released = true; }

private:
    Bytes& _buffer;
    bool _released = false;
};

} // namespace

Bytes PortableAes256Cbc::encrypt(ByteView key, ByteView iv, ByteView plain) {
    checkSizes(key, iv, plain.size());
    const KeySchedule keys(key);
    const std::size_t padding = Block - plain.size() % Block;
    Bytes out(plain.size() + padding);
    WipeUnlessReleased wipe(out);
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
            const std::uint8_t previous = offset == 0 ? iv[i] : cipher[offset - Block + i];
            out[offset + i] = static_cast<std::uint8_t>(block[i] ^ previous);
        }
    }
    // The padding is checked over the whole last block, so a refusal takes the same time whatever was wrong.
    const std::uint8_t padding = out.back();
    std::uint8_t bad = static_cast<std::uint8_t>(-(padding == 0) | -(padding > Block));
    for (std::size_t i = 0; i < Block; ++i) {
        const std::uint8_t inPadding = static_cast<std::uint8_t>(-(Block - i <= padding));
        bad |= static_cast<std::uint8_t>(inPadding & (out[out.size() - Block + i] ^ padding));
    }
    if (bad != 0) throw CryptoError("AES-256-CBC decryption failed: bad decrypt");
    out.resize(out.size() - padding);
    wipe.release();
    return out;
}

} // namespace kd
