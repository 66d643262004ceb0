// kestrin-dash in the browser: the page passes the command line (data folder, player, backend, script) and
// the browser drives the window run frame by frame. The sounds are synthesised into the page's file system
// after the first frame is drawn, one a frame, those the game has asked for first.
#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/Session.h"
#include "engine/audio/AudioSystem.h"
#include "tools/sfxgen/Catalogue.h"
#include "tools/sfxgen/Wav.h"

#include <emscripten.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

namespace {

std::unique_ptr<kd::app::Session> session;

// clang-format off
EM_JS(void, kdWebFrameDrawn, (double workMs), {
    if (Module.kdFrameDrawn) Module.kdFrameDrawn(workMs);
});

EM_JS(void, kdWebEnded, (int status, const char* error), {
    if (Module.kdEnded) Module.kdEnded(status, error ? UTF8ToString(error) : null);
});

EM_JS(void, kdWebMark, (const char* name), {
    try { performance.mark("kd:" + UTF8ToString(name)); } catch (e) {}
});
// clang-format on

void end(int status, const char* error) {
    emscripten_cancel_main_loop();
    kdWebEnded(status, error);
}

// Makes the next sound the game still lacks: 2.6 MB of WAV files are not downloaded but synthesised, one
// per frame so that no frame carries them all, and none before the first frame is on the screen.
void makeNextSound(kd::AudioSystem& audio) {
    const std::vector<std::string> missing = audio.missingSounds();
    if (missing.empty()) return;
    const kd::sfx::SoundRecipe* recipe = kd::sfx::FindRecipe(missing.front());
    if (!recipe) throw std::logic_error("no recipe for the sound '" + missing.front() + "'");
    kd::sfx::WriteFile(std::filesystem::path(KD_SOUND_DIR) / (recipe->name + ".wav"),
                       kd::sfx::EncodeWav(recipe->render()));
    audio.addSound(recipe->name);
    if (missing.size() == 1) kdWebMark("sounds");
}

void frame() {
    try {
        const double started = emscripten_get_now();
        if (session->windowFrame()) {
            kdWebFrameDrawn(emscripten_get_now() - started);
            if (auto* audio = session->scene().system<kd::AudioSystem>()) makeNextSound(*audio);
            return;
        }
        const int status = session->endWindowRun();
        session.reset();
        end(status, nullptr);
    } catch (const std::exception& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        session.reset();
        end(1, e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace kd::app;
    try {
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        std::filesystem::create_directories(KD_SOUND_DIR);
        session = std::make_unique<Session>(options, gameSceneHooks(), std::cout);
        kdWebMark("session");
        if (auto* audio = session->scene().system<kd::AudioSystem>()) {
            std::set<std::string> names;
            for (const auto& recipe : kd::sfx::Catalogue())
                names.insert(recipe.name);
            audio->expectSounds(names);
        }
        session->beginWindowRun();
        kdWebMark("window");
    } catch (const std::exception& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        session.reset();
        kdWebEnded(2, e.what());
        return 2;
    }
    // The browser calls frame() before each repaint; main returns and the page keeps running.
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
