// The audio system's decisions: trace lines, effect volumes, crossfades on real time, ducking, checked
// volumes and sound names, and the fall-back to tracing when no device opens.
#include "engine/audio/AudioSystem.h"
#include "engine/scene/Scene.h"
#include "support/TempFolder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kd {
namespace {

// Records what the system asks of its output.
struct Recorder {
    std::vector<std::string> calls;
    // Keyed by music slot. An entry outlives the slot's stop, so gains are only meaningful for
    // slots still listed in `playing`.
    std::map<int, float> gains;
    std::map<int, std::string> playing;
};

// Writes into a Recorder owned by the test, because the audio system takes the output itself over
// as a unique_ptr. The Recorder is held by reference and has to outlive every call the system
// makes.
class RecordingOutput : public AudioOutput {
public:
    explicit RecordingOutput(Recorder& r) : _r(r) {}
    void playEffect(const std::string& name, float volume) override {
        // The volume is logged as a whole percentage, so calls can be compared as exact text: 0.8f
        // becomes "80" despite float error.
        _r.calls.push_back("effect " + name + " " + std::to_string(std::lround(volume * 100)));
    }
    void startMusic(int slot, const std::string& name, bool loop) override {
        _r.calls.push_back("start " + std::to_string(slot) + " " + name + (loop ? " loop" : " once"));
        _r.playing[slot] = name;
        // A started slot is silent until the system sets its gain, so any other value a test reads
        // was set explicitly after the start.
        _r.gains[slot] = 0.0f;
    }
    void stopMusic(int slot) override {
        _r.calls.push_back("stop " + std::to_string(slot));
        _r.playing.erase(slot);
    }
    // Left out of `calls`: tests compare that list exactly, and gain updates during a fade would
    // fill it.
    void setMusicGain(int slot, float gain) override { _r.gains[slot] = gain; }
    void addSound(const std::string& name, const std::string& file) override {
        _r.calls.push_back("add " + name + " " + file);
    }

private:
    Recorder& _r;
};

// Gives each test a real Scene whose sound trace lines and log messages are collected. The
// listeners are attached in the constructor, before a test creates its AudioSystem, so messages
// logged while the system is being built are caught too.
class AudioSystemTest : public ::testing::Test {
protected:
    AudioSystemTest() {
        scene.trace().observe([this](const nlohmann::json& line) {
            if (line["k"] == "sound") sounds.push_back(line);
        });
        scene.log().addSink([this](LogLevel level, const std::string& text) {
            logs.push_back(std::string(logLevelName(level)) + ": " + text);
        });
    }
    AudioSystem& install(AudioSettings settings = {}) {
        // Overrides whatever the caller passed. With 0.5 s, one step of 0.1 s moves a fade by a
        // fifth and five steps complete it; the expected gains in these tests rest on that.
        settings.crossfadeSeconds = 0.5;
        return scene.addSystem(std::make_unique<AudioSystem>(scene.trace(), scene.log(), settings,
                                                             std::make_unique<RecordingOutput>(recorder)));
    }
    // Steps frames of 0.1 s of real time.
    void stepTenths(int count) {
        for (int i = 0; i < count; ++i)
            scene.step(0.1);
    }
    // The gain of the slot that plays `name`, or -1.
    float gainOf(const std::string& name) {
        // Looks the slot up by name because successive pieces of music land in different slots.
        for (auto& [slot, playing] : recorder.playing)
            if (playing == name) return recorder.gains[slot];
        // No real gain is negative, so -1 tells "not playing" apart from "playing silently" at 0.
        return -1.0f;
    }

    Scene scene;
    Recorder recorder;
    std::vector<nlohmann::json> sounds;
    std::vector<std::string> logs;
};

TEST_F(AudioSystemTest, EffectIsTracedAndPlayedAtTheEffectsVolume) {
    AudioSystem& audio = install();
    audio.setEffectsVolume(0.8f);
    scene.step(0.1);
    audio.playEffect("smash");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["name"], "smash");
    EXPECT_EQ(sounds[0]["op"], "effect");
    // Frames count from 0, so a line traced after one step carries frame 0.
    EXPECT_EQ(sounds[0]["f"], 0);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"effect smash 80"}));
}

