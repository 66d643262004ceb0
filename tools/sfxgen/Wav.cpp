/*
 * Turns a Signal into the bytes of a 16-bit PCM WAV file and parses such bytes back, with separate
 * helpers moving bytes to and from disk. Encoding appends fields in file order through the
 * little-endian Put helpers. Decoding walks the chunks with the matching Get helpers, which do no
 * bounds checks and rely on DecodeWav having checked sizes first. Bad content and failed file
 * access both surface as WavError.
 */
#include "tools/sfxgen/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace kd::sfx {

namespace {

// Lowest byte first, as RIFF requires on any host: 44100 (0xAC44) becomes 44 AC 00 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The caller must ensure that at + 3 is inside the buffer. Widening before the shift keeps a top
// byte of 0x80 or more out of a signed int's sign bit.
std::uint32_t GetU32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}
std::uint16_t GetU16(const std::vector<std::uint8_t>& in, std::size_t at) {
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}
bool TagAt(const std::vector<std::uint8_t>& in, std::size_t at, const char* tag) {
    return std::memcmp(in.data() + at, tag, 4) == 0;
}

} // namespace

std::vector<std::uint8_t> EncodeWav(const Signal& signal) {
    const auto dataBytes = static_cast<std::uint32_t>(signal.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, so it is the 44 header bytes less 8,
    // plus the data: one sample gives 38 in a 46-byte file.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1); // PCM
    PutU16(out, 1); // mono
    PutU32(out, SampleRate);
    PutU32(out, SampleRate * 2); // bytes per second
    PutU16(out, 2);              // block align
    PutU16(out, 16);             // bits per sample
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (double v : signal) {
        // Clamping first keeps the result within int16_t. Full scale is symmetric, -32767 to
        // 32767, and 0.5 gives 16383.5, which rounds away from zero to 16384.
        const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
    }
    return out;
}

WavData DecodeWav(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 12 || !TagAt(bytes, 0, "RIFF") || !TagAt(bytes, 8, "WAVE"))
        throw WavError("not a RIFF/WAVE file");
    // The length check above keeps this subtraction from wrapping. Bytes appended after the RIFF
    // content are rejected too.
    if (GetU32(bytes, 4) != bytes.size() - 8)
        throw WavError("RIFF size " + std::to_string(GetU32(bytes, 4)) + " does not match the file size " +
                       std::to_string(bytes.size()));
    WavData wav;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = GetU32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) throw WavError("a chunk runs past the end of the file");
        if (TagAt(bytes, at, "fmt ")) {
            if (size < 16) throw WavError("format chunk too short");
            if (GetU16(bytes, body) != 1) throw WavError("not PCM");
            wav.channels = GetU16(bytes, body + 2);
            wav.sampleRate = static_cast<int>(GetU32(bytes, body + 4));
            wav.bitsPerSample = GetU16(bytes, body + 14);
            if (wav.bitsPerSample != 16) throw WavError("not 16 bits per sample");
            if (wav.channels < 1) throw WavError("no channels");
            if (GetU16(bytes, body + 12) != wav.channels * 2) throw WavError("block align disagrees");
            if (GetU32(bytes, body + 8) != static_cast<std::uint32_t>(wav.sampleRate * wav.channels * 2))
                throw WavError("byte rate disagrees");
            haveFormat = true;
        } else if (TagAt(bytes, at, "data")) {
            if (!haveFormat) throw WavError("data chunk before the format chunk");
            // The format chunk has already ruled out zero channels, so the divisor is at least 2;
            // stereo needs a multiple of 4.
            if (size % (2u * wav.channels) != 0) throw WavError("data size is not whole frames");
            wav.samples.resize(size / 2);
            for (std::size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<std::int16_t>(GetU16(bytes, body + 2 * i));
            // Parsing ends at the first data chunk, so whatever follows it is not examined.
            return wav;
        }
        // Chunks start on even offsets and the size omits the pad byte: a 5-byte body advances by
        // 8 + 6.
        at = body + size + (size & 1u);
    }
    throw WavError(haveFormat ? "no data chunk" : "no format chunk");
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed and the write does nothing, so this check reports
    // that case as well.
    if (!out) throw WavError("cannot write '" + path.string() + "'");
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw WavError("cannot read '" + path.string() + "'");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kd::sfx
