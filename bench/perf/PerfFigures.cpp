// kd_perf: the performance figures of docs/performance.md, each measured side by side in one run.
//   kd_perf busy      a simulated frame of a busy run against a bare Box2D + tween loop doing the same work
//   kd_perf render    a frame drawn by the engine's renderer against bare SDL copies of what it shows
//   kd_perf speed     headless simulation speed as a multiple of real time (ten minutes of play)
//   kd_perf startup   program start to the first drawn frame, and the peak resident memory of a run
//   kd_perf frames N [--data-dir D] [--embedded] [--report F]
//                     N headless frames under the autopilot, offline unless --embedded (for callgrind);
//                     --report writes the process's own peak resident memory to F
//   kd_perf audio     the sound system's start with the device asked for, in 30 new processes
//   kd_perf all       busy, render, speed, startup and audio
#include "support/TempFolder.h"
#include "tools/autopilot/AutopilotSession.h"
#include "tools/figures/ProcessFigures.h"

#include "engine/audio/AudioSystem.h"
#include "engine/physics/ContactWorld.h"
#include "engine/render/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/TweenEngine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiLayout.h"
#include "game/vehicles/NewKestrinCar.h"
#include "game/vehicles/NormalCar.h"
#include "game/vehicles/PoliceLine.h"

#include <SDL.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

using kd::test::TempFolder;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- A busy run: the real game under the autopilot, kept busy with ten traffic cars ahead, the police in
// play and a turbo every few seconds (whose smashes make the pop-ups and effects).
class BusyRun {
public:
    static constexpr int TrafficCars = 10;

    BusyRun(const std::filesystem::path& dir, bool watch) : _run(config(dir, watch)) {
        _traffic = _run.scene().templates().find("Road/Traffic");
        if (!_traffic) throw std::runtime_error("the scene has no Road/Traffic template");
        // Into a run with the police behind the car.
        for (int i = 0; i < 60 * 120; ++i) {
            _run.step();
            auto* line = _run.scene().findComponent<PoliceLine>(false);
            if (_run.pilot().Look(_run.scene()) && line && line->CurrentPolice()) return;
        }
        throw std::runtime_error("the autopilot did not reach a run with the police");
    }

    /// Tops the traffic up to ten cars ahead and clears what fell far behind (outside the timed frames).
    void keepBusy() {
        kd::Scene& scene = _run.scene();
        auto* car = scene.findComponent<NewKestrinCar>(false);
        if (!car) return;
        const float carY = car->transform().position().y;
        int ahead = 0;
        for (NormalCar* traffic : scene.findComponents<NormalCar>(false)) {
            const float y = traffic->transform().position().y;
            if (y < carY - 12.0f)
                scene.destroy(&traffic->gameObject());
            else if (y > carY && traffic->CurrentState() == NormalCar::State::Move)
                ++ahead;
        }
        const auto& lanes = car->RoadPositions();
        for (int i = ahead; i < TrafficCars; ++i) {
            kd::GameObject& t = scene.instantiate(*_traffic);
            const float x = lanes[static_cast<std::size_t>((_spawned * 3 + 1) % 4)];
            t.transform().setPosition({x, carY + 7.0f + static_cast<float>(_spawned % 5) * 1.9f, 0.0f});
            ++_spawned;
        }
    }

    /// One frame; the autopilot's reading of the scene happens before the clock starts. Returns the seconds
    /// the frame took, or a negative number for a frozen frame (a catch), which does not count.
    double timedFrame(bool turbo) {
        kd::app::Session& session = _run.session();
        for (auto& e : _pilotInput())
            session.queueInput(std::move(e));
        if (turbo) {
            session.queueInput(kd::InputEvent::keyDown(kd::Key::Down));
            _releaseDown = true;
        }
        const bool frozen = _run.scene().clock().timeScale() <= 0.0f;
        const auto t0 = Clock::now();
        session.stepFrame(_run.timeStep());
        const double took = seconds(Clock::now() - t0);
        return frozen ? -1.0 : took;
    }