TEST_F(AudioSystemTest, MusicCrossfadesOnRealTimeEvenWhenTheGameIsFrozen) {
    AudioSystem& audio = install();
    audio.setMusicVolume(0.5f);
    // At time scale 0 the game's scaled time stands still, so a fade driven by it would never
    // leave 0.
    scene.clock().setTimeScale(0.0f);
    audio.playMusic("music_menu");
    stepTenths(5);
    EXPECT_FLOAT_EQ(gainOf("music_menu"), 0.5f);

    audio.playMusic("music_run");
    // 0.2 s of the 0.5 s fade is 0.4 of the way: the old music is at 0.5 * (1 - 0.4) = 0.3 and the
    // new at 0.5 * 0.4 = 0.2.
    stepTenths(2);
    // Part way through the crossfade both play: the old one going down, the new one coming up.
    EXPECT_NEAR(gainOf("music_menu"), 0.3f, 1e-4);
    EXPECT_NEAR(gainOf("music_run"), 0.2f, 1e-4);
    stepTenths(3);
    EXPECT_EQ(gainOf("music_menu"), -1.0f) << "the faded-out loop is stopped";
    EXPECT_FLOAT_EQ(gainOf("music_run"), 0.5f);
    EXPECT_EQ(audio.currentMusic(), "music_run");
    // The two pieces need separate slots to overlap: the first request takes slot 1, the second
    // slot 0, and slot 1 is stopped only after its fade-out ends.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"start 1 music_menu loop", "start 0 music_run loop", "stop 1"}));
    ASSERT_EQ(sounds.size(), 2u);
    // Five steps had run when music_run was requested, which makes the current frame 4.
    EXPECT_EQ(
        sounds[1],
        (nlohmann::json{{"f", 4}, {"k", "sound"}, {"name", "music_run"}, {"op", "music"}, {"loop", true}}));
}

TEST_F(AudioSystemTest, AskingForTheMusicThatPlaysChangesNothing) {
    AudioSystem& audio = install();
    audio.playMusic("music_menu");
    stepTenths(1);
    // Asked again while the first fade-in is only a fifth done. The repeat must add neither a
    // trace line nor a second start, and the fade still reaches full volume.
    audio.playMusic("music_menu");
    stepTenths(5);
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(recorder.calls.size(), 1u);
    EXPECT_FLOAT_EQ(gainOf("music_menu"), 1.0f);
}

TEST_F(AudioSystemTest, StoppedMusicFadesOutAndCanStartAgain) {
    AudioSystem& audio = install();
    audio.playMusic("music_run");
    stepTenths(5);
    audio.stopMusic();
    audio.stopMusic(); // already fading out: no second line
    stepTenths(2);
    // Two of the five fade-out steps leave 1 - 0.4 = 0.6.
    EXPECT_NEAR(gainOf("music_run"), 0.6f, 1e-4);
    stepTenths(3);
    EXPECT_EQ(gainOf("music_run"), -1.0f);
    // The name has to be cleared once the music is gone: asking for the music that is current does
    // nothing, and the same piece is requested again below.
    EXPECT_EQ(audio.currentMusic(), "");
    audio.stopMusic(); // nothing plays: nothing happens
    audio.playMusic("music_run");
    stepTenths(5);
    EXPECT_FLOAT_EQ(gainOf("music_run"), 1.0f);
    std::vector<std::string> ops;
    for (auto& line : sounds)
        ops.push_back(line["op"].get<std::string>() + " " + line["name"].get<std::string>());
    EXPECT_EQ(ops, (std::vector<std::string>{"music music_run", "stop music_run", "music music_run"}));
}

TEST_F(AudioSystemTest, DuckingLowersTheMusicUntilRestored) {
    AudioSystem& audio = install();
    audio.playMusic("music_run");
    stepTenths(5);
    audio.setMusicDucked(true);
    // The repeat is ignored, which is why only three lines are expected in the end: music, duck
    // and unduck.
    audio.setMusicDucked(true);
    // Ducking applies at once, with no step in between, and multiplies the music volume by 0.35.
    EXPECT_NEAR(gainOf("music_run"), 0.35f, 1e-6);
    audio.setMusicVolume(0.5f);
    // A volume change while ducked keeps the factor: 0.5 * 0.35 = 0.175.
    EXPECT_NEAR(gainOf("music_run"), 0.175f, 1e-6);
    audio.setMusicDucked(false);
    // Restoring returns to the volume set meanwhile, 0.5, not to the 1.0 in force when ducking
    // began.
    EXPECT_NEAR(gainOf("music_run"), 0.5f, 1e-6);
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[1]["op"], "duck");
    EXPECT_EQ(sounds[1]["name"], "music_run");
    EXPECT_EQ(sounds[2]["op"], "unduck");
}

