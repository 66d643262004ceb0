// kd-sfxgen in a Web Worker: the page's sounds are synthesised here, off the page's main thread, from the
// same recipes and encoder the desktop build runs at build time (so the bytes are the same). The worker's
// script (worker.js) asks for one sound at a time by its place in the catalogue and posts the bytes back,
// with the samples ready for Web Audio (so that the page's main thread only copies them).
#include "tools/sfxgen/Catalogue.h"
#include "tools/sfxgen/Wav.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

namespace {
std::vector<std::uint8_t> made;
std::vector<float> madeSamples; // the file's 16-bit samples as the page's audio takes them (-1..1)
} // namespace

extern "C" {

/// How many sounds the catalogue holds.
EMSCRIPTEN_KEEPALIVE int kd_sfx_count() {
    return static_cast<int>(kd::sfx::Catalogue().size());
}

/// The name of the sound at `index` (a C string that lives as long as the worker).
EMSCRIPTEN_KEEPALIVE const char* kd_sfx_name(int index) {
    return kd::sfx::Catalogue().at(static_cast<std::size_t>(index)).name.c_str();
}

/// Synthesises the sound at `index` as a WAV file and answers its size; kd_sfx_bytes() is where it lies,
/// until the next call.
EMSCRIPTEN_KEEPALIVE int kd_sfx_render(int index) {
    const kd::sfx::SoundRecipe& recipe = kd::sfx::Catalogue().at(static_cast<std::size_t>(index));
    made = kd::sfx::EncodeWav(recipe.render());
    const kd::sfx::WavData decoded = kd::sfx::DecodeWav(made);
    madeSamples.assign(decoded.samples.size(), 0.0f);
    for (std::size_t i = 0; i < decoded.samples.size(); ++i)
        madeSamples[i] = static_cast<float>(decoded.samples[i]) / 32768.0f;
    return static_cast<int>(made.size());
}

/// The last sound's samples (mono, kd::sfx::SampleRate a second) and how many there are.
EMSCRIPTEN_KEEPALIVE const float* kd_sfx_samples() {
    return madeSamples.data();
}
EMSCRIPTEN_KEEPALIVE int kd_sfx_sample_count() {
    return static_cast<int>(madeSamples.size());
}
EMSCRIPTEN_KEEPALIVE int kd_sfx_sample_rate() {
    return kd::sfx::SampleRate;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* kd_sfx_bytes() {
    return made.data();
}
}
