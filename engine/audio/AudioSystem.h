// The engine's sound: effects and crossfaded music loops from a folder of WAV files, traced as `sound` lines.
#pragma once

#include "engine/audio/AudioOutput.h"
#include "engine/scene/FrameSystem.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kd {

class Trace;
class Log;

/// How the audio system starts.
struct AudioSettings {
    /// Folder of "<name>.wav" files; empty: names are not checked (headless runs and tests need no files).
    std::filesystem::path soundDirectory;
    /// Play through the platform's audio device (DeviceOutput.h); off in headless runs. When the device does
    /// not open, the system warns once in the log and goes on tracing only.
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
    /// The output sound goes to, or null.
    AudioOutput* output() { return _output.get(); }
    /// The sounds found in the sound folder, and those expected in it.
    const std::set<std::string>& knownSounds() const { return _known; }

    /// Sounds that are made while the game runs (the browser synthesises them after the first frame): from
    /// now on they are known, and a request for one waits (traced at once, played when it comes) until
    /// addSound says its file is in the sound folder. Names already there are left as they are.
    void expectSounds(const std::set<std::string>& names);
    /// "<name>.wav" is now in the sound folder: the output takes it, and the requests that waited for it
    /// play now, in the order they were made (a music only while it is still wanted). Throws AudioError
    /// when the output cannot take the file; std::invalid_argument for a name that was not expected.
    void addSound(const std::string& name);
    /// Expected sounds not added yet, those asked for first (in the order asked), then the others.
    std::vector<std::string> missingSounds() const;
    /// The expected sounds not added yet that have been asked for, in the order asked.
    const std::vector<std::string>& awaitedSounds() const { return _askedFor; }

    void onPhase(FramePhase phase, Scene& scene) override;

private:
    struct MusicSlot {
        std::string name;     // empty: idle
        float level = 0.0f;   // fade level 0..1
        float target = 0.0f;  // where the fade goes
        bool waiting = false; // its sound is still being made: the output starts it when it comes
        bool loop = true;
    };
    struct WaitingEffect {
        std::string name;
        float volume = 1.0f;
    };

    bool checkName(const std::string& name);
    /// True when `name` is still being made (the request then waits); remembers that it was asked for.
    bool waitFor(const std::string& name);
    void advanceFades(double seconds);
    void applyGains();

    Trace& _trace;
    Log& _log;
    AudioSettings _settings;
    std::unique_ptr<AudioOutput> _output;
    std::set<std::string> _known;
    std::set<std::string> _reportedMissing;
    std::set<std::string> _coming;      // expected, not added yet
    std::vector<std::string> _askedFor; // coming sounds in the order they were first asked for
    std::vector<WaitingEffect> _waitingEffects;
    MusicSlot _slots[2];
    int _current = 0; // the slot that holds the current music
    float _effectsVolume = 1.0f;
    float _musicVolume = 1.0f;
    bool _ducked = false;
};

} // namespace kd
