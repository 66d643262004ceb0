// The stored volumes: defaults, values read back by a later launch, refusal of values outside 0..100,
// clamping of damaged stored values, and application to the audio system.
#include "game/run/GameSoundSettings.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/Scene.h"
#include "engine/storage/PreferenceStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Whole percentages go through GameSoundSettings into a preference store in a temporary folder,
// and come back as fractions from an audio system. Each call of open() makes a new store on the
// same folder, which is how a test plays a later launch. audio() builds its system on the first
// call and returns that one from then on, so the settings and the checks look at the same volumes.
class GameSoundSettingsTest : public ::testing::Test {
protected:
    // The data folder does not exist yet, as on a fresh installation.
    GameSoundSettingsTest() : folder(_base.path() / "data") {}
    std::shared_ptr<kd::PreferenceStore> open() { return std::make_shared<kd::PreferenceStore>(folder); }
    kd::AudioSystem& audio() {
        if (!_audio)
            _audio = std::make_unique<kd::AudioSystem>(scene.trace(), scene.log(), kd::AudioSettings{});
        return *_audio;
    }

private:
    // Must stay declared before `folder`: members are initialised in declaration order, and
    // folder's initialiser reads _base.path().
    kd::test::TempFolder _base{"kd-sound-settings"};

protected:
    std::filesystem::path folder;
    kd::Scene scene;

private:
    // Declared after `scene`, so it is destroyed first, while the trace and log it was given still
    // exist.
    std::unique_ptr<kd::AudioSystem> _audio;
};

TEST_F(GameSoundSettingsTest, FreshInstallHasTheDefaultsAndAppliesThem) {
    GameSoundSettings settings(open(), &audio());
    EXPECT_EQ(settings.GetEffectsVolume(), 80);
    EXPECT_EQ(settings.GetMusicVolume(), 60);
    // The constructor is followed by an explicit Apply, which turns the stored 80 and 60 into 0.8
    // and 0.6.
    settings.Apply();
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 0.8f);
    EXPECT_FLOAT_EQ(audio().musicVolume(), 0.6f);
    EXPECT_FALSE(std::filesystem::exists(folder / kd::PreferenceStore::FileName))
        << "reading wrote something";
}

TEST_F(GameSoundSettingsTest, SetVolumesAreAppliedAndReadBackByTheNextLaunch) {
    {
        auto store = open();
        std::vector<std::pair<std::string, int>> writes;
        store->SetWriteHook([&](const std::string& key, int value) { writes.emplace_back(key, value); });
        GameSoundSettings settings(store, &audio());
        // The setters reach the audio system without a call to Apply, and each writes its own key
        // once. Zero is a real value here: a later launch must read 0, not the default 60.
        settings.SetEffectsVolume(35);
        settings.SetMusicVolume(0);
        EXPECT_FLOAT_EQ(audio().effectsVolume(), 0.35f);
        EXPECT_FLOAT_EQ(audio().musicVolume(), 0.0f);
        EXPECT_EQ(writes, (std::vector<std::pair<std::string, int>>{{"Op_EffectsVolume", 35},
                                                                    {"Op_MusicVolume", 0}}));
    }
    GameSoundSettings nextLaunch(open(), nullptr);
    EXPECT_EQ(nextLaunch.GetEffectsVolume(), 35);
    EXPECT_EQ(nextLaunch.GetMusicVolume(), 0);
    nextLaunch.SetMusicVolume(100); // without an audio system it only stores
    // A new store reads the 100 while nextLaunch is still alive, so the setter must have written
    // it to the folder already.
    EXPECT_EQ(GameSoundSettings(open(), nullptr).GetMusicVolume(), 100);
}

TEST_F(GameSoundSettingsTest, VolumesOutsideTheRangeAreRefusedAndNotStored) {
    GameSoundSettings settings(open(), &audio());
    settings.SetEffectsVolume(50);
    // -1 and 101 are the nearest values outside the range. The checks after the loop show that a
    // refusal leaves the earlier 50 and the default 60 as they were.
    for (int bad : {-1, 101, 1000}) {
        EXPECT_THROW(settings.SetEffectsVolume(bad), std::out_of_range) << bad;
        EXPECT_THROW(settings.SetMusicVolume(bad), std::out_of_range) << bad;
    }
    EXPECT_EQ(settings.GetEffectsVolume(), 50);
    EXPECT_EQ(settings.GetMusicVolume(), 60);
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 0.5f);
}

TEST_F(GameSoundSettingsTest, DamagedStoredValuesAreClampedIntoTheRange) {
    auto store = open();
    // Writing through the store goes around the setters' range check. Reading must not throw as
    // they do: 250 becomes 100 and -7 becomes 0.
    store->SetInt(GameSoundSettings::EffectsVolumeKey, 250);
    store->SetInt(GameSoundSettings::MusicVolumeKey, -7);
    GameSoundSettings settings(store, &audio());
    EXPECT_EQ(settings.GetEffectsVolume(), 100);
    EXPECT_EQ(settings.GetMusicVolume(), 0);
    settings.Apply();
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 1.0f);
}

// Only the store is compulsory; a null audio system is accepted, as the later launch above shows.
TEST_F(GameSoundSettingsTest, AStoreIsRequired) {
    EXPECT_THROW(GameSoundSettings(nullptr, &audio()), std::invalid_argument);
}

} // namespace