    bool invincible() {
        auto* car = _run.scene().findComponent<NewKestrinCar>(false);
        return car && car->IsInvincible();
    }
    bool policeInPlay() {
        auto* line = _run.scene().findComponent<PoliceLine>(false);
        return line && line->CurrentPolice();
    }
    kd::Scene& scene() { return _run.scene(); }
    kd::soak::AutopilotSession& run() { return _run; }

private:
    // `watch`: every message is turned into a trace line and tallied, as the soak does; without it the game
    // runs as the program does without --trace (no trace line is built).
    static kd::soak::RunConfig config(const std::filesystem::path& dir, bool watch) {
        kd::soak::RunConfig c;
        c.dataDir = dir;
        c.seed = 5;
        c.offline = true;
        c.watch = watch;
        return c;
    }
    std::vector<kd::InputEvent> _pilotInput() {
        std::vector<kd::InputEvent> events;
        if (_releaseDown) {
            events.push_back(kd::InputEvent::keyUp(kd::Key::Down));
            _releaseDown = false;
        }
        // The autopilot reads the scene before the frame's clock starts: its cost is not part of the frame.
        auto pilot = _run.pilot().NextInput(_run.scene());
        events.insert(events.end(), pilot.begin(), pilot.end());
        return events;
    }

    kd::soak::AutopilotSession _run;
    const kd::Template* _traffic = nullptr;
    int _spawned = 0;
    bool _releaseDown = false;
};

// The bare loop: a Box2D world stepped the way the contact world steps it (one iteration, no sleeping of its
// own, no response to contacts), with `bodies` boxes of which `moving` are put in a new place every step and
// the others left asleep where they are, as the contact world does with colliders that did not move; and a
// tween engine advancing `tweens` looping tweens. Nothing else.
class BareLoop : b2ContactListener {
public:
    BareLoop(int bodies, int moving, int tweens) : _scene(1) {
        _world.SetAllowSleeping(false);
        _world.SetContinuousPhysics(false);
        _world.SetContactListener(this);
        for (int i = 0; i < bodies; ++i) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.gravityScale = 0.0f;
            def.allowSleep = false;
            def.position.Set(static_cast<float>(i % 4) * 1.2f - 1.8f, static_cast<float>(i) * 1.9f);
            b2Body* body = _world.CreateBody(&def);
            b2PolygonShape shape;
            shape.SetAsBox(0.39f, 0.74f);
            shape.m_radius = 0.0f;
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.isSensor = i % 3 == 0;
            body->CreateFixture(&fixture);
            (i < moving ? _moving : _resting).push_back(body);
        }
        kd::TweenEngine& engine = kd::TweenEngine::of(_scene);
        for (int i = 0; i < tweens; ++i) {
            kd::GameObject& o = _scene.createObject("tweened");
            engine.moveLocalY(o.transform(), 1.0f, 0.5f + 0.01f * static_cast<float>(i))
                .setLoops(-1, kd::LoopType::Yoyo);
        }
        _engine = &engine;
        // The first step finds the resting boxes' touches; after it they sleep.
        _world.Step(1.0f / 60.0f, 1, 1);
        for (b2Body* body : _resting)
            body->SetAwake(false);
    }
    double timedFrame(double step) {
        const auto t0 = Clock::now();
        _scene.clock().beginFrame(step);
        _engine->onPhase(kd::FramePhase::Tweens, _scene);
        const float dt = static_cast<float>(step);
        for (b2Body* body : _moving) {
            const b2Vec2 p = body->GetPosition();
            body->SetTransform(b2Vec2(p.x, p.y + 5.0f * dt), 0.0f);
            body->SetAwake(true);
        }
        _world.Step(dt, 1, 1);
        return seconds(Clock::now() - t0);
    }
    int touches() const { return _touches; }

private:
    void BeginContact(b2Contact*) override { ++_touches; }
    void PreSolve(b2Contact* contact, const b2Manifold*) override { contact->SetEnabled(false); }

    kd::Scene _scene;
    kd::TweenEngine* _engine = nullptr;
    b2World _world{b2Vec2(0.0f, 0.0f)};
    std::vector<b2Body*> _moving;
    std::vector<b2Body*> _resting;
    int _touches = 0;
};

// What a busy minute of play held on average, over its timed frames.
struct BusyFigures {
    std::vector<double> frames; // seconds of each timed frame
    double colliders = 0, placed = 0, tweens = 0, traffic = 0, withPolice = 0, inTurbo = 0;
};

// A busy minute: traffic topped up every 10 frames, a turbo asked for every 4 s when none runs. `afterFrame`
// runs after each timed frame (outside its timing).
template <class AfterFrame> BusyFigures playBusy(bool watch, AfterFrame afterFrame) {
    TempFolder dir("kd-perf");
    BusyRun run(dir.path(), watch);
    constexpr int Frames = 60 * 60;
    BusyFigures out;
    for (int f = 0; f < Frames; ++f) {
        if (f % 10 == 0) run.keepBusy();
        const bool turbo = f % 240 == 0 && !run.invincible();
        const double t = run.timedFrame(turbo);
        if (t < 0) continue;
        out.frames.push_back(t);
        afterFrame();
        out.colliders += static_cast<double>(kd::ContactWorld::of(run.scene()).colliderCount());
        out.placed += static_cast<double>(kd::ContactWorld::of(run.scene()).placedInLastStep());
        out.tweens += static_cast<double>(kd::TweenEngine::of(run.scene()).count());
        out.traffic += static_cast<double>(run.scene().findComponents<NormalCar>(false).size());
        out.withPolice += run.policeInPlay() ? 1 : 0;
        out.inTurbo += run.invincible() ? 1 : 0;
    }
    return out;
}

