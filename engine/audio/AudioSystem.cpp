#include "engine/audio/AudioSystem.h"

#include "engine/audio/MixerOutput.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kd {

namespace {

std::set<std::string> ScanSounds(const std::filesystem::path& folder) {
    std::set<std::string> names;
    if (folder.empty()) return names;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw AudioError("audio: the sound folder '" + folder.string() + "' does not exist");
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".wav")
            names.insert(entry.path().stem().string());
    }
    if (error) throw AudioError("audio: cannot list '" + folder.string() + "': " + error.message());
    return names;
}

float CheckedVolume(float volume, const char* which) {
    if (!(volume >= 0.0f && volume <= 1.0f))
        throw std::out_of_range(std::string(which) + " volume must be between 0 and 1");
    return volume;
}

} // namespace

AudioSystem::AudioSystem(Trace& trace, Log& log, AudioSettings settings, std::unique_ptr<AudioOutput> output)
    : _trace(trace), _log(log), _settings(std::move(settings)), _output(std::move(output)),
      _known(ScanSounds(_settings.soundDirectory)) {}

AudioSystem::AudioSystem(Trace& trace, Log& log, AudioSettings settings)
    : AudioSystem(trace, log, std::move(settings), nullptr) {
    if (!_settings.openDevice) return;
    try {
        _output = std::make_unique<MixerOutput>(_settings.soundDirectory, _known);
    } catch (const AudioError& e) {
        _log.warning(std::string(e.what()) + "; sounds are only traced");
    }
}

AudioSystem::~AudioSystem() = default;

AudioSystem& AudioSystem::of(Scene& scene) {
    AudioSystem* system = scene.system<AudioSystem>();
    if (!system) throw std::logic_error("the scene has no AudioSystem: install one before building the game");
    return *system;
}

bool AudioSystem::checkName(const std::string& name) {
    if (_settings.soundDirectory.empty() || _known.count(name)) return true;
    if (_reportedMissing.insert(name).second)
        _log.error("audio: no sound '" + name + "' in '" + _settings.soundDirectory.string() + "'");
    return false;
}

void AudioSystem::playEffect(const std::string& name) {
    _trace.emit("sound", {{"name", name}, {"op", "effect"}});
    if (checkName(name) && _output) _output->playEffect(name, _effectsVolume);
}

const std::string& AudioSystem::currentMusic() const {
    return _slots[_current].name;
}

void AudioSystem::playMusic(const std::string& name, bool loop) {
    MusicSlot& current = _slots[_current];
    if (current.name == name && current.target > 0.0f) return;
    _trace.emit("sound", {{"name", name}, {"op", "music"}, {"loop", loop}});
    // The current music fades out on its slot; the new one starts silent on the other slot and fades in.
    current.target = 0.0f;
    const int next = 1 - _current;
    MusicSlot& incoming = _slots[next];
    if (!incoming.name.empty() && _output) _output->stopMusic(next);
    incoming = MusicSlot{name, 0.0f, 1.0f};
    _current = next;
    if (checkName(name) && _output) _output->startMusic(next, name, loop);
    applyGains();
}

void AudioSystem::stopMusic() {
    MusicSlot& current = _slots[_current];
    if (current.name.empty() || current.target == 0.0f) return;
    _trace.emit("sound", {{"name", current.name}, {"op", "stop"}});
    current.target = 0.0f;
}

void AudioSystem::setMusicDucked(bool ducked) {
    if (_ducked == ducked) return;
    _ducked = ducked;
    const std::string& name = currentMusic();
    _trace.emit("sound", {{"name", name.empty() ? nlohmann::json() : nlohmann::json(name)},
                          {"op", ducked ? "duck" : "unduck"}});
    applyGains();
}

void AudioSystem::setEffectsVolume(float volume) {
    _effectsVolume = CheckedVolume(volume, "effects");
}

void AudioSystem::setMusicVolume(float volume) {
    _musicVolume = CheckedVolume(volume, "music");
    applyGains();
}

void AudioSystem::advanceFades(double seconds) {
    const double fade = _settings.crossfadeSeconds;
    const float step = fade > 0.0 ? static_cast<float>(seconds / fade) : 1.0f;
    for (int slot = 0; slot < 2; ++slot) {
        MusicSlot& music = _slots[slot];
        if (music.name.empty()) continue;
        if (music.level < music.target) music.level = std::min(music.target, music.level + step);
        if (music.level > music.target) music.level = std::max(music.target, music.level - step);
        // Steps that do not add up exactly (0.2 five times) still end the fade.
        if (std::abs(music.level - music.target) < 1e-4f) music.level = music.target;
        if (music.level == 0.0f && music.target == 0.0f) {
            if (_output) _output->stopMusic(slot);
            music = MusicSlot{};
        }
    }
}

void AudioSystem::applyGains() {
    if (!_output) return;
    const float duck = _ducked ? _settings.duckFactor : 1.0f;
    for (int slot = 0; slot < 2; ++slot) {
        if (!_slots[slot].name.empty()) _output->setMusicGain(slot, _slots[slot].level * _musicVolume * duck);
    }
}

void AudioSystem::onPhase(FramePhase phase, Scene& scene) {
    if (phase != FramePhase::EndFrame) return;
    advanceFades(scene.clock().unscaledDeltaTimeD());
    applyGains();
}

} // namespace kd
