// Where the audio system's decisions become sound: an output device, or nothing in headless runs.
#pragma once

#include <stdexcept>
#include <string>

namespace kd {

/// The audio device could not be opened or a sound could not be loaded; the text says which and why.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The sound-making side of the AudioSystem. Music plays on two slots (0 and 1) so that one can fade out
/// while the other fades in; the system drives their gains every frame.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// Starts the effect `name` once at `volume` (0..1), alongside whatever already plays.
    virtual void playEffect(const std::string& name, float volume) = 0;
    /// Starts the music `name` on `slot` from its beginning, looping forever when `loop`, at gain 0.
    virtual void startMusic(int slot, const std::string& name, bool loop) = 0;
    /// Stops whatever plays on `slot`.
    virtual void stopMusic(int slot) = 0;
    /// Sets the gain (0..1) of `slot`.
    virtual void setMusicGain(int slot, float gain) = 0;
    /// Takes the sound `name` from `file`, made after the output opened; throws AudioError when it cannot.
    /// An output that plays nothing itself needs nothing.
    virtual void addSound(const std::string& name, const std::string& file) {
        (void)name;
        (void)file;
    }
};

} // namespace kd
