// kestrin-dash in the browser: the page passes the command line (data folder, player, backend, script) and
// the browser drives the window run frame by frame. The start is a list of steps, one a task (the session
// and preferences, the scene part by part, the window), so that the page never blocks for long; the first
// frame of the logo follows, and only then what it does not need: the audio context and the browser's art,
// a slice a frame. The sounds are synthesised by the page's sound worker once the first frame is drawn,
// those the game has asked for first, and handed to the game as they come.
#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/Session.h"
#include "app/kestrin-dash/StoredPlayerName.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/web/WebAudioOutput.h"
#include "engine/platform/web/BrowserArt.h"
#include "engine/render/Assets.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/ui/UiSystem.h"
#include "game/windows/UIMenuWindow.h"
#include "tools/sfxgen/Catalogue.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

std::unique_ptr<kd::app::Session> session; // once it runs: the window is open and the scene is built

// The start, a step a task (the loop runs them back to back, without waiting for a display frame); each
// step is what can run alone: a step of the scene's build is one of its builders.
enum class StartStep { Session, Scene, Window, FirstFrameArt, Running };
StartStep startStep = StartStep::Session;
std::optional<kd::app::Options> startOptions;
std::unique_ptr<kd::app::Session> starting; // while its scene is built

// After the first frame, a frame each: the audio context, then the browser's art while the logo plays (the
// logo's and the menu's first, then the road's and the car's; the rest in the folder's order), a slice a
// frame of at most kArtSliceMs of the main thread (asking for one SVG image takes about 6 ms at CPU 4x,
// its decoding comes later) and more in the page's idle time.
enum class AfterStart { FirstFrame, Audio, Art, Done };
AfterStart afterStart = AfterStart::FirstFrame;
constexpr double kArtSliceMs = 8.0;
constexpr int kArtSliceMost = 4;
constexpr int kFirstFrameArtCount = 4; // the head of kArtFirst
bool idleArt = false;
const std::vector<std::string> kArtFirst = {
    // what the first frame draws (the HUD under the logo's backdrop), asked for before it
    "sprites/ui/hud_score_plate.svg",
    "sprites/ui/hud_fuel_frame.svg",
    "sprites/ui/hud_left.svg",
    "sprites/ui/hud_right.svg",
    // the logo, the menu (and the dimmer behind every window)
    "sprites/ui/logo_back.svg",
    "sprites/ui/logo_badge.svg",
    "sprites/ui/dim.svg",
    "sprites/ui/panel_menu.svg",
    "sprites/ui/btn_play.svg",
    "sprites/ui/btn_settings.svg",
    "sprites/ui/btn_leaderboard.svg",
    // the road and the cars behind the menu
    "sprites/world/road_segment.svg",
    "sprites/world/player_car.svg",
    "sprites/world/car_shadow.svg",
    "sprites/world/player_glow.svg",
    "sprites/world/police_car.svg",
    "sprites/world/police_lightbar.svg",
    // the rest of the run's HUD and the tutorial of a first run
    "sprites/ui/hud_distance_plate.svg",
    "sprites/ui/hud_fuel_bar.svg",
    "sprites/ui/hud_pause.svg",
    "sprites/ui/hud_turbo_ready.svg",
    "sprites/ui/hud_turbo_unready.svg",
    "sprites/ui/lane_highlight.svg",
    "sprites/ui/tutorial_left.svg",
    "sprites/ui/tutorial_right.svg",
    "sprites/ui/tutorial_label_plate.svg",
    "sprites/ui/tutorial_hand.svg",
};

// While nothing on screen changes (a window waiting over a still game) the page draws nothing, and the loop
// slows from every display frame to one tick each kIdlePeriodMs, taking the fixed steps due meanwhile (up to
// kIdleMaxSteps a tick, so that the simulation keeps real time). While the game says only scenery moves
// (the car cruising behind the menu) and nobody has touched the page for kQuietAfterMs, the loop slows the
// same way and draws each tick. A tap, a key or anything else changing on screen brings the display's rate
// back at once (kdWebWake does not wait for the slow tick).
constexpr int kIdleAfterFrames = 30;
constexpr int kIdlePeriodMs = 250; // 15 steps of 1/60 s a tick, 4 pictures a second of the scenery
constexpr int kIdleMaxSteps = 20;  // room for a late timer
constexpr int kDisplayMaxSteps = 5;
constexpr double kQuietAfterMs = 3000.0;
bool idle = false;
bool shown = true;
double lastInputAt = 0.0;

void setIdle(bool on) {
    if (on == idle) return;
    idle = on;
    session->setMaxStepsPerFrame(on ? kIdleMaxSteps : kDisplayMaxSteps);
    if (on)
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, kIdlePeriodMs);
    else
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

