// The audio output through SDL2_mixer: opens the device and plays the sound folder's WAV files.
#pragma once

#include "engine/audio/AudioOutput.h"

#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace kd {

/// Owns the SDL audio subsystem and the mixer while it lives: channels 0 and 1 are the music slots, the
/// others play effects (the oldest effect gives way when all are busy).
class MixerOutput : public AudioOutput {
public:
    /// Opens the default device and loads "<folder>/<name>.wav" for every name; throws AudioError when the
    /// device does not open or a file does not load. Nothing stays open then, except that after a device
    /// that did not open SDL's audio subsystem stays initialised (once), so that the failure costs no wait.
    MixerOutput(const std::filesystem::path& folder, const std::set<std::string>& names);
    ~MixerOutput() override;
    MixerOutput(const MixerOutput&) = delete;
    MixerOutput& operator=(const MixerOutput&) = delete;

    void playEffect(const std::string& name, float volume) override;
    void startMusic(int slot, const std::string& name, bool loop) override;
    void stopMusic(int slot) override;
    void setMusicGain(int slot, float gain) override;
    void addSound(const std::string& name, const std::string& file) override;

    /// The name of the SDL audio driver in use ("pulseaudio", "alsa", "dummy", ...).
    std::string driverName() const;

    /// One sound started on a channel, as far as the device has mixed it.
    struct Playback {
        std::string name;
        int channel = 0;
        std::size_t mixedBytes = 0; // of the sound, mixed into the device's stream so far
        std::size_t lengthBytes = 0;
        bool ended = false; // finished or stopped
    };
    /// From now on every sound started is followed as the device mixes it (the browser's tests ask what the
    /// mixer holds before and after audio may start); off by default.
    void followPlayback();
    /// The sounds followed, oldest first (the last 64 that have ended, and all that still play).
    std::vector<Playback> playbacks() const;

private:
    void close();
    Mix_Chunk* chunk(const std::string& name) const;

    void follow(int channel, const std::string& name, const Mix_Chunk* sound);

    std::map<std::string, Mix_Chunk*> _chunks;
    bool _open = false;
    bool _following = false;
    std::list<Playback> _playbacks; // stable addresses: the mixer's callbacks hold them
};

} // namespace kd