void busy() {
    // The run is the same every time (fixed seed, fixed input): a first pass finds how many colliders move
    // and how many tweens run, a second times its frames, each followed by one frame of a bare loop of that
    // size, so that both see the same load of the machine.
    const BusyFigures counted = playBusy(false, [] {});
    const double n = static_cast<double>(counted.frames.size());
    const int bodies = static_cast<int>(counted.colliders / n + 0.5);
    const int moving = static_cast<int>(counted.placed / n + 0.5);
    const int running = static_cast<int>(counted.tweens / n + 0.5);
    BareLoop bare(bodies, moving, running);
    std::vector<double> loop, loopWatched;
    const BusyFigures timed = playBusy(false, [&] { loop.push_back(bare.timedFrame(1.0 / 60.0)); });
    // Once more with the trace tallied (every message a JSON line), as the soak runs it.
    const BusyFigures watched = playBusy(true, [&] { loopWatched.push_back(bare.timedFrame(1.0 / 60.0)); });
    const double g = median(timed.frames), b = median(loop);
    const double gw = median(watched.frames), bw = median(loopWatched);
    double gameMean = 0, loopMean = 0;
    for (double t : timed.frames)
        gameMean += t / static_cast<double>(timed.frames.size());
    for (double t : loop)
        loopMean += t / static_cast<double>(loop.size());
    std::printf("busy: %.0f frames; on average %d colliders (%d of them moved each step, the others asleep), "
                "%d tweens,"
                " %.1f traffic cars; police in play %.0f%%, turbo %.0f%% of frames\n",
                n, bodies, moving, running, counted.traffic / n, 100.0 * counted.withPolice / n,
                100.0 * counted.inTurbo / n);
    std::printf("busy: game frame median %.1f us (mean %.1f us); bare Box2D + tween loop median %.1f us (mean"
                " %.1f us, %d touches); ratio %.2fx\n",
                g * 1e6, gameMean * 1e6, b * 1e6, loopMean * 1e6, bare.touches(), g / b);
    std::printf("busy (trace tallied): game frame median %.1f us; bare loop median %.1f us; ratio %.2fx\n",
                gw * 1e6, bw * 1e6, gw / bw);
}

// ---- Rendering: the engine's renderer against bare SDL making the same visible drawing calls, on one
// software renderer.

// True when the call can change a pixel of a `w` x `h` screen: its rectangle (grown to the circle a turned
// copy can reach) or its triangles' bounds meet the screen.
bool onScreen(const kd::DrawCall& call, float w, float h) {
    float x0 = call.dest.x, y0 = call.dest.y, x1 = call.dest.x + call.dest.w, y1 = call.dest.y + call.dest.h;
    if (call.kind == kd::DrawCall::Kind::CopyEx) {
        const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
        const float r = 0.5f * std::hypot(call.dest.w, call.dest.h);
        x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
    } else if (call.kind == kd::DrawCall::Kind::Geometry) {
        if (call.vertices.empty()) return false;
        x0 = y0 = 1e30f;
        x1 = y1 = -1e30f;
        for (const SDL_Vertex& v : call.vertices) {
            x0 = std::min(x0, v.position.x), x1 = std::max(x1, v.position.x);
            y0 = std::min(y0, v.position.y), y1 = std::max(y1, v.position.y);
        }
    }
    return x1 > 0.0f && y1 > 0.0f && x0 < w && y0 < h;
}