// clang-format off
EM_JS(void, kdWebFrameDrawn, (double workMs, int presented, int idle), {
    if (Module.kdFrameDrawn) Module.kdFrameDrawn(workMs, !!presented, !!idle);
});

EM_JS(void, kdWebSoundMade, (double ms), {
    if (Module.kdSoundMade) Module.kdSoundMade(ms);
});

EM_JS(void, kdWebEnded, (int status, const char* error), {
    if (Module.kdEnded) Module.kdEnded(status, error ? UTF8ToString(error) : null);
});

EM_JS(void, kdWebMark, (const char* name), {
    try { performance.mark("kd:" + UTF8ToString(name)); } catch (e) {}
});
EM_JS(void, kdWebControlAt, (double x, double y, int found), {
    Module.kdControlAt = found ? {x: x, y: y} : null;
});
EM_JS(void, kdWebWantSounds, (const char* order), {
    if (Module.kdWantSounds) Module.kdWantSounds(JSON.parse(UTF8ToString(order)));
});
// clang-format on

void end(int status, const char* error) {
    emscripten_cancel_main_loop();
    kdWebEnded(status, error);
}

// Tells the page's sound worker which sounds the game still lacks, in the order it wants them: 2.6 MB of WAV
// files are not downloaded but synthesised off the main thread, none before the first frame is on the
// screen. A sound the game waits for goes first; then the music loops (the slowest to make, wanted when
// the logo ends), then the effects. The order goes again only when it changes.
void askForSounds(kd::AudioSystem& audio) {
    static std::vector<std::string> asked;
    const std::vector<std::string> missing = audio.missingSounds();
    if (missing.empty()) return;
    std::vector<std::string> order;
    const auto add = [&order](const std::string& name) {
        if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    };
    for (const auto& name : audio.awaitedSounds())
        add(name);
    for (const auto& recipe : kd::sfx::Catalogue())
        if (recipe.loop && std::find(missing.begin(), missing.end(), recipe.name) != missing.end())
            add(recipe.name);
    for (const auto& name : missing)
        add(name);
    if (order == asked) return;
    asked = order;
    kdWebWantSounds(nlohmann::json(order).dump().c_str());
}

// One piece of what waited for the first frame, each in a frame of its own after it.
void continueStart() {
    switch (afterStart) {
    case AfterStart::FirstFrame:
    case AfterStart::Done:
        return;
    case AfterStart::Audio:
        // A task of its own between two frames (making the context is most of a frame's time on a phone).
        emscripten_async_call(
            [](void*) {
                try {
                    kd::openBrowserAudio();
                } catch (const std::exception& e) {
                    std::cerr << "kestrin-dash: " << e.what() << "; the game plays without sound\n";
                }
            },
            nullptr, 0);
        afterStart = AfterStart::Art;
        return;
    case AfterStart::Art:
        if (!idleArt) {
            idleArt = true;
            kd::loadBrowserArtWhenIdle();
        }
        if (kd::loadQueuedBrowserArt(kArtSliceMs, kArtSliceMost) == 0) afterStart = AfterStart::Done;
        return;
    }
}

