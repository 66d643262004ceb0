// The engine's sound: effects and crossfaded music loops from a folder of WAV files, traced as `sound` lines.
#pragma once

#include "engine/audio/AudioOutput.h"
#include "engine/scene/FrameSystem.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace kd {

class Trace;
class Log;

/// How the audio system starts.
struct AudioSettings {
    /// Folder of "<name>.wav" files; empty: names are not checked (headless runs and tests need no files).
    std::filesystem::path soundDirectory;
    /// Play through the audio device (SDL2_mixer); off in headless runs. When the device does not open, the
    /// system warns once in the log and goes on tracing only.
    bool openDevice = false;
    /// Seconds over which one music loop fades into the next, and a stopped one fades out (real time).
    double crossfadeSeconds = 0.5;
    /// Music gain factor while ducked (the pause window).
    float duckFactor = 0.35f;
};

/// Plays what the game asks for and writes one `sound` trace line per request, whether or not a device plays
/// it, so that headless and window runs trace alike: {"name": N, "op": "effect"} for an effect;
/// {"name": N, "op": "music", "loop": B} when a music starts; {"name": N, "op": "stop"} when it is stopped;
/// {"name": N or null, "op": "duck" / "unduck"} when the music is ducked or restored.
/// Fades advance on real time at the end of each frame, so music fades while the game is frozen.
class AudioSystem : public FrameSystem {
public:
    /// Scans the sound folder (when given) and opens the device when asked; throws AudioError when the folder
    /// is given but missing.
    AudioSystem(Trace& trace, Log& log, AudioSettings settings);
    /// As above with a given output (tests); `output` may be null for tracing only.
    AudioSystem(Trace& trace, Log& log, AudioSettings settings, std::unique_ptr<AudioOutput> output);
    ~AudioSystem() override;

    /// The scene's audio system; throws std::logic_error when none was installed.
    static AudioSystem& of(Scene& scene);

    /// Plays the effect `name` once. An unknown name (with a sound folder) is logged as an error once.
    void playEffect(const std::string& name);
    /// Fades from the current music to `name` (looping unless told otherwise); nothing when `name` already
    /// plays and is not fading out.
    void playMusic(const std::string& name, bool loop = true);
    /// Fades the current music out; nothing when none plays.
    void stopMusic();
    /// Lowers the music to the duck factor (true) or restores it (false); nothing when already so.
    void setMusicDucked(bool ducked);

    /// Effects volume 0..1; throws std::out_of_range outside it.
    void setEffectsVolume(float volume);
    float effectsVolume() const { return _effectsVolume; }
    /// Music volume 0..1; throws std::out_of_range outside it.
    void setMusicVolume(float volume);
    float musicVolume() const { return _musicVolume; }

    /// The music playing or fading in (empty when none).
    const std::string& currentMusic() const;
    bool musicDucked() const { return _ducked; }
    /// True when sound goes to an output, false when it is only traced.
    bool hasOutput() const { return _output != nullptr; }
    /// The sounds found in the sound folder.
    const std::set<std::string>& knownSounds() const { return _known; }

    void onPhase(FramePhase phase, Scene& scene) override;

private:
    struct MusicSlot {
        std::string name;    // empty: idle
        float level = 0.0f;  // fade level 0..1
        float target = 0.0f; // where the fade goes
    };

    bool checkName(const std::string& name);
    void advanceFades(double seconds);
    void applyGains();

    Trace& _trace;
    Log& _log;
    AudioSettings _settings;
    std::unique_ptr<AudioOutput> _output;
    std::set<std::string> _known;
    std::set<std::string> _reportedMissing;
    MusicSlot _slots[2];
    int _current = 0; // the slot that holds the current music
    float _effectsVolume = 1.0f;
    float _musicVolume = 1.0f;
    bool _ducked = false;
};

} // namespace kd
