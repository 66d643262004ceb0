/*
 * Runs the title menu from two messages, one that opens it and one that closes it. Each button
 * sends the hide message before the one that opens what comes next, so the menu is asked to close
 * first. The class keeps no flag for being shown; MenuIsOpen works it out from the window's active
 * state and its modal.
 */
#include "game/windows/UIMenuWindow.h"

#include "engine/scene/Scene.h"
#include "engine/ui/Modal.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"
#include "game/run/DemoState.h"
#include "game/run/GameInfoManager.h"
#include "game/windows/WindowPattern.h"

#include <stdexcept>

void UIMenuWindow::AddMessageListener() {
    AddListener(MessageID::Show_MenuWindow);
    AddListener(MessageID::Hide_MenuWindow);
}

void UIMenuWindow::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Show_MenuWindow:
        Show();
        break;
    case MessageID::Hide_MenuWindow:
        Hide();
        break;
    default:
        break;
    }
}

void UIMenuWindow::start() {
    RequireReferences(*this, {{"Window", Window}, {"Back", Back}, {"Title", Title}});
}

// The menu animates on scaled time: the game runs at time scale 1 behind it.
void UIMenuWindow::Show() {
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Menu);
    WindowPattern::ShowWindow(*Window);
    // Alpha 0 gives the fade its starting point; a title left half visible by an interrupted hide
    // would otherwise start from there.
    kd::Color white = kd::Color::hex(0xFFFFFF, 0.0f);
    Title->setColor(white);
    WindowPattern::Fade(scene(), *Title, 1.0f, 0.5f, false);
    WindowPattern::Fade(scene(), *Back, 0.5f, 0.3f, false);
    WindowPattern::PopIcons(scene(), IconList, false);
    // The menu back from the attract mode's demo signs nobody in: it did so when it first came up.
    if (!IsDemoPlaying(scene())) SendMessage(MessageID::Request_Net_Login);
}

void UIMenuWindow::Hide() {
    WindowPattern::Fade(scene(), *Title, 0.0f, 0.3f, false);
    // The end of this fade switches Window off, so the title's fade above is given the same 0.3 s.
    WindowPattern::FadeOutAndClose(scene(), *Back, *Window, 0.3f, false);
    WindowPattern::ShrinkIcons(scene(), IconList, false);
}

void UIMenuWindow::OnClickStart() {
    SendMessage(MessageID::Hide_MenuWindow);
    if (!GameInfoManager::Instance->GetTutorialPlay()) {
        // The flag is stored before the tutorial is asked for, so the next press of start takes
        // the other branch.
        GameInfoManager::Instance->SetTutorialPlay();
        SendMessage(MessageID::Show_GameTutorial);
    } else {
        SendMessage(MessageID::Call_GameStart);
    }
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Menu, GameAnalytics::Parameter::Menu_GameStart,
                                         "");
}

void UIMenuWindow::OnClickSetting() {
    SendMessage(MessageID::Hide_MenuWindow);
    SendMessage(MessageID::Show_SettingWindow);
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Menu, GameAnalytics::Parameter::Menu_Setting,
                                         "");
}

void UIMenuWindow::OnClickLeaderboard() {
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Menu,
                                         GameAnalytics::Parameter::Menu_Leaderboard, "");
    SendMessage(MessageID::Hide_MenuWindow);
    SendMessage(MessageID::Show_GameOverWindow, false);
    SendMessage(MessageID::Event_Result_Score, 0);
}

bool MenuIsOpen(const kd::Scene& scene) {
    for (const UIMenuWindow* menu : scene.findComponents<UIMenuWindow>()) {
        const kd::GameObject* window = menu->Window;
        // An unset Window, or one under a switched-off parent, counts as not open.
        if (!window || !window->activeInHierarchy()) continue;
        const auto* modal = window->getComponent<kd::Modal>();
        // A window that is fading out is still active, so the modal's closing mark is what tells
        // it apart from an open one. Without a modal it counts as open until it is switched off.
        if (!modal || !modal->closing()) return true;
    }
    return false;
}
