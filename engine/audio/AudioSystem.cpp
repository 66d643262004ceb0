#include "engine/audio/AudioSystem.h"

#include "engine/audio/DeviceOutput.h"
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
        _output = openDeviceOutput(_settings.soundDirectory, _known);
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
    if (!checkName(name) || !_output) return;
    if (waitFor(name)) {
        _waitingEffects.push_back({name, _effectsVolume});
        return;
    }
    _output->playEffect(name, _effectsVolume);
}

bool AudioSystem::waitFor(const std::string& name) {
    if (!_coming.count(name)) return false;
    if (std::find(_askedFor.begin(), _askedFor.end(), name) == _askedFor.end()) _askedFor.push_back(name);
    return true;
}

void AudioSystem::expectSounds(const std::set<std::string>& names) {
    for (const std::string& name : names) {
        if (_known.insert(name).second) _coming.insert(name);
    }
}

void AudioSystem::addSound(const std::string& name) {
    if (!_coming.count(name)) throw std::invalid_argument("audio: the sound '" + name + "' was not expected");
    if (_output) _output->addSound(name, (_settings.soundDirectory / (name + ".wav")).string());
    _coming.erase(name);
    _askedFor.erase(std::remove(_askedFor.begin(), _askedFor.end(), name), _askedFor.end());
    if (!_output) return;
    std::vector<WaitingEffect> effects;
    for (auto& effect : _waitingEffects) {
        if (effect.name == name)
            _output->playEffect(effect.name, effect.volume);
        else
            effects.push_back(std::move(effect));
    }
    _waitingEffects = std::move(effects);
    for (int slot = 0; slot < 2; ++slot) {
        MusicSlot& music = _slots[slot];
        if (!music.waiting || music.name != name) continue;
        music.waiting = false;
        if (music.target > 0.0f) _output->startMusic(slot, name, music.loop);
    }
    applyGains();
}

std::vector<std::string> AudioSystem::missingSounds() const {
    std::vector<std::string> missing = _askedFor;
    for (const std::string& name : _coming)
        if (std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
    return missing;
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
    incoming = MusicSlot{name, 0.0f, 1.0f, false, loop};
    _current = next;
    if (checkName(name) && _output) {
        if (waitFor(name))
            incoming.waiting = true;
        else
            _output->startMusic(next, name, loop);
    }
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
