// The browser's audio output: Web Audio nodes, mixed by the browser's audio thread instead of the page's
// main thread.
#pragma once

#include "engine/audio/AudioOutput.h"

#include <filesystem>
#include <set>
#include <string>

namespace kd {

/// One AudioContext for the page, opened only when the page asks (openBrowserAudio, after the first frame:
/// making it is a long task at a phone's start) or a sound needs it (created suspended where the browser
/// waits for a gesture; the first tap or key resumes it, and sounds started before wait in it unplayed). Each
/// sound is an AudioBuffer; a playing sound is an AudioBufferSourceNode through a GainNode. Music slots 0 and
/// 1 keep their gain node while a loop changes; effects take up to 14 voices at once, the oldest giving way,
/// as the desktop mixer's channels. The page reads what plays through Module.kdWebAudio.state() (kd.audio()).
class WebAudioOutput : public AudioOutput {
public:
    /// Loads "<folder>/<name>.wav" for every name (opening the context for them; with none it waits); throws
    /// AudioError when the page has no Web Audio or a file does not load.
    WebAudioOutput(const std::filesystem::path& folder, const std::set<std::string>& names);
    ~WebAudioOutput() override;
    WebAudioOutput(const WebAudioOutput&) = delete;
    WebAudioOutput& operator=(const WebAudioOutput&) = delete;

    void playEffect(const std::string& name, float volume) override;
    void startMusic(int slot, const std::string& name, bool loop) override;
    void stopMusic(int slot) override;
    void setMusicGain(int slot, float gain) override;
    void addSound(const std::string& name, const std::string& file) override;

private:
    /// The page's context, made now unless it exists (a context made by openBrowserAudio is the same one).
    void open();

    // The gain each slot was last given: the audio system sets both every frame, and a Web Audio parameter
    // costs a message to the audio thread each time it is set, so only changes are passed on.
    float _gains[2] = {0.0f, 0.0f};
};

/// Makes the page's AudioContext now unless it exists (the output then plays through it); throws AudioError
/// when the page has no Web Audio.
void openBrowserAudio();

} // namespace kd
