#include "game/run/GameSoundSettings.h"

#include "engine/audio/AudioSystem.h"
#include "engine/storage/PreferenceStore.h"

#include <algorithm>
#include <stdexcept>
#include <string>

GameSoundSettings::GameSoundSettings(std::shared_ptr<kd::PreferenceStore> store, kd::AudioSystem* audio)
    : _store(std::move(store)), _audio(audio) {
    if (!_store) throw std::invalid_argument("GameSoundSettings needs the preference store");
}

int GameSoundSettings::Read(const char* key, int fallback) const {
    return std::clamp(_store->GetInt(key, fallback), 0, MaxVolume);
}

void GameSoundSettings::Write(const char* key, int volume) {
    if (volume < 0 || volume > MaxVolume)
        throw std::out_of_range(std::string(key) + " must be between 0 and 100, not " +
                                std::to_string(volume));
    _store->SetInt(key, volume);
    Apply();
}

int GameSoundSettings::GetEffectsVolume() const {
    return Read(EffectsVolumeKey, DefaultEffectsVolume);
}
void GameSoundSettings::SetEffectsVolume(int volume) {
    Write(EffectsVolumeKey, volume);
}
int GameSoundSettings::GetMusicVolume() const {
    return Read(MusicVolumeKey, DefaultMusicVolume);
}
void GameSoundSettings::SetMusicVolume(int volume) {
    Write(MusicVolumeKey, volume);
}

void GameSoundSettings::Apply() const {
    if (!_audio) return;
    _audio->setEffectsVolume(static_cast<float>(GetEffectsVolume()) / MaxVolume);
    _audio->setMusicVolume(static_cast<float>(GetMusicVolume()) / MaxVolume);
}
