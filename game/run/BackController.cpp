#include "game/run/BackController.h"

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "game/run/AttractMode.h"
#include "game/run/DemoState.h"

#include <stdexcept>

void BackController::AddMessageListener() {
    AddListener(MessageID::Show_MenuWindow);
    AddListener(MessageID::Show_GamePuaseWindow);
    AddListener(MessageID::Hide_GamePuaseWindow);
    AddListener(MessageID::Show_GameConitnueWindow);
    AddListener(MessageID::Show_GameOverWindow);
    AddListener(MessageID::Show_SettingWindow);
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Call_GameContinue);
}

void BackController::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Show_MenuWindow:
        _currentWindow = Window::Menu;
        break;
    case MessageID::Show_SettingWindow:
        _currentWindow = Window::Setting;
        break;
    case MessageID::Call_GameStart:
    case MessageID::Call_GameContinue:
    case MessageID::Hide_GamePuaseWindow:
        _currentWindow = Window::GamePlay;
        break;
    case MessageID::Show_GameOverWindow:
        _currentWindow = Window::GameOver;
        break;
    case MessageID::Show_GameConitnueWindow:
        _currentWindow = Window::GameContinue;
        break;
    case MessageID::Show_GamePuaseWindow:
        _currentWindow = Window::GamePause;
        break;
    default:
        break;
    }
    _windowKnown = true;
}

void BackController::start() {
    _platform = scene().system<kd::Platform>();
    _attract = scene().findComponent<AttractMode>(true);
}

void BackController::update() {
    // The screen stays on while a run (or its continue offer, which counts down) is in front, and may sleep
    // in the menus, the pause and game-over windows and during the attract mode's demo. Nothing here is
    // traced: desktop and headless runs are unchanged.
    if (_platform) {
        const bool demo = _attract && _attract->DemoPlaying();
        const bool playing = _currentWindow == Window::GamePlay || _currentWindow == Window::GameContinue;
        _platform->keepScreenOn(playing && !demo);
        // The menu and the settings wait for a tap over the car cruising behind them: scenery (not the logo,
        // which comes before any window message).
        const bool waiting =
            _windowKnown && (_currentWindow == Window::Menu || _currentWindow == Window::Setting);
        _platform->setQuietScreen(waiting && !demo);
    }
    kd::Input* input = scene().system<kd::Input>();
    if (!input || !input->getKeyDown(kd::Key::Escape)) return;
    switch (_currentWindow) {
    case Window::Menu:
        Quit();
        break;
    case Window::Setting:
        SendMessage(MessageID::Hide_SettingWindow);
        SendMessage(MessageID::Show_MenuWindow);
        break;
    case Window::GamePlay:
        SendMessage(MessageID::Show_GamePuaseWindow);
        break;
    case Window::GameOver:
        SendMessage(MessageID::Hide_GameOverWindow);
        break;
    case Window::GameContinue:
        SendMessage(MessageID::Hide_GameConitnueWindow, false);
        break;
    case Window::GamePause:
        SendMessage(MessageID::Hide_GamePuaseWindow);
        break;
    }
}

void BackController::Quit() {
    kd::Platform* platform = scene().system<kd::Platform>();
    if (!platform) throw std::logic_error("BackController needs the platform services in the scene");
    auto alert = platform->showAlert("Quit", "Are you sure you want to quit the game?", {"No", "Yes"});
    if (!alert) return;
    kd::Ref<BackController> self(this);
    alert->onComplete = [self](int buttonIndex) {
        if (BackController* controller = self.get()) controller->OnAlertCompleteHandler(buttonIndex);
    };
}

void BackController::OnAlertCompleteHandler(int buttonIndex) {
    if (buttonIndex == 1) scene().requestQuit();
}

void BackController::onApplicationPause(bool paused) {
    // A demo has nobody to pause for: it plays on until the player gives input.
    if (paused && _currentWindow == Window::GamePlay && !IsDemoPlaying(scene()))
        SendMessage(MessageID::Show_GamePuaseWindow);
}
