/*
 * Turns two bus messages into the pause state of a run: the show message stops the scene clock and
 * brings the window in, the hide message sets the clock back to 1 and takes the window out. The
 * buttons do not call Show or Hide themselves; they send messages that come back through
 * OnMessage. The _show flag makes a repeated show or hide do nothing.
 */
#include "game/windows/UIGamePause.h"

#include "engine/scene/Scene.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"
#include "game/windows/WindowPattern.h"

#include <stdexcept>

void UIGamePause::AddMessageListener() {
    AddListener(MessageID::Show_GamePuaseWindow);
    AddListener(MessageID::Hide_GamePuaseWindow);
}

void UIGamePause::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Show_GamePuaseWindow:
        Show();
        break;
    case MessageID::Hide_GamePuaseWindow:
        Hide();
        break;
    default:
        break;
    }
}

void UIGamePause::start() {
    RequireReferences(*this, {{"Window", Window}, {"Back", Back}});
}

void UIGamePause::Show() {
    if (_show) return;
    _show = true;
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::GamePause);
    scene().clock().setTimeScale(0.0f);
    WindowPattern::ShowWindow(*Window);
    WindowPattern::Fade(scene(), *Back, 0.8f, 0.3f, true);
    WindowPattern::PopIcons(scene(), IconList, true);
}

void UIGamePause::Hide() {
    // A hide with no pause shown stops here, so it cannot touch the time scale or report a
    // continue.
    if (!_show) return;
    _show = false;
    scene().clock().setTimeScale(1.0f);
    // Window stays active until the 0.3 s fade has ended, although the clock already runs at 1 by
    // then.
    WindowPattern::FadeOutAndClose(scene(), *Back, *Window, 0.3f, true);
    WindowPattern::ShrinkIcons(scene(), IconList, true);
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play,
                                         GameAnalytics::Parameter::Play_Pause_Continue, "");
}

void UIGamePause::OnClickContinue() {
    SendMessage(MessageID::Hide_GamePuaseWindow);
}

void UIGamePause::OnClickMenu() {
    // The clock is set before the reset is sent, so the listeners of Event_GameReset find it
    // running.
    scene().clock().setTimeScale(1.0f);
    SendMessage(MessageID::Event_GameReset);
    SendMessage(MessageID::Hide_GamePuaseWindow);
    SendMessage(MessageID::Show_MenuWindow);
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Play, GameAnalytics::Parameter::Play_Pause_Menu,
                                         "");
}
