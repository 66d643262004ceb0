#include "game/windows/UISettingWindow.h"

#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "game/windows/WindowPattern.h"

#include <stdexcept>

namespace {
constexpr kd::Color OnCaption = kd::Color::hex(0x35C24B);
constexpr kd::Color OffCaption = kd::Color::hex(0xA6AEBD);
} // namespace

void UISettingWindow::AddMessageListener() {
    AddListener(MessageID::Show_SettingWindow);
    AddListener(MessageID::Hide_SettingWindow);
}

void UISettingWindow::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Show_SettingWindow: Show(); break;
    case MessageID::Hide_SettingWindow: Hide(); break;
    default: break;
    }
}

void UISettingWindow::RequireReferences() const {
    if (!Window || !Back || !Title || !CloseButton || !VibrationButtonImage)
        throw std::logic_error("UISettingWindow: Window, Back, Title, CloseButton and VibrationButtonImage must be set");
}

void UISettingWindow::Recolour(bool on) {
    VibrationButtonImage->setColor(on ? kd::Color{} : OffColor);
    if (VibrationStateText) {
        VibrationStateText->setText(on ? "ON" : "OFF");
        VibrationStateText->setColor(on ? OnCaption : OffCaption);
    }
}

void UISettingWindow::Show() {
    RequireReferences();
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Setting);
    Window->setActive(true);
    Recolour(GameInfoManager::Instance->GetOption_Vibration());
    WindowPattern::SetAlpha(*Back, 0.0f);
    WindowPattern::SetAlpha(*Title, 0.0f);
    WindowPattern::Fade(scene(), *Back, 1.0f, 0.1f, false);
    WindowPattern::Fade(scene(), *Title, 1.0f, 0.2f, false);
    WindowPattern::PopIcons(scene(), IconList, false);
    WindowPattern::PopIcon(scene(), *CloseButton, false, 0.4f);
}

void UISettingWindow::Hide() {
    RequireReferences();
    WindowPattern::Fade(scene(), *Back, 0.0f, 0.2f, false);
    WindowPattern::Fade(scene(), *Title, 0.0f, 0.1f, false);
    WindowPattern::ShrinkIcons(scene(), IconList, false);
    kd::Ref<kd::GameObject> window(Window);
    WindowPattern::Shrink(scene(), *CloseButton, false, [window] {
        if (kd::GameObject* w = window.get()) w->setActive(false);
    });
}

void UISettingWindow::OnClickClose() {
    SendMessage(MessageID::Hide_SettingWindow);
    SendMessage(MessageID::Show_MenuWindow);
}

void UISettingWindow::OnClickVibration() {
    const bool on = !GameInfoManager::Instance->GetOption_Vibration();
    GameInfoManager::Instance->SetOption_Vibration(on);
    Recolour(on);
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Setting,
                                         on ? GameAnalytics::Parameter::Setting_Vibration_On
                                            : GameAnalytics::Parameter::Setting_Vibration_Off,
                                         "");
}
