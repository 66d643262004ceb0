/*
 * Runs the offer to continue as a timed choice. The show message opens the window and starts a
 * coroutine that puts out one battery per second; a continue press, a give-up press or the last
 * battery going out each sends the hide message, and its handler closes the window. The flag
 * _click is shared by all three paths and lets only the first choice count.
 */
#include "game/windows/UIGameContinue.h"

#include "engine/scene/Scene.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"
#include "game/windows/WindowPattern.h"

#include <stdexcept>

void UIGameContinue::AddMessageListener() {
    AddListener(MessageID::Call_GameStart);
    AddListener(MessageID::Show_GameConitnueWindow);
    AddListener(MessageID::Hide_GameConitnueWindow);
}

// Both window messages must carry a bool: for showing, whether this is the first offer; for
// hiding, whether the run goes on.
void UIGameContinue::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Show_GameConitnueWindow:
        Show(PayloadAs<bool>(data));
        break;
    case MessageID::Hide_GameConitnueWindow:
        Hide(PayloadAs<bool>(data));
        break;
    default:
        break;
    }
}

void UIGameContinue::start() {
    RequireReferences(*this, {{"Window", Window},
                              {"Back", Back},
                              {"FreeButton", FreeButton},
                              {"RewardButton", RewardButton},
                              {"Battery", Battery}});
}

// Everything here runs on real time: the game is frozen while the window is shown.
void UIGameContinue::Show(bool first) {
    _click = false;
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::GameContinue);
    _batteryIndex = 0;
    WindowPattern::ShowWindow(*Window);
    WindowPattern::Fade(scene(), *Back, 0.8f, 0.3f, true);
    // An earlier countdown has switched icons off, so all of them are lit again.
    for (kd::GameObject* battery : Battery)
        battery->setActive(true);
    WindowPattern::PopIcons(scene(), IconList, true);
    // Kept for later, because the analytics events for continuing and giving up differ between the
    // first and second offer.
    _freeContinue = first;
    FreeButton->setActive(first);
    RewardButton->setActive(!first);
    // A countdown still running from an earlier show has to stop first; otherwise two routines
    // would both advance _batteryIndex.
    if (_countdown) stopRoutine(_countdown);
    _countdown = startRoutine(Countdown());
}

// With three batteries, icons 0, 1 and 2 go out after 1, 2 and 3 seconds, then the index reaches 3
// and the loop ends. The list needs at least one entry, since it is indexed before the count is
// compared.
kd::Routine UIGameContinue::Countdown() {
    const int count = static_cast<int>(Battery.size());
    while (true) {
        co_await kd::waitRealSeconds(1.0);
        Battery[static_cast<std::size_t>(_batteryIndex)]->setActive(false);
        ++_batteryIndex;
        if (_batteryIndex >= count) break;
    }
    // Cleared before GoGameOver, so that Hide, reached through the message sent there, finds no
    // routine to stop.
    _countdown = {};
    if (!_click) {
        GoGameOver();
        _click = true;
    }
}

void UIGameContinue::Hide(bool continues) {
    if (_countdown) {
        stopRoutine(_countdown);
        _countdown = {};
    }
    // The buttons stay on screen while they shrink: a choice made now (after the back key) must not count.
    _click = true;
    WindowPattern::FadeOutAndClose(scene(), *Back, *Window, 0.3f, true);
    WindowPattern::ShrinkIcons(scene(), IconList, true);
    if (!continues) {
        // The true payload opens the game-over window in its end-of-run form.
        SendMessage(MessageID::Show_GameOverWindow, true);
        GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                             _freeContinue
                                                 ? GameAnalytics::Parameter::Play_Continue1ToGameOver
                                                 : GameAnalytics::Parameter::Play_Continue2ToGameOver,
                                             "");
    }
}

void UIGameContinue::OnClickContinue() {
    if (_click) return;
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                         _freeContinue ? GameAnalytics::Parameter::Play_Continue1
                                                       : GameAnalytics::Parameter::Play_Continue2,
                                         "");
    scene().clock().setTimeScale(1.0f);
    SendMessage(MessageID::Hide_GameConitnueWindow, true);
    SendMessage(MessageID::Call_GameContinue);
    _click = true;
}

void UIGameContinue::OnClickGameOver() {
    if (_click) return;
    GoGameOver();
    _click = true;
}

void UIGameContinue::GoGameOver() {
    SendMessage(MessageID::Hide_GameConitnueWindow, false);
}
