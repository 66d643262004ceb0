// What the build's sound generator wrote: every sound of the catalogue, deterministic, well-formed,
// unclipped, effects starting and ending in silence and music loops joining without a click.
#include "tools/sfxgen/Catalogue.h"
#include "tools/sfxgen/Music.h"
#include "tools/sfxgen/Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace kd::sfx {

// How test listings show a recipe (found by argument lookup, so outside the unnamed namespace).
void PrintTo(const SoundRecipe& recipe, std::ostream* os) {
    *os << recipe.name;
}

namespace {

const std::filesystem::path SoundDir = KD_SOUND_DIR;

std::string RecipeName(const ::testing::TestParamInfo<SoundRecipe>& info) {
    return info.param.name;
}

class SfxgenOutputTest : public ::testing::TestWithParam<SoundRecipe> {
protected:
    std::vector<std::uint8_t> fileBytes() const { return ReadFile(SoundDir / (GetParam().name + ".wav")); }
};

TEST_P(SfxgenOutputTest, BuildOutputIsTheSameAsAFreshRender) {
    // Fixed seeds and no clock: rendering again in this process gives the build's file byte for byte.
    const std::vector<std::uint8_t> fresh = EncodeWav(GetParam().render());
    EXPECT_EQ(fresh, EncodeWav(GetParam().render()));
    EXPECT_TRUE(fresh == fileBytes()) << GetParam().name << ".wav differs from a fresh render";
}

TEST_P(SfxgenOutputTest, WellFormedWithinLengthAndUnclipped) {
    const WavData wav = DecodeWav(fileBytes());
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.sampleRate, SampleRate);
    const double seconds = static_cast<double>(wav.samples.size()) / SampleRate;
    if (GetParam().loop) {
        EXPECT_GE(seconds, 8.0);
        EXPECT_LE(seconds, 16.0);
    } else {
        EXPECT_GE(seconds, 0.05);
        EXPECT_LE(seconds, 1.5);
    }
    int peak = 0;
    for (std::int16_t s : wav.samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32767) << "clipped";
    EXPECT_GT(peak, 32767 / 3) << "too quiet";
}

TEST_P(SfxgenOutputTest, EdgesAreClickFree) {
    const std::vector<std::int16_t> s = DecodeWav(fileBytes()).samples;
    ASSERT_GT(s.size(), 100u);
    if (!GetParam().loop) {
        EXPECT_EQ(s.front(), 0);
        EXPECT_EQ(s.back(), 0);
        return;
    }
    // A loop plays its last sample right before its first: that step must look like any other step of the
    // music, not like a cut (a note ending abruptly at the loop point jumps far beyond the usual steps).
    std::vector<int> steps;
    for (std::size_t i = 1; i < s.size(); ++i)
        steps.push_back(std::abs(s[i] - s[i - 1]));
    std::sort(steps.begin(), steps.end());
    const int usual = steps[steps.size() * 99 / 100];
    EXPECT_LE(std::abs(s.front() - s.back()), usual);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SfxgenOutputTest, ::testing::ValuesIn(Catalogue()), RecipeName);

TEST(SfxgenCatalogueTest, FolderHoldsExactlyTheCatalogue) {
    std::set<std::string> expected;
    for (const SoundRecipe& recipe : Catalogue())
        expected.insert(recipe.name + ".wav");
    EXPECT_EQ(expected.size(), Catalogue().size()) << "a name appears twice";
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(SoundDir))
        if (entry.path().extension() == ".wav") found.insert(entry.path().filename().string());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(FindRecipe("music_run")->loop, true);
    EXPECT_EQ(FindRecipe("no such sound"), nullptr);
}

TEST(SfxgenCatalogueTest, LoopSequencerWrapsNotesAroundTheLoopPoint) {
    // The loop is built from a circular buffer: a note placed near the end continues at the start.
    LoopSequencer seq(120, 2); // one beat is 22050 samples
    const Signal note(1000, 1.0);
    seq.place(2.0 - 100.0 / 22050.0, note, 0.5);
    const Signal& loop = seq.loop();
    ASSERT_EQ(loop.size(), 44100u);
    EXPECT_DOUBLE_EQ(loop[44099], 0.5);
    EXPECT_DOUBLE_EQ(loop[0], 0.5);
    EXPECT_DOUBLE_EQ(loop[899], 0.5);
    EXPECT_DOUBLE_EQ(loop[900], 0.0);
}

} // namespace
} // namespace kd::sfx
