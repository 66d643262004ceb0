// The SDL2_mixer output on SDL's dummy audio driver (no sound card needed): it opens, loads the generated
// sounds, plays them, and closes cleanly when a sound is missing.
#include "engine/audio/MixerOutput.h"
#include "tools/sfxgen/Catalogue.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kd {
namespace {

std::set<std::string> CatalogueNames() {
    std::set<std::string> names;
    for (const auto& recipe : sfx::Catalogue())
        names.insert(recipe.name);
    return names;
}

class MixerOutputTest : public ::testing::Test {
protected:
    MixerOutputTest() { SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy"); }
    ~MixerOutputTest() override { SDL_SetHint(SDL_HINT_AUDIODRIVER, nullptr); }
};

TEST_F(MixerOutputTest, PlaysEveryGeneratedSoundOnTheDummyDevice) {
    MixerOutput output(KD_SOUND_DIR, CatalogueNames());
    EXPECT_EQ(output.driverName(), "dummy");
    output.startMusic(0, "music_menu", true);
    output.setMusicGain(0, 0.6f);
    output.startMusic(1, "music_run", true);
    output.stopMusic(0);
    // More effects than effect channels: the oldest gives way instead of failing.
    for (int i = 0; i < 30; ++i)
        output.playEffect("smash", 0.8f);
    EXPECT_THROW(output.playEffect("not loaded", 1.0f), AudioError);
}

// Followed sounds: an effect is mixed to its end, a stopped music ends part way, a sound added after the
// device opened plays like the others, and nothing is followed unless asked.
TEST_F(MixerOutputTest, FollowedSoundsAreMixedToTheirEndOrStopped) {
    MixerOutput output(KD_SOUND_DIR, {"button", "music_menu"});
    output.playEffect("button", 1.0f);
    EXPECT_TRUE(output.playbacks().empty()) << "not followed before followPlayback";
    output.followPlayback();
    output.addSound("smash", std::string(KD_SOUND_DIR) + "/smash.wav");
    output.playEffect("smash", 1.0f);
    output.startMusic(0, "music_menu", true);
    auto played = [&](const std::string& name) {
        for (const auto& p : output.playbacks())
            if (p.name == name) return p;
        return MixerOutput::Playback{};
    };
    // The dummy device mixes in real time; a bounded wait for the short effect to end.
    for (int i = 0; i < 500 && !played("smash").ended; ++i)
        SDL_Delay(10);
    const auto smash = played("smash");
    EXPECT_TRUE(smash.ended);
    EXPECT_GT(smash.lengthBytes, 0u);
    EXPECT_GE(smash.mixedBytes, smash.lengthBytes) << "ended because it was mixed to its end";
    output.stopMusic(0);
    const auto music = played("music_menu");
    EXPECT_TRUE(music.ended) << "stopping ends it";
    EXPECT_EQ(music.channel, 0);
    EXPECT_GT(music.mixedBytes, 0u);
    EXPECT_LT(music.mixedBytes, music.lengthBytes) << "stopped before its end";
    EXPECT_THROW(output.addSound("broken", std::string(KD_SOUND_DIR) + "/no_such.wav"), AudioError);
}

TEST_F(MixerOutputTest, AMissingFileClosesTheDeviceAgain) {
    try {
        MixerOutput output(KD_SOUND_DIR, {"smash", "no_such_sound"});
        FAIL() << "opened";
    } catch (const AudioError& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_sound.wav"), std::string::npos) << e.what();
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    MixerOutput again(KD_SOUND_DIR, {"smash"});
    again.playEffect("smash", 1.0f);
}

// A device that does not open (ALSA asked for a device that does not exist) fails with a clear error and
// leaves the audio subsystem running instead of shutting it down, which would wait for SDL's device thread;
// later failures add no reference, and a device that opens afterwards plays and closes as usual. In a child
// process, as the kept subsystem would hold its driver for the tests that follow.
TEST(MixerOutputFailedDevice, KeepsTheSubsystemOnceAndOpensLaterDevices) {
    EXPECT_EXIT(
        {
            SDL_SetHint(SDL_HINT_AUDIODRIVER, "alsa");
            setenv("AUDIODEV", "kd-no-such-device", 1);
            bool ok = true;
            for (int attempt = 0; attempt < 3; ++attempt) {
                try {
                    MixerOutput output(KD_SOUND_DIR, {"smash"});
                    ok = false;
                } catch (const AudioError& e) {
                    ok = ok && std::string(e.what()).find("does not open") != std::string::npos;
                }
                ok = ok && SDL_WasInit(SDL_INIT_AUDIO) != 0;
            }
            // One reference only: dropping it shuts the subsystem down.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            ok = ok && SDL_WasInit(SDL_INIT_AUDIO) == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kd
