#include "game/run/AttractMode.h"

#include "engine/render/Graphic.h"
#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "engine/tween/TweenEngine.h"
#include "game/run/DemoState.h"
#include "game/run/MotionSettings.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Idle time is a sum of frame steps: allow for its rounding when it meets IdleSeconds.
constexpr double IdleSlack = 1e-9;
// The hint fades between full and this alpha, one way in BlinkSeconds of real time.
constexpr float BlinkAlpha = 0.25f;
constexpr float BlinkSeconds = 0.6f;
} // namespace

bool IsDemoPlaying(const kd::Scene& scene) {
    const AttractMode* mode = scene.findComponent<AttractMode>(true);
    return mode && mode->DemoPlaying();
}

void AttractMode::start() {
    if (IdleSeconds <= 0.0f) return;
    kd::Input* input = scene().system<kd::Input>();
    if (!input) throw std::logic_error("AttractMode needs the engine's input system in the scene");
    kd::Ref<AttractMode> self(this);
    input->setFrameHook([self](kd::Input& in) {
        if (AttractMode* mode = self.get()) mode->OnFrameInput(in);
    });
    _hooked = true;
}

void AttractMode::OnDestroyImpl() {
    if (!_hooked) return;
    if (kd::Input* input = scene().system<kd::Input>()) input->setFrameHook({});
    _hooked = false;
}

void AttractMode::AddMessageListener() {
    AddListener(MessageID::Show_MenuWindow);
    AddListener(MessageID::Hide_MenuWindow);
    AddListener(MessageID::Event_CatchBoss);
}

void AttractMode::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Show_MenuWindow:
        _menuShown = true;
        // Every listener of this delivery still sees the demo; the next frame's input step ends it.
        if (_phase == Phase::Returning) _menuBack = true;
        break;
    case MessageID::Hide_MenuWindow:
        _menuShown = false;
        break;
    case MessageID::Event_CatchBoss:
        if (_phase != Phase::Playing) break;
        _phase = Phase::Caught;
        _caughtPause = startRoutine(CaughtPause());
        break;
    default:
        break;
    }
}

void AttractMode::OnFrameInput(kd::Input& input) {
    const bool player = input.playerInputThisFrame();
    switch (_phase) {
    case Phase::NoDemo:
        CountIdle(input);
        break;
    case Phase::Playing:
    case Phase::Caught:
        // The player's input ends the demo and does nothing else: no button, no lane, no back key.
        if (player) {
            EndDemo(input);
            input.discardFrameInput();
        } else if (_phase == Phase::Playing) {
            Drive(input);
        }
        break;
    case Phase::Returning:
        if (_menuBack) {
            _phase = Phase::NoDemo;
            _menuBack = false;
            _idle = 0.0;
            CountIdle(input);
        } else if (player) {
            // The rest of the input that ended the demo (a tap's release) still lands on the run's HUD.
            input.discardFrameInput();
        }
        break;
    }
}

void AttractMode::CountIdle(const kd::Input& input) {
    const kd::Platform* platform = scene().system<kd::Platform>();
    const bool alert = platform && platform->currentAlert();
    if (!_menuShown || alert || input.playerInputThisFrame() || input.anyHeld()) {
        _idle = 0.0;
        return;
    }
    _idle += scene().clock().unscaledDeltaTimeD();
    if (_idle + IdleSlack >= IdleSeconds) StartDemo();
}

void AttractMode::StartDemo() {
    _phase = Phase::Playing;
    _idle = 0.0;
    ++_demos;
    _pilot.emplace(Pilot);
    _heldKeys.clear();
    ShowBanner(true);
    // The menu's start, without the tutorial.
    SendMessage(MessageID::Hide_MenuWindow);
    SendMessage(MessageID::Call_GameStart);
    scene().log().info("attract mode: demo " + std::to_string(_demos) + " starts");
}

void AttractMode::EndDemo(kd::Input& input) {
    if (_caughtPause) stopRoutine(_caughtPause);
    _caughtPause = {};
    for (kd::Key key : _heldKeys)
        input.keyUp(key);
    _heldKeys.clear();
    _pilot.reset();
    ShowBanner(false);
    // As the pause window's menu button leaves a run.
    scene().clock().setTimeScale(1.0f);
    SendMessage(MessageID::Event_GameReset);
    SendMessage(MessageID::Show_MenuWindow);
    _phase = Phase::Returning;
    _menuBack = false;
}

void AttractMode::Drive(kd::Input& input) {
    // The demo only steers: it has no tutorial, continue or game-over window to press.
    for (const kd::InputEvent& event : _pilot->NextInput(scene())) {
        if (event.kind == kd::InputEvent::Kind::KeyDown) {
            input.keyDown(event.key);
            if (std::find(_heldKeys.begin(), _heldKeys.end(), event.key) == _heldKeys.end())
                _heldKeys.push_back(event.key);
        } else if (event.kind == kd::InputEvent::Kind::KeyUp) {
            input.keyUp(event.key);
            std::erase(_heldKeys, event.key);
        }
    }
}

void AttractMode::ShowBanner(bool show) {
    if (!Banner) return;
    Banner->setActive(show);
    if (!Hint) return;
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene());
    for (kd::Graphic* graphic : Hint->getComponentsInChildren<kd::Graphic>()) {
        tweens.killAll(*graphic);
        graphic->setAlpha(1.0f);
        if (show && !ReducedMotionOn(Motion.get()))
            tweens.fadeAlpha(*graphic, BlinkAlpha, BlinkSeconds)
                .setLoops(-1, kd::LoopType::Yoyo)
                .setEase(kd::Ease::InOutQuad)
                .setUnscaled(true);
    }
}

kd::Routine AttractMode::CaughtPause() {
    co_await kd::waitRealSeconds(CaughtSeconds);
    _caughtPause = {};
    kd::Input* input = scene().system<kd::Input>();
    if (!input) throw std::logic_error("AttractMode needs the engine's input system in the scene");
    EndDemo(*input);
}
