// Every window (and the logo, the tutorial and the quit alert) keeps its input to itself: while it is shown,
// pressing every control under it, tapping around them, the arrow keys and a controller's buttons change
// nothing, and the game goes on after it exactly as it does without those presses.
#include "tests/windows/WindowsRun.h"

#include "engine/input/Gamepad.h"
#include "engine/input/InputEvent.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiLayout.h"
#include "game/scene/LaneInputBuilder.h"
#include "game/scene/SceneNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kd::test {
namespace {

using Kind = InputEvent::Kind;

// The object that stands for the window in front: its root while it is shown in the state the case wants,
// else nullptr. The quit alert has no object: the scene's canvas stands for it (everything is under it).
using WindowLookup = std::function<const GameObject*(Scene&)>;

WindowLookup RootShown(const char* name) {
    return [name](Scene& scene) -> const GameObject* {
        const GameObject* root = scene.find(name);
        return root && root->activeInHierarchy() ? root : nullptr;
    };
}

// The logo, with its backdrop shown or already gone.
WindowLookup Logo(bool backdrop) {
    return [backdrop](Scene& scene) -> const GameObject* {
        const GameObject* logo = scene.find(scene_names::LogoCanvas);
        const GameObject* place = scene.find(scene_names::GamePlace, true);
        if (!logo || !place || !place->activeSelf()) return nullptr; // the HUD is up
        const GameObject* back = logo->find("Back");
        return back && back->activeSelf() == backdrop ? logo : nullptr;
    };
}

const GameObject* QuitAlert(Scene& scene) {
    const auto* platform = scene.system<Platform>();
    return platform && platform->alertWaiting() ? scene.find(scene_names::Canvas) : nullptr;
}

bool Inside(const GameObject& object, const GameObject& root) {
    for (const GameObject* o = &object; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

struct Walk {
    const char* name;
    const char* script;  // reaches the window and goes on after it
    WindowLookup window; // the window in front
    int settleFrames;    // frames the window is shown before the presses (its buttons popped in)
    bool alert = false;  // the window is the quit alert: every control is under it, escape included
    bool tutorialSeen = true;
    int catches = 0;                      // catches forced in the run
    std::vector<std::string> mustPress{}; // controls that must be among those pressed
};

void PrintTo(const Walk& w, std::ostream* os) {
    *os << w.name;
}

// Presses everything under the window once it has been shown for settleFrames: one frame of taps on the
// controls under it (the centre and four points near the corners of each, leaving out points on the
// window's own controls), then each arrow key, then the controller's start and A where they do not press
// one of the window's own controls.
class Presser {
public:
    explicit Presser(const Walk& walk) : _walk(walk) {}

    void operator()(app::Session& session, std::int64_t frame) {
        Scene& scene = session.scene();
        if (_queue.empty() && !_done) {
            const GameObject* window = _walk.window(scene);
            _shown = window ? _shown + 1 : 0;
            if (_shown >= _walk.settleFrames) {
                _windowAt = frame;
                plan(scene, *window);
                _done = true;
            }
        }
        if (_queue.empty()) return;
        // Everything queued stays under the window: the presses stop if it went meanwhile.
        if (!_walk.window(scene)) {
            _gone = true;
            _queue.clear();
            return;
        }
        for (const InputEvent& event : _queue.front())
            session.queueInput(event);
        _queue.erase(_queue.begin());
    }

    bool done() const { return _done && _queue.empty() && !_gone; }
    std::int64_t windowAt() const { return _windowAt; }
    const std::set<std::string>& pressed() const { return _pressed; }
    int taps() const { return _taps; }

private:
    void plan(Scene& scene, const GameObject& window) {
        const Vec2 screen = Screen::of(scene).size();
        std::vector<UiPlacement> own;
        std::vector<const Button*> under;
        for (const Button* button : scene.findComponents<Button>(false)) {
            if (!button->shown()) continue;
            const auto placement = uiPlacement(button->gameObject(), screen);
            if (!placement || !placement->hasSizeOnScreen()) continue;
            if (!_walk.alert && Inside(button->gameObject(), window)) {
                own.push_back(*placement);
                continue;
            }
            under.push_back(button);
        }
        std::vector<InputEvent> taps;
        for (const Button* button : under) {
            const UiPlacement placement = *uiPlacement(button->gameObject(), screen);
            const Rect& r = placement.local;
            for (const Vec2 f :
                 {Vec2{0.5f, 0.5f}, Vec2{0.1f, 0.1f}, Vec2{0.9f, 0.1f}, Vec2{0.1f, 0.9f}, Vec2{0.9f, 0.9f}}) {
                const Vec2 at = placement.toScreen.apply({r.x + f.x * r.w, r.y + f.y * r.h});
                const bool onOwn = std::any_of(
                    own.begin(), own.end(), [&](const UiPlacement& p) { return p.containsScreenPoint(at); });
                if (onOwn) continue;
                taps.push_back(InputEvent::pointer(Kind::PointerDown, at));
                taps.push_back(InputEvent::pointer(Kind::PointerUp, at));
                _pressed.insert(button->controlName);
                ++_taps;
            }
        }
        _queue.push_back(taps);
        std::vector<Key> keys{Key::Left, Key::Right, Key::Up, Key::Down};
        if (_walk.alert) keys.push_back(Key::Escape);
        for (Key key : keys) {
            _queue.push_back({InputEvent::keyDown(key)});
            _queue.push_back({InputEvent::keyUp(key)});
        }
        const GamepadBindings pad;
        for (const auto& bound : {pad.start, pad.action}) {
            const bool pressesOwn = std::any_of(bound.begin(), bound.end(), [&](const std::string& name) {
                const Button* b = UiSystem::findControl(scene, name);
                return !_walk.alert && b && Inside(b->gameObject(), window);
            });
            if (pressesOwn) continue;
            _queue.push_back({InputEvent::controlDown(bound)});
            _queue.push_back({InputEvent::of(Kind::ControlUp)});
        }
    }

    const Walk& _walk;
    std::vector<std::vector<InputEvent>> _queue;
    std::set<std::string> _pressed;
    std::int64_t _windowAt = -1;
    int _shown = 0;
    int _taps = 0;
    bool _done = false;
    bool _gone = false;
};

std::vector<std::string> TraceLines(const WindowsRun& run) {
    std::vector<std::string> out;
    for (const auto& line : run.lines())
        out.push_back(line.dump());
    return out;
}

class ModalWindows : public ::testing::TestWithParam<Walk> {};

TEST_P(ModalWindows, NothingUnderTheWindowReactsAndTheGameGoesOnAsWithoutThePresses) {
    const Walk& walk = GetParam();
    constexpr std::int64_t Frames = 1100;
    auto setup = [&] {
        RunSetup made;
        made.tutorialSeen = walk.tutorialSeen;
        if (walk.catches > 0) made.onFrame = ForceCatches(walk.catches);
        return made;
    };
    // One game at a time (the bus and the stored settings are the program's): the runs go one after the
    // other.
    const std::vector<std::string> expected = TraceLines(WindowsRun(walk.script, Frames, setup()));

    auto presser = std::make_shared<Presser>(walk);
    RunSetup pressing = setup();
    pressing.input = [presser](app::Session& session, std::int64_t frame) { (*presser)(session, frame); };
    WindowsRun pressed(walk.script, Frames, pressing);

    ASSERT_TRUE(presser->done()) << "the window was not shown long enough to press everything under it";
    EXPECT_GT(presser->taps(), 0);
    for (const std::string& name : walk.mustPress)
        EXPECT_TRUE(presser->pressed().count(name)) << name << " was not under the window";

    // Each script plays a run after the window; it ends with quit, well after the presses.
    ASSERT_FALSE(pressed.messages("Call_GameStart").empty()) << "no run was played";
    EXPECT_TRUE(pressed.quit());
    EXPECT_GT(pressed.lines().back()["f"].get<std::int64_t>(), presser->windowAt() + 100);

    const std::vector<std::string> got = TraceLines(pressed);
    // The first line that differs says what reacted.
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    if (mismatch.first != expected.end() || mismatch.second != got.end()) {
        ADD_FAILURE() << "the presses from frame " << presser->windowAt() << " changed the run:\n  expected "
                      << (mismatch.first != expected.end() ? *mismatch.first : "(end)") << "\n  got      "
                      << (mismatch.second != got.end() ? *mismatch.second : "(end)");
    }
}

const char* const StartAfter = "on Show_MenuWindow +160 click menu.start\n+150 quit\n";

INSTANTIATE_TEST_SUITE_P(
    EveryWindow, ModalWindows,
    ::testing::Values(
        Walk{"LogoWithItsBackdrop", StartAfter, Logo(true), 10, false, true, 0, {"hud.pause", "lane.1"}},
        Walk{"LogoFadingOut", StartAfter, Logo(false), 1, false, true, 0, {"hud.pause", "lane.2"}},
        Walk{"Menu", StartAfter, RootShown("MenuWindow"), 40, false, true, 0, {"lane.0", "hud.left"}},
        Walk{"Settings",
             "on Show_MenuWindow +30 click menu.setting\n+120 click setting.close\n"
             "on Show_MenuWindow +40 click menu.start\n+150 quit\n",
             RootShown("SettingWindow"),
             40,
             false,
             true,
             0,
             {"hud.pause", "hud.left", "hud.right", "lane.3"}},
        Walk{"Tutorial",
             "on Show_MenuWindow +30 click menu.start\n+120 click tutorial.left\n+30 click tutorial.right\n"
             "+150 quit\n",
             RootShown(lane_input_names::Tutorial),
             30,
             false,
             false,
             0,
             {"lane.3", "hud.pause"}},
        Walk{"Pause",
             "on Show_MenuWindow +30 click menu.start\n+60 click hud.pause\n+120 click pause.continue\n"
             "+150 quit\n",
             RootShown("PauseWindow"),
             40,
             false,
             true,
             0,
             {"hud.pause", "lane.0"}},
        Walk{"Continue",
             "on Show_MenuWindow +30 click menu.start\non Show_GameConitnueWindow +150 click continue.free\n"
             "+150 quit\n",
             RootShown("ContinueWindow"),
             40,
             false,
             true,
             1,
             {"hud.pause", "lane.1"}},
        Walk{"GameOver",
             "on Show_MenuWindow +30 click menu.start\non Show_GameConitnueWindow +30 click continue.giveup\n"
             "on Response_Net_SubmitScore +200 click gameover.restart\n+150 quit\n",
             RootShown("GameOverWindow"),
             130,
             false,
             true,
             1,
             {"hud.pause", "lane.2"}},
        Walk{"Leaderboard",
             "on Show_MenuWindow +30 click menu.leaderboard\non Response_Net_SubmitScore +200 click "
             "gameover.menu\non Show_MenuWindow +40 click menu.start\n+150 quit\n",
             RootShown("GameOverWindow"),
             130,
             false,
             true,
             0,
             {"hud.right", "lane.3"}},
        Walk{"QuitAlert",
             "on Show_MenuWindow +60 key escape\n+40 answer 0\n+30 click menu.start\n+150 quit\n",
             QuitAlert,
             5,
             true,
             true,
             0,
             {"menu.start", "menu.setting", "lane.0", "hud.pause"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The settings' own fault, step by step: the visible pause button, the lanes and a controller's start do
// nothing behind them; closed, the menu is back and a run starts and steers normally.
TEST(ModalWindows, TheSettingsKeepThePauseAndTheLanesAwayAndTheMenuComesBack) {
    const std::string script = "on Show_MenuWindow +30 click menu.setting\n"
                               "+40 click hud.pause\n"
                               "+10 tap 40 120\n"   // lane 0, above the panel
                               "+10 tap 680 1180\n" // lane 3, under the panel: the right arrow's corner
                               "+10 key left\n"
                               "+20 click setting.close\n"
                               "on Show_MenuWindow +40 click menu.start\n"
                               "+40 key right\n"
                               "+60 quit\n";
    auto pad = std::make_shared<int>(0);
    RunSetup setup{.tutorialSeen = true};
    setup.input = [pad](app::Session& session, std::int64_t) {
        // A controller's start while the settings are up.
        if (*pad == 0 && session.scene().find("SettingWindow") &&
            session.scene().find("SettingWindow")->activeInHierarchy()) {
            session.queueInput(InputEvent::controlDown(GamepadBindings{}.start));
            *pad = 1;
        } else if (*pad == 1) {
            session.queueInput(InputEvent::of(Kind::ControlUp));
            *pad = 2;
        }
    };
    WindowsRun run(script, 900, setup);
    EXPECT_TRUE(run.messages("Show_GamePuaseWindow").empty()) << run.text();
    EXPECT_TRUE(run.of("timescale").empty()) << "the game never froze";
    EXPECT_EQ(run.messages("Show_MenuWindow").size(), 2u) << "the menu came back";
    ASSERT_EQ(run.messages("Call_GameStart").size(), 1u);
    const auto lanes = run.messages("Event_Touch_RoadLine");
    ASSERT_EQ(lanes.size(), 1u) << "only the run's own key steers";
    EXPECT_EQ(lanes[0]["v"], 2) << "the first step right from a fresh run";
    EXPECT_GT(lanes[0]["f"].get<int>(), run.messages("Call_GameStart")[0]["f"].get<int>());
}

} // namespace
} // namespace kd::test