void render() {
    TempFolder dir("kd-perf");
    BusyRun run(dir.path(), false);
    for (int f = 0; f < 600; ++f) {
        if (f % 10 == 0) run.keepBusy();
        run.timedFrame(f % 240 == 0 && !run.invincible());
    }
    constexpr int W = 720, H = 1280;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!sdl) throw std::runtime_error(std::string("no software renderer: ") + SDL_GetError());
    {
        kd::Renderer engine(sdl);
        const kd::Vec2 screen{static_cast<float>(W), static_cast<float>(H)};
        engine.render(run.scene(), screen); // textures made once, outside the timing
        // The reference: the calls the engine makes for this frame that can change a pixel, made directly.
        std::vector<kd::DrawCall> made;
        engine.recordDrawCalls(&made);
        engine.render(run.scene(), screen);
        engine.recordDrawCalls(nullptr);
        std::vector<kd::DrawCall> visible;
        for (const kd::DrawCall& call : made) {
            if (onScreen(call, static_cast<float>(W), static_cast<float>(H))) visible.push_back(call);
        }
        const kd::Camera* camera = kd::Camera::main(run.scene());
        const kd::Color background = camera ? camera->backgroundColor : kd::Color::hex(0x000000);
        auto u = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        constexpr int Frames = 120;
        std::vector<double> ours, bare;
        for (int i = 0; i < Frames; ++i) {
            auto t0 = Clock::now();
            engine.render(run.scene(), screen);
            ours.push_back(seconds(Clock::now() - t0));
            t0 = Clock::now();
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(sdl, u(background.r), u(background.g), u(background.b), 255);
            SDL_RenderClear(sdl);
            for (const kd::DrawCall& call : visible)
                kd::drawCall(sdl, call);
            bare.push_back(seconds(Clock::now() - t0));
        }
        const double o = median(ours), b = median(bare);
        std::printf(
            "render: at %dx%d the engine makes %zu drawing calls, %zu of them visible; engine renderer "
            "median %.2f ms, bare SDL making the visible calls median %.2f ms; ratio %.2fx\n",
            W, H, made.size(), visible.size(), o * 1e3, b * 1e3, o / b);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

// ---- Headless speed: ten minutes of autopilot play on the embedded backend, as the soak plays it; once as
// the program runs (no trace) and once with the soak's trace tally.
void speedOf(bool watch) {
    TempFolder dir("kd-perf");
    kd::soak::RunConfig config;
    config.dataDir = dir.path();
    config.seed = 11;
    config.watch = watch;
    kd::soak::AutopilotSession run(config);
    kd::app::Session& session = run.session();
    double stepping = 0.0, piloting = 0.0;
    const auto start = Clock::now();
    const std::int64_t frames = 60 * 60 * 10;
    Autopilot& pilot = run.pilot();
    for (std::int64_t f = 0; f < frames; ++f) {
        auto t0 = Clock::now();
        auto input = pilot.NextInput(run.scene());
        auto t1 = Clock::now();
        for (auto& e : input)
            session.queueInput(std::move(e));
        session.stepFrame(run.timeStep());
        auto t2 = Clock::now();
        piloting += seconds(t1 - t0);
        stepping += seconds(t2 - t1);
    }
    const double wall = seconds(Clock::now() - start);
    const double game = static_cast<double>(frames) * run.timeStep();
    std::printf("speed (%s): %.0f s of game time (%lld frames) in %.2f s wall: %.0fx real time "
                "(frames alone %.0fx, %.1f us a frame; the autopilot %.1f us a frame)\n",
                watch ? "trace tallied" : "no trace", game, static_cast<long long>(frames), wall, game / wall,
                game / stepping, stepping / static_cast<double>(frames) * 1e6,
                piloting / static_cast<double>(frames) * 1e6);
}

void speed() {
    speedOf(false);
    speedOf(true);
}

// ---- Start-up: the program itself, to its first drawn frame (headless, drawn offscreen).
void startup() {
    std::vector<double> times;
    long peakKb = 0;
    for (int i = 0; i < 9; ++i) {
        TempFolder dir("kd-perf");
        const std::string data = dir.path().string();
        std::vector<std::string> args = {KD_GAME_PATH,    "--headless", "--frames",   "1",
                                         "--render-rate", "60",         "--data-dir", data};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const auto t0 = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, KD_GAME_PATH, nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + std::string(KD_GAME_PATH));
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        times.push_back(seconds(Clock::now() - t0));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("kestrin-dash failed");
    }
    // Peak memory of a run: ten minutes of play in a process of its own, which reports its own peak. (The
    // rusage of the child would not do: a child started with posix_spawn shares this process's memory until
    // it runs the program, and its ru_maxrss keeps this process's peak from then.)
    {
        TempFolder dir("kd-perf");
        const std::string report = (dir.path() / "frames.txt").string();
        std::vector<std::string> args = {KD_PERF_PATH,        "frames",     "36000",    "--data-dir",
                                         dir.path().string(), "--embedded", "--report", report};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, KD_PERF_PATH, nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start kd_perf");
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("kd_perf frames failed");
        std::ifstream in(report);
        std::string key;
        long long kib = -1;
        while (in >> key) {
            if (key == "peak-resident-kib") in >> kib;
        }
        if (kib < 0) throw std::runtime_error("kd_perf frames reported no peak");
        peakKb = static_cast<long>(kib);
    }
    std::printf("startup: kestrin-dash --headless to its first drawn frame (and exit): median %.0f ms of 9\n",
                median(times) * 1e3);
    std::printf(
        "startup: peak resident memory of ten minutes of autopilot play (embedded backend): %.1f MiB\n",
        static_cast<double>(peakKb) / 1024.0);
}