void frame() {
    try {
        continueStart();
        const bool quiet = session->quietScreen() && emscripten_get_now() - lastInputAt >= kQuietAfterMs;
        const double started = emscripten_get_now();
        if (session->windowFrame(true)) {
            const std::int64_t unchanged = session->unchangedFrames();
            kdWebFrameDrawn(emscripten_get_now() - started, unchanged == 0 ? 1 : 0, idle ? 1 : 0);
            if (afterStart == AfterStart::FirstFrame && session->drawnFrames() > 0)
                afterStart = AfterStart::Audio;
            if (auto* audio = session->scene().system<kd::AudioSystem>()) {
                // The main thread's share of the sounds (asking the worker, taking its samples), filed
                // with this frame by the page's figures.
                const double soundStarted = emscripten_get_now();
                askForSounds(*audio);
                kdWebSoundMade(emscripten_get_now() - soundStarted);
            }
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
    if (!session || !idle) return;
    setIdle(false);
    // The slow tick already waiting would come up to kIdlePeriodMs late: the loop starts again at once.
    if (shown) {
        emscripten_pause_main_loop();
        emscripten_resume_main_loop();
    }
}

// The page: the tab was hidden (no frame runs, nothing is simulated or drawn) or shown again. The game sees
// the hiding as the application's pause when the loop resumes (SDL keeps the events), so a run comes back
// paused.
extern "C" EMSCRIPTEN_KEEPALIVE void kdWebShown(int on) {
    shown = on != 0;
    if (!session) return; // still starting: the start goes on, and the loop pauses once it is done
    if (shown)
        emscripten_resume_main_loop();
    else
        emscripten_pause_main_loop();
}

/// The page's question before it offers a new version (a restart): 1 while the title menu is open, so that
/// no run, pause or game over is under way; 0 otherwise, also before the game has started.
extern "C" EMSCRIPTEN_KEEPALIVE int kd_menu_open() {
    return session && MenuIsOpen(session->scene()) ? 1 : 0;
}

// Where a control is on the screen, in the canvas's pixels (tests and the bench press it with real touches).
// Answers through Module.kdControlAt: {x, y}, or null when the game has no such control shown.
extern "C" EMSCRIPTEN_KEEPALIVE void kd_web_control_centre(const char* name) {
    try {
        if (!session) throw std::runtime_error("the game is not running");
        const kd::Vec2 at = kd::UiSystem::controlCentre(session->scene(), name);
        kdWebControlAt(at.x, at.y, 1);
    } catch (const std::exception&) {
        kdWebControlAt(0, 0, 0);
    }
}

// The page: the sound worker made `name`, now in the sound folder. Answers 0 when the game took it, 1 when it
// could not (the reason is on the console).
extern "C" EMSCRIPTEN_KEEPALIVE int kd_web_sound_made(const char* name) {
    try {
        auto* audio = session ? session->scene().system<kd::AudioSystem>() : nullptr;
        if (!audio) return 1;
        audio->addSound(name);
        if (audio->missingSounds().empty()) kdWebMark("sounds");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        return 1;
    }
}

// The page's questions before the game starts: the player's name as the preferences keep it ("" for none),
// and keeping a newly chosen one (0 when kept; else the reason is on the console).
extern "C" EMSCRIPTEN_KEEPALIVE const char* kd_web_stored_player(const char* dataDir) {
    static std::string answer;
    try {
        kd::PreferenceStore store(dataDir);
        answer = kd::app::storedPlayerName(store).value_or("");
    } catch (const std::exception& e) {
        std::cerr << "kestrin-dash: cannot read the player's name: " << e.what() << '\n';
        answer.clear();
    }
    return answer.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE int kd_web_store_player(const char* dataDir, const char* name) {
    try {
        kd::PreferenceStore store(dataDir);
        kd::app::storePlayerName(store, name);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kestrin-dash: cannot keep the player's name: " << e.what() << '\n';
        return 1;
    }
}

namespace {

// One step of the start; the last one hands the session to the frame loop at the display's rate.
void startOneStep() {
    using namespace kd::app;
    switch (startStep) {
    case StartStep::Session:
        std::filesystem::create_directories(KD_SOUND_DIR);
        starting = std::make_unique<Session>(*startOptions, gameSceneHooks(), std::cout, SceneBuild::InParts);
        startStep = StartStep::Scene;
        return;
    case StartStep::Scene:
        if (starting->buildNextPart()) return;
        kdWebMark("session");
        if (auto* audio = starting->scene().system<kd::AudioSystem>()) {
            std::set<std::string> names;
            for (const auto& recipe : kd::sfx::Catalogue())
                names.insert(recipe.name);
            audio->expectSounds(names);
        }
        startStep = StartStep::Window;
        return;
    case StartStep::Window:
        starting->beginWindowRun();
        kdWebMark("window");
        starting->drawOnlyWhenChanged(true);
        startStep = StartStep::FirstFrameArt;
        return;
    case StartStep::FirstFrameArt:
        // The images the first frame draws (the HUD's, under the logo's backdrop) are asked for now: those
        // the browser has decoded by the first frame are drawn by it instead of rasterised by the game.
        kd::queueBrowserArt(kd::assetDirectory(), kArtFirst);
        kd::loadQueuedBrowserArt(kArtSliceMs * 4, kFirstFrameArtCount);
        session = std::move(starting);
        startStep = StartStep::Running;
        // The browser calls frame() before each repaint from now on.
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
        if (!shown) emscripten_pause_main_loop();
        return;
    case StartStep::Running:
        return;
    }
}

void tick() {
    if (startStep == StartStep::Running) {
        frame();
        return;
    }
    try {
        startOneStep();
    } catch (const std::exception& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        starting.reset();
        session.reset();
        end(2, e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace kd::app;
    try {
        startOptions = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        kdWebEnded(2, e.what());
        return 2;
    }
    // The start's steps run back to back, a task each; main returns and the page keeps running.
    emscripten_set_main_loop(tick, 0, false);
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    return 0;
}