TEST_F(AudioSystemTest, VolumesOutsideZeroToOneAreRefused) {
    AudioSystem& audio = install();
    // NaN is listed because it compares false with everything, so a test for "below 0 or above 1"
    // alone would let it through.
    for (float bad : {-0.01f, 1.01f, std::nanf("")}) {
        EXPECT_THROW(audio.setEffectsVolume(bad), std::out_of_range) << bad;
        EXPECT_THROW(audio.setMusicVolume(bad), std::out_of_range) << bad;
    }
    // A refused value leaves the earlier volume in place, here the default of 1.
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio.musicVolume(), 1.0f);
    // Both ends of the range are valid.
    audio.setEffectsVolume(0.0f);
    audio.setMusicVolume(1.0f);
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.0f);
}

TEST_F(AudioSystemTest, UnknownSoundsAreTracedButReportedOnceAndNotPlayed) {
    const test::TempFolder folder("kd-audio-system");
    folder.write("smash.wav", "x");
    // Only .wav files count as sounds, known by their name without the extension, so "notes" is as
    // unknown as "crash".
    folder.write("notes.txt", "x");
    AudioSettings settings;
    settings.soundDirectory = folder.path();
    AudioSystem& audio = install(settings);
    EXPECT_EQ(audio.knownSounds(), (std::set<std::string>{"smash"}));
    audio.playEffect("smash");
    audio.playEffect("crash");
    audio.playEffect("crash");
    audio.playEffect("notes");
    // All four requests are traced, whether or not the sound exists; only "smash" reaches the
    // output.
    EXPECT_EQ(sounds.size(), 4u);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"effect smash 100"}));
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](auto& l) { return l.find("'crash'") != std::string::npos; }),
              1);
    EXPECT_EQ(logs.front().rfind("error: audio: no sound 'crash'", 0), 0u) << logs.front();
}

TEST_F(AudioSystemTest, MissingSoundFolderIsASetUpError) {
    AudioSettings settings;
    settings.soundDirectory = "/nonexistent/kd/sounds";
    try {
        // Built directly instead of through install(), as the constructor itself must throw. The
        // catch then checks that the message names the folder.
        AudioSystem audio(scene.trace(), scene.log(), settings);
        FAIL() << "accepted";
    } catch (const AudioError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/kd/sounds"), std::string::npos);
    }
}

TEST_F(AudioSystemTest, WithoutADeviceItWarnsOnceAndOnlyTraces) {
    // Makes SDL fail to open a device on any machine. The hint is process-wide, so it is cleared
    // right after construction to keep it from affecting other tests.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "no-such-driver");
    AudioSettings settings;
    settings.openDevice = true;
    // Bypasses install(), which would supply a recording output and leave no device to open.
    AudioSystem& audio = scene.addSystem(std::make_unique<AudioSystem>(scene.trace(), scene.log(), settings));
    SDL_SetHint(SDL_HINT_AUDIODRIVER, nullptr);
    EXPECT_FALSE(audio.hasOutput());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("warning: audio:", 0), 0u) << logs[0];
    EXPECT_NE(logs[0].find("only traced"), std::string::npos);
    audio.playEffect("smash");
    audio.playMusic("music_menu");
    // Runs past the whole fade-in to show that music state advances with no output to drive.
    stepTenths(10);
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(audio.currentMusic(), "music_menu");
}

// Sounds made while the game runs (the browser synthesises them after its first frame): a request made
// before its sound is there is traced at once and waits; nothing asked for is lost.
class ComingSoundsTest : public AudioSystemTest {
protected:
    AudioSystem& installWaiting() {
        AudioSettings settings;
        settings.soundDirectory = folder;
        AudioSystem& audio = install(settings);
        // The folder is still empty when the system is created, so all four names start out as
        // missing.
        audio.expectSounds({"button", "smash", "music_menu", "music_run"});
        return audio;
    }
    // Must stay declared before `folder`, which is initialised from it.
    const test::TempFolder scratch{"kd-coming-sounds"};
    const std::filesystem::path folder = scratch.path();
    std::string file(const std::string& name) { return (folder / (name + ".wav")).string(); }
};

