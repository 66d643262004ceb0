// kestrin-dash in the browser: the page passes the command line (data folder, player, backend, script) and
// the browser drives the window run frame by frame. The sounds are synthesised into the page's file system
// after the first frame is drawn, one a frame, those the game has asked for first.
#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/Session.h"
#include "app/kestrin-dash/StoredPlayerName.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/MixerOutput.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/ui/UiSystem.h"
#include "game/windows/UIMenuWindow.h"
#include "tools/sfxgen/Catalogue.h"
#include "tools/sfxgen/Wav.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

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
EM_JS(void, kdWebAudioState, (const char* sounds), {
    Module.kdAudioState = sounds ? JSON.parse(UTF8ToString(sounds)) : null;
});
// clang-format on

void end(int status, const char* error) {
    emscripten_cancel_main_loop();
    kdWebEnded(status, error);
}

// Makes the next sound the game still lacks: 2.6 MB of WAV files are not downloaded but synthesised, one
// per frame so that no frame carries them all, and none before the first frame is on the screen. A sound
// the game waits for goes first; then the music loops (the slowest to make, wanted when the logo ends),
// then the effects.
void makeNextSound(kd::AudioSystem& audio) {
    const std::vector<std::string> missing = audio.missingSounds();
    if (missing.empty()) return;
    std::string next = missing.front();
    if (audio.awaitedSounds().empty()) {
        for (const auto& recipe : kd::sfx::Catalogue()) {
            if (recipe.loop && std::find(missing.begin(), missing.end(), recipe.name) != missing.end()) {
                next = recipe.name;
                break;
            }
        }
    }
    const kd::sfx::SoundRecipe* recipe = kd::sfx::FindRecipe(next);
    if (!recipe) throw std::logic_error("no recipe for the sound '" + next + "'");
    kd::sfx::WriteFile(std::filesystem::path(KD_SOUND_DIR) / (recipe->name + ".wav"),
                       kd::sfx::EncodeWav(recipe->render()));
    audio.addSound(recipe->name);
    if (missing.size() == 1) kdWebMark("sounds");
}

void frame() {
    try {
        ++ticks;
        const bool quiet = session->quietScreen() && emscripten_get_now() - lastInputAt >= kQuietAfterMs;
        const bool draw = !quiet || ticks % kQuietDrawEvery == 0;
        const double started = emscripten_get_now();
        if (session->windowFrame(draw)) {
            const std::int64_t unchanged = session->unchangedFrames();
            kdWebFrameDrawn(emscripten_get_now() - started, draw && unchanged == 0 ? 1 : 0, idle ? 1 : 0);
            if (auto* audio = session->scene().system<kd::AudioSystem>();
                audio && !audio->missingSounds().empty()) {
                const double soundStarted = emscripten_get_now();
                makeNextSound(*audio);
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

// What the mixer holds: every sound started so far and how much of it the device has mixed. Answers through
// Module.kdAudioState (null when no device is open).
extern "C" EMSCRIPTEN_KEEPALIVE void kd_web_audio_state() {
    auto* audio = session ? session->scene().system<kd::AudioSystem>() : nullptr;
    auto* mixer = audio ? dynamic_cast<kd::MixerOutput*>(audio->output()) : nullptr;
    if (!mixer) {
        kdWebAudioState(nullptr);
        return;
    }
    nlohmann::json sounds = nlohmann::json::array();
    for (const auto& p : mixer->playbacks())
        sounds.push_back({{"name", p.name},
                          {"channel", p.channel},
                          {"mixed", p.mixedBytes},
                          {"length", p.lengthBytes},
                          {"ended", p.ended}});
    kdWebAudioState(sounds.dump().c_str());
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

int main(int argc, char** argv) {
    using namespace kd::app;
    try {
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        std::filesystem::create_directories(KD_SOUND_DIR);
        session = std::make_unique<Session>(options, gameSceneHooks(), std::cout);
        kdWebMark("session");
        if (auto* audio = session->scene().system<kd::AudioSystem>()) {
            if (auto* mixer = dynamic_cast<kd::MixerOutput*>(audio->output())) mixer->followPlayback();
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
    session->drawOnlyWhenChanged(true);
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
