// kestrin-dash in the browser: the page passes the command line (data folder, player, backend, script), the
// sounds are synthesised into the page's file system, and the browser drives the window run frame by frame.
#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/Session.h"
#include "tools/sfxgen/Catalogue.h"

#include <emscripten.h>

#include <cstdint>

#include <iostream>
#include <memory>

namespace {

std::unique_ptr<kd::app::Session> session;

// While nothing on screen changes (a window waiting over a still game) the page draws nothing, and the loop
// slows from every display frame to kIdlePeriodMs; the simulation keeps its fixed steps (several per tick).
// While the game says only scenery moves (the car cruising behind the menu) and nobody has touched the page
// for kQuietAfterMs, the loop slows the same way and draws every kQuietDrawEvery-th tick. A tap, a key or
// anything else changing on screen brings the display's rate back at once.
constexpr int kIdleAfterFrames = 30;
constexpr int kIdlePeriodMs = 66; // at most 4 steps of 1/60 s a tick, within the pacer's 5
constexpr double kQuietAfterMs = 3000.0;
constexpr int kQuietDrawEvery = 3; // about 5 pictures a second of the scenery
bool idle = false;
double lastInputAt = 0.0;
std::int64_t ticks = 0;

void setIdle(bool on) {
    if (on == idle) return;
    idle = on;
    if (on)
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, kIdlePeriodMs);
    else
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

// clang-format off
EM_JS(void, kdWebFrameDrawn, (int presented, int idle), {
    if (Module.kdFrameDrawn) Module.kdFrameDrawn(!!presented, !!idle);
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
        ++ticks;
        const bool quiet = session->quietScreen() && emscripten_get_now() - lastInputAt >= kQuietAfterMs;
        const bool draw = !quiet || ticks % kQuietDrawEvery == 0;
        if (session->windowFrame(draw)) {
            const std::int64_t unchanged = session->unchangedFrames();
            kdWebFrameDrawn(draw && unchanged == 0 ? 1 : 0, idle ? 1 : 0);
            setIdle(quiet || unchanged >= kIdleAfterFrames);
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

// The page: input arrived (back to the display's rate until things stand still again).
extern "C" EMSCRIPTEN_KEEPALIVE void kdWebWake() {
    lastInputAt = emscripten_get_now();
    if (session) setIdle(false);
}

// The page: the tab was hidden (no frame runs, nothing is simulated or drawn) or shown again. The game sees
// the hiding as the application's pause when the loop resumes (SDL keeps the events), so a run comes back
// paused.
extern "C" EMSCRIPTEN_KEEPALIVE void kdWebShown(int shown) {
    if (!session) return;
    if (shown)
        emscripten_resume_main_loop();
    else
        emscripten_pause_main_loop();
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
    session->drawOnlyWhenChanged(true);
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