// ---- Sound start-up: how long the audio system takes to start with the device asked for, each time in a new
// process (as a window launch does it). Where there is no sound hardware this is the time a launch waits
// for a device that does not open.
double audioStartMs() {
    kd::Scene scene;
    kd::AudioSettings settings;
    settings.soundDirectory = KD_SOUND_DIR;
    settings.openDevice = true;
    const auto t0 = Clock::now();
    kd::AudioSystem audio(scene.trace(), scene.log(), settings);
    const double ms = seconds(Clock::now() - t0) * 1e3;
    std::printf("audio-start %.2f %s\n", ms, audio.hasOutput() ? "opened" : "no-device");
    return ms;
}

void audio() {
    constexpr int Launches = 30;
    std::vector<double> times;
    int opened = 0, slow = 0;
    for (int i = 0; i < Launches; ++i) {
        TempFolder dir("kd-perf");
        const std::string report = (dir.path() / "audio.txt").string();
        std::vector<std::string> args = {KD_PERF_PATH, "audio-start"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int started = posix_spawn(&pid, KD_PERF_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0) throw std::runtime_error("cannot start kd_perf");
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("kd_perf audio-start failed");
        std::ifstream in(report);
        std::string key, outcome;
        double ms = -1;
        in >> key >> ms >> outcome;
        if (key != "audio-start" || ms < 0) throw std::runtime_error("kd_perf audio-start reported nothing");
        times.push_back(ms);
        opened += outcome == "opened" ? 1 : 0;
        slow += ms > 50.0 ? 1 : 0;
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "audio: starting the sound with the device asked for, %d launches (%d opened a device): median "
        "%.1f ms, slowest %.1f ms, %d over 50 ms\n",
        Launches, opened, median(times), times.back(), slow);
}

// ---- Only frames: what callgrind counts (scripts/callgrind-budget.sh).
int frames(std::int64_t n, const std::filesystem::path& dataDir, bool embedded, const std::string& report) {
    kd::soak::RunConfig config;
    config.dataDir = dataDir;
    config.seed = 11;
    config.offline = !embedded; // offline: no worker thread, only the simulation is counted
    config.watch = false;       // as the program runs without --trace
    kd::soak::AutopilotSession run(config);
    int errors = 0;
    run.scene().log().addSink([&errors](kd::LogLevel level, const std::string&) {
        errors += level == kd::LogLevel::Error ? 1 : 0;
    });
    for (std::int64_t f = 0; f < n; ++f)
        run.step();
    std::printf("frames: %lld frames, %d errors\n", static_cast<long long>(n), errors);
    if (!report.empty()) {
        // This process's own peak (VmHWM: the peak of its memory since it started the program).
        std::ofstream out(report);
        out << "peak-resident-kib " << kd::figures::peakResidentBytes() / 1024 << '\n';
        if (!out.flush()) throw std::runtime_error("cannot write " + report);
    }
    return errors == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string what = argc > 1 ? argv[1] : "all";
        if (what == "frames") {
            if (argc < 3)
                throw std::invalid_argument(
                    "usage: kd_perf frames N [--data-dir D] [--embedded] [--report F]");
            std::optional<std::filesystem::path> data;
            std::string report;
            bool embedded = false;
            for (int i = 3; i < argc; ++i) {
                const std::string a = argv[i];
                if (a == "--embedded")
                    embedded = true;
                else if (a == "--data-dir" && i + 1 < argc)
                    data = argv[++i];
                else if (a == "--report" && i + 1 < argc)
                    report = argv[++i];
                else
                    throw std::invalid_argument("kd_perf frames: unknown option " + a);
            }
            if (data) return frames(std::stoll(argv[2]), *data, embedded, report);
            TempFolder dir("kd-perf");
            return frames(std::stoll(argv[2]), dir.path(), embedded, report);
        }
        if (what == "busy" || what == "all") busy();
        if (what == "render" || what == "all") render();
        if (what == "speed" || what == "all") speed();
        if (what == "startup" || what == "all") startup();
        if (what == "audio" || what == "all") audio();
        if (what == "audio-start") {
            audioStartMs();
            return 0;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "kd_perf: " << e.what() << '\n';
        return 1;
    }
}
