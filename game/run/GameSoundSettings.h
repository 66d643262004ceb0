// The two stored sound volumes (effects and music, 0..100) and their application to the AudioSystem.
#pragma once

#include <memory>

namespace kd {
class PreferenceStore;
class AudioSystem;
} // namespace kd

/// Reads and writes the volumes in the protected preference store (the same store the stored settings use)
/// and hands them to the audio system; keeps no copy of them. The settings window's volume controls use it.
class GameSoundSettings {
public:
    static constexpr const char* EffectsVolumeKey = "Op_EffectsVolume";
    static constexpr const char* MusicVolumeKey = "Op_MusicVolume";
    static constexpr int DefaultEffectsVolume = 80;
    static constexpr int DefaultMusicVolume = 60;
    static constexpr int MaxVolume = 100;

    /// Works on `store` (never null: std::invalid_argument) and applies changes to `audio` (may be null).
    GameSoundSettings(std::shared_ptr<kd::PreferenceStore> store, kd::AudioSystem* audio);

    /// The stored effects volume, 0..100 (80 when absent; a stored value outside the range is clamped).
    int GetEffectsVolume() const;
    /// Stores `volume` (0..100, else std::out_of_range and nothing stored) and applies it at once.
    void SetEffectsVolume(int volume);
    /// The stored music volume, 0..100 (60 when absent; a stored value outside the range is clamped).
    int GetMusicVolume() const;
    /// Stores `volume` (0..100, else std::out_of_range and nothing stored) and applies it at once.
    void SetMusicVolume(int volume);

    /// Gives both stored volumes to the audio system (at start-up); nothing without one.
    void Apply() const;

private:
    int Read(const char* key, int fallback) const;
    void Write(const char* key, int volume);

    std::shared_ptr<kd::PreferenceStore> _store;
    kd::AudioSystem* _audio;
};
