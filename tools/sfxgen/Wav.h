// WAV files of the generated sounds: 16-bit PCM mono, written and read back byte for byte.
#pragma once

#include "tools/sfxgen/Synth.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace kd::sfx {

/// A file that is not the kind of WAV the generator writes; the text says what is wrong.
class WavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The decoded contents of a 16-bit PCM file.
struct WavData {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::vector<std::int16_t> samples; ///< interleaved when there are several channels
};

/// Quantises `signal` (clamped to [-1, 1]) to 16 bits and wraps it in a RIFF/WAVE header at SampleRate.
std::vector<std::uint8_t> EncodeWav(const Signal& signal);
/// Parses a RIFF/WAVE PCM file; throws WavError for a bad header, a non-PCM format or sizes that disagree.
WavData DecodeWav(const std::vector<std::uint8_t>& bytes);

/// Writes `bytes` to `path`; throws WavError naming the file when it cannot be written.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
/// Reads the whole file; throws WavError naming it when it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

} // namespace kd::sfx