TEST_F(ComingSoundsTest, AnEffectAskedForEarlyPlaysWhenItsSoundComesAtTheVolumeAskedWith) {
    AudioSystem& audio = installWaiting();
    audio.setEffectsVolume(0.4f);
    audio.playEffect("smash");
    audio.setEffectsVolume(1.0f);
    audio.playEffect("smash");
    audio.playEffect("button");
    ASSERT_EQ(sounds.size(), 3u) << "traced when asked for, as on the desktop";
    EXPECT_TRUE(recorder.calls.empty()) << "nothing plays before its sound is made";
    EXPECT_TRUE(logs.empty()) << "an expected sound is not reported missing";

    audio.addSound("smash");
    // The sound is registered with the output before the waiting effects play, in the order they
    // were asked for and each at its own volume: 40, then 100.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"add smash " + file("smash"), "effect smash 40",
                                                        "effect smash 100"}));
    audio.playEffect("smash");
    EXPECT_EQ(recorder.calls.back(), "effect smash 100") << "once made, a sound plays at once";
    audio.addSound("button");
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "add button " + file("button"));
    EXPECT_EQ(recorder.calls.back(), "effect button 100");
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "effect smash 40"), 1)
        << "a waiting effect plays once, not again when another sound comes";
}

TEST_F(ComingSoundsTest, MusicAskedForEarlyStartsWhereItsFadeHasGot) {
    AudioSystem& audio = installWaiting();
    audio.playMusic("music_menu");
    stepTenths(3);
    EXPECT_EQ(gainOf("music_menu"), -1.0f) << "not started before it is made";
    audio.addSound("music_menu");
    // The waiting music already holds slot 1 from its request; the late sound only triggers the
    // start.
    EXPECT_EQ(recorder.calls.back(), "start 1 music_menu loop");
    // The fade ran on while the sound was missing: 0.3 s of 0.5 s gives 0.6.
    EXPECT_NEAR(gainOf("music_menu"), 0.6f, 1e-4) << "it comes in at the gain its fade-in has reached";
    stepTenths(2);
    EXPECT_FLOAT_EQ(gainOf("music_menu"), 1.0f);
}

TEST_F(ComingSoundsTest, MusicNoLongerWantedWhenItsSoundComesDoesNotStart) {
    AudioSystem& audio = installWaiting();
    audio.playMusic("music_run");
    stepTenths(1);
    audio.playMusic("music_menu");
    audio.addSound("music_menu");
    audio.addSound("music_run");
    // The slot numbers in these strings follow from the request order: music_run took slot 1 and
    // music_menu slot 0.
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "start 1 music_run loop"), 0)
        << "the run's music was replaced while it waited";
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "start 0 music_menu loop"), 1);
}

TEST_F(ComingSoundsTest, TheSoundsAskedForComeFirstAndUnexpectedOnesAreRefused) {
    AudioSystem& audio = installWaiting();
    // Before anything is asked for, the order is alphabetical, not the order given to
    // expectSounds().
    EXPECT_EQ(audio.missingSounds(),
              (std::vector<std::string>{"button", "music_menu", "music_run", "smash"}));
    audio.playEffect("smash");
    audio.playMusic("music_run");
    audio.playEffect("smash");
    // Requested sounds move to the front in order of first request, and the second "smash" adds no
    // duplicate. The rest stay alphabetical behind them.
    EXPECT_EQ(audio.missingSounds(),
              (std::vector<std::string>{"smash", "music_run", "button", "music_menu"}));
    // Lists only the missing sounds that something has already asked for.
    EXPECT_EQ(audio.awaitedSounds(), (std::vector<std::string>{"smash", "music_run"}));
    audio.addSound("smash");
    EXPECT_EQ(audio.missingSounds(), (std::vector<std::string>{"music_run", "button", "music_menu"}));
    EXPECT_EQ(audio.awaitedSounds(), (std::vector<std::string>{"music_run"}));
    EXPECT_THROW(audio.addSound("smash"), std::invalid_argument) << "already there";
    EXPECT_THROW(audio.addSound("siren"), std::invalid_argument) << "never expected";
}

TEST_F(ComingSoundsTest, ASoundAlreadyInTheFolderIsNotMadeToWait) {
    // The temporary stream closes at the end of this statement, so the file exists before the
    // system looks at the folder.
    std::ofstream(file("button")) << "x";
    AudioSettings settings;
    settings.soundDirectory = folder;
    AudioSystem& audio = install(settings);
    audio.expectSounds({"button", "smash"});
    EXPECT_EQ(audio.missingSounds(), (std::vector<std::string>{"smash"}));
    audio.playEffect("button");
    // No "add" call comes first: a sound found in the folder needs no addSound().
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"effect button 100"}));
}

} // namespace
} // namespace kd
