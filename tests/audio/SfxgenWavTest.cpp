// The generator's WAV writer and reader: exact header fields, quantisation, and refusal of broken files.
#include "tools/sfxgen/Wav.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kd::sfx {
namespace {

// EncodeWav output is checked at fixed byte positions and then read back with DecodeWav, so an
// error that writer and reader share would still show in the header. The second test damages
// copies of a good file, one fault each, and looks for the reason in the WavError text.
TEST(SfxgenWavTest, HeaderAndSamplesRoundTrip) {
    const Signal signal = {0.0, 0.5, -0.5, 1.0, -1.0, 2.0, -3.0};
    const std::vector<std::uint8_t> bytes = EncodeWav(signal);
    // A 44-byte header and two bytes per sample: seven samples make 58 bytes.
    ASSERT_EQ(bytes.size(), 44u + 2u * signal.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");

    // Full scale is 32767 on both sides: 0.5 gives 16383.5, rounded to 16384, and -3.0 ends at
    // -32767, so -32768 does not occur.
    const WavData wav = DecodeWav(bytes);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.sampleRate, SampleRate);
    EXPECT_EQ(wav.bitsPerSample, 16);
    // Values beyond full scale are clamped, never wrapped around.
    EXPECT_EQ(wav.samples, (std::vector<std::int16_t>{0, 16384, -16384, 32767, -32767, 32767, -32767}));
}

TEST(SfxgenWavTest, BrokenFilesAreRefusedWithTheReason) {
    const std::vector<std::uint8_t> good = EncodeWav(Signal(10, 0.25));
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"not riff", [](auto& b) { b[0] = 'X'; }, "RIFF"},
        {"truncated", [](auto& b) { b.resize(b.size() - 3); }, "size"},
        {"not pcm", [](auto& b) { b[20] = 3; }, "PCM"},
        {"8 bits", [](auto& b) { b[34] = 8; }, "16 bits"},
        {"data past the end", [](auto& b) { b[40] = 0xFF; }, "past the end"},
        {"no data",
         [](auto& b) {
             // Cut just before the data chunk. The RIFF size at byte 4 counts everything after its
             // first 8 bytes, so it becomes 36 - 8 = 28; left alone, the file would be refused for
             // its size instead.
             b.resize(36);
             b[4] = 28;
         },
         "no data"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        try {
            DecodeWav(bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const WavError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

} // namespace
} // namespace kd::sfx
