#include "engine/audio/MixerOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace kd {

namespace {
constexpr int MusicSlots = 2;
constexpr int Channels = 16;
constexpr int EffectGroup = 1;

// Where the audio device does not open (a machine without sound hardware), SDL's audio subsystem is kept
// until the program ends instead of being shut down at once: shutting it down waits for the device-watching
// thread it has just started, which looks up only every 100 ms, and the window's first frame would wait with
// it. One reference is kept however often opening fails; the operating system takes it back at exit.
void keepAudioSubsystemAfterFailedOpen() {
    static bool kept = false;
    if (kept) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO); // only drops this reference: another one keeps it running
        return;
    }
    kept = true;
}

int MixVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}
} // namespace

MixerOutput::MixerOutput(const std::filesystem::path& folder, const std::set<std::string>& names) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw AudioError(std::string("audio: no audio subsystem: ") + SDL_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        const std::string reason = Mix_GetError();
        keepAudioSubsystemAfterFailedOpen();
        throw AudioError("audio: the audio device does not open: " + reason);
    }
    _open = true;
    Mix_AllocateChannels(Channels);
    Mix_ReserveChannels(MusicSlots);
    Mix_GroupChannels(MusicSlots, Channels - 1, EffectGroup);
    for (const std::string& name : names) {
        const std::filesystem::path path = folder / (name + ".wav");
        Mix_Chunk* loaded = Mix_LoadWAV(path.string().c_str());
        if (!loaded) {
            const std::string reason = Mix_GetError();
            close();
            throw AudioError("audio: cannot load '" + path.string() + "': " + reason);
        }
        _chunks.emplace(name, loaded);
    }
}

MixerOutput::~MixerOutput() {
    close();
}

void MixerOutput::close() {
    if (!_open) return;
    Mix_HaltChannel(-1);
    for (auto& [name, loaded] : _chunks)
        Mix_FreeChunk(loaded);
    _chunks.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _open = false;
}

Mix_Chunk* MixerOutput::chunk(const std::string& name) const {
    const auto found = _chunks.find(name);
    if (found == _chunks.end()) throw AudioError("audio: sound '" + name + "' was not loaded");
    return found->second;
}

void MixerOutput::playEffect(const std::string& name, float volume) {
    Mix_Chunk* sound = chunk(name);
    int channel = Mix_GroupAvailable(EffectGroup);
    if (channel < 0) channel = Mix_GroupOldest(EffectGroup);
    if (channel < 0) return; // no effect channel at all: the mixer has none to give
    Mix_Volume(channel, MixVolume(volume));
    if (Mix_PlayChannel(channel, sound, 0) >= 0) follow(channel, name, sound);
}

void MixerOutput::startMusic(int slot, const std::string& name, bool loop) {
    Mix_Chunk* sound = chunk(name);
    Mix_Volume(slot, 0);
    if (Mix_PlayChannel(slot, sound, loop ? -1 : 0) >= 0) follow(slot, name, sound);
}

namespace {
// The mixer calls these as it mixes a followed channel and when the channel ends (the audio thread on the
// desktop: playbacks() reads under SDL's audio lock).
void countMixed(int, void*, int len, void* record) {
    static_cast<MixerOutput::Playback*>(record)->mixedBytes += static_cast<std::size_t>(len);
}
void markEnded(int, void* record) {
    static_cast<MixerOutput::Playback*>(record)->ended = true;
}
} // namespace

void MixerOutput::followPlayback() {
    _following = true;
}

void MixerOutput::follow(int channel, const std::string& name, const Mix_Chunk* sound) {
    if (!_following) return;
    SDL_LockAudio();
    // Ended records beyond the last 64 go; a record still playing is held by the mixer and stays.
    std::size_t ended = 0;
    for (const Playback& p : _playbacks)
        ended += p.ended ? 1 : 0;
    for (auto it = _playbacks.begin(); it != _playbacks.end() && ended > 64;) {
        if (it->ended) {
            it = _playbacks.erase(it);
            --ended;
        } else {
            ++it;
        }
    }
    Playback& record = _playbacks.emplace_back(Playback{name, channel, 0, sound->alen, false});
    SDL_UnlockAudio();
    Mix_RegisterEffect(channel, countMixed, markEnded, &record);
}

std::vector<MixerOutput::Playback> MixerOutput::playbacks() const {
    SDL_LockAudio();
    std::vector<Playback> copy(_playbacks.begin(), _playbacks.end());
    SDL_UnlockAudio();
    return copy;
}

void MixerOutput::stopMusic(int slot) {
    Mix_HaltChannel(slot);
}

void MixerOutput::setMusicGain(int slot, float gain) {
    Mix_Volume(slot, MixVolume(gain));
}

void MixerOutput::addSound(const std::string& name, const std::string& file) {
    Mix_Chunk* loaded = Mix_LoadWAV(file.c_str());
    if (!loaded) throw AudioError("audio: cannot load '" + file + "': " + Mix_GetError());
    const auto [at, added] = _chunks.emplace(name, loaded);
    if (added) return;
    // A sound made again replaces the old one; a channel still playing the old one is stopped first.
    for (int channel = 0; channel < Channels; ++channel)
        if (Mix_GetChunk(channel) == at->second) Mix_HaltChannel(channel);
    Mix_FreeChunk(at->second);
    at->second = loaded;
}

std::string MixerOutput::driverName() const {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "";
}

} // namespace kd
