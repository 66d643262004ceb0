// kestrin-dash in the browser: the page passes the command line (data folder, player, backend, script), the
// sounds are synthesised into the page's file system, and the browser drives the window run frame by frame.
#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/Session.h"
#include "game/windows/UIMenuWindow.h"
#include "tools/sfxgen/Catalogue.h"

#include <emscripten.h>

#include <iostream>
#include <memory>

namespace {

std::unique_ptr<kd::app::Session> session;

// clang-format off
EM_JS(void, kdWebFrameDrawn, (), {
    if (Module.kdFrameDrawn) Module.kdFrameDrawn();
});

EM_JS(void, kdWebEnded, (int status, const char* error), {
    if (Module.kdEnded) Module.kdEnded(status, error ? UTF8ToString(error) : null);
});
// clang-format on

void end(int status, const char* error) {
    emscripten_cancel_main_loop();
    kdWebEnded(status, error);
}

void frame() {
    try {
        if (session->windowFrame()) {
            kdWebFrameDrawn();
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

/// The page's question before it offers a new version (a restart): 1 while the title menu is open, so that
/// no run, pause or game over is under way; 0 otherwise, also before the game has started.
extern "C" EMSCRIPTEN_KEEPALIVE int kd_menu_open() {
    return session && MenuIsOpen(session->scene()) ? 1 : 0;
}

int main(int argc, char** argv) {
    using namespace kd::app;
    try {
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        // The sounds are made here rather than downloaded: 2.6 MB of WAV files against a fraction of a
        // second.
        kd::sfx::WriteCatalogue(KD_SOUND_DIR);
        session = std::make_unique<Session>(options, gameSceneHooks(), std::cout);
        session->beginWindowRun();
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
