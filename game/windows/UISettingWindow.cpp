/*
 * Shows the stored options and volumes and writes back what the player changes. Show reads the
 * values before the window animates in, and the buttons store a new value and redraw from it, so
 * the window has no fields holding copies of them. The volume buttons share StepVolume, which gets
 * the new value from SteppedVolume. Opening and closing go through messages, and the close button
 * asks for the menu as well.
 */
#include "game/windows/UISettingWindow.h"

#include "engine/audio/AudioSystem.h"
#include "game/core/RequireReferences.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "game/run/GameSoundSettings.h"
#include "game/run/MotionSettings.h"
#include "game/windows/WindowPattern.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {
constexpr kd::Color OnCaption = kd::Color::hex(0x35C24B);
constexpr kd::Color OffCaption = kd::Color::hex(0xA6AEBD);

void ShowState(kd::Image& toggle, kd::Label* caption, bool on) {
    toggle.setColor(on ? kd::Color{} : UISettingWindow::OffColor);
    if (caption) {
        caption->setText(on ? "ON" : "OFF");
        caption->setColor(on ? OnCaption : OffCaption);
    }
}

void ShowVolume(kd::Image& bar, kd::Label* reading, int volume) {
    // The cast makes this a float division: 80 out of 100 fills 0.8 of the bar.
    bar.setFillAmount(static_cast<float>(volume) / GameSoundSettings::MaxVolume);
    if (reading) reading->setText(std::to_string(volume) + "%");
}
} // namespace

void UISettingWindow::AddMessageListener() {
    AddListener(MessageID::Show_SettingWindow);
    AddListener(MessageID::Hide_SettingWindow);
}

void UISettingWindow::OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) {
    MessageListener::OnMessage(msgID, sender, data);
    switch (msgID) {
    case MessageID::Show_SettingWindow:
        Show();
        break;
    case MessageID::Hide_SettingWindow:
        Hide();
        break;
    default:
        break;
    }
}

void UISettingWindow::start() {
    // The captions and readings are not listed, since ShowState and ShowVolume skip them when
    // null. What is listed gets used without a further check.
    RequireReferences(*this, {{"Window", Window},
                              {"Back", Back},
                              {"Title", Title},
                              {"CloseButton", CloseButton},
                              {"VibrationButtonImage", VibrationButtonImage},
                              {"Motion", Motion},
                              {"MotionButtonImage", MotionButtonImage},
                              {"EffectsBar", EffectsBar},
                              {"MusicBar", MusicBar}});
}

void UISettingWindow::Recolour(bool on) {
    ShowState(*VibrationButtonImage, VibrationStateText, on);
}

void UISettingWindow::RecolourMotion(bool on) {
    ShowState(*MotionButtonImage, MotionStateText, on);
}

void UISettingWindow::ShowVolumes(const GameSoundSettings& sound) {
    ShowVolume(*EffectsBar, EffectsValueText, sound.GetEffectsVolume());
    ShowVolume(*MusicBar, MusicValueText, sound.GetMusicVolume());
}

// Built anew on each call, so a show or a volume step works from the store of that moment.
GameSoundSettings UISettingWindow::Sound() {
    return GameSoundSettings(GameInfoManager::Instance->Store(), &kd::AudioSystem::of(scene()));
}

void UISettingWindow::Show() {
    GameAnalytics::Instance()->SendScreen(GameAnalytics::Screen::Setting);
    WindowPattern::ShowWindow(*Window);
    Recolour(GameInfoManager::Instance->GetOption_Vibration());
    RecolourMotion(Motion->GetReducedMotion());
    ShowVolumes(Sound());
    // Both images are set to alpha 0 first, so a show that interrupts a hide fades in from nothing
    // and not from a half-faded value.
    WindowPattern::SetAlpha(*Back, 0.0f);
    WindowPattern::SetAlpha(*Title, 0.0f);
    WindowPattern::Fade(scene(), *Back, 1.0f, 0.1f, false);
    WindowPattern::Fade(scene(), *Title, 1.0f, 0.2f, false);
    WindowPattern::PopIcons(scene(), IconList, false);
    WindowPattern::PopIcon(scene(), *CloseButton, false, 0.4f);
}

void UISettingWindow::Hide() {
    WindowPattern::Fade(scene(), *Back, 0.0f, 0.2f, false);
    WindowPattern::Fade(scene(), *Title, 0.0f, 0.1f, false);
    WindowPattern::ShrinkIcons(scene(), IconList, false);
    // The modal is marked as closing at once, while the window stays active until the close button
    // has shrunk.
    WindowPattern::MarkClosing(*Window);
    kd::Ref<kd::GameObject> window(Window);
    // The switch-off hangs on the close button's shrink. Show pops that same button, which kills
    // the shrink, so a window shown again meanwhile is not switched off.
    WindowPattern::Shrink(scene(), *CloseButton, false, [window] {
        if (kd::GameObject* w = window.get()) w->setActive(false);
    });
}

void UISettingWindow::OnClickClose() {
    SendMessage(MessageID::Hide_SettingWindow);
    SendMessage(MessageID::Show_MenuWindow);
}

void UISettingWindow::OnClickVibration() {
    // The new state is worked out once, so the stored option, the toggle's colour and the
    // analytics event agree.
    const bool on = !GameInfoManager::Instance->GetOption_Vibration();
    GameInfoManager::Instance->SetOption_Vibration(on);
    Recolour(on);
    GameAnalytics::Instance()->SendEvent(GameAnalytics::Name::Setting,
                                         on ? GameAnalytics::Parameter::Setting_Vibration_On
                                            : GameAnalytics::Parameter::Setting_Vibration_Off,
                                         "");
}

void UISettingWindow::OnClickMotion() {
    // The option is reduced motion, so a lit toggle means less movement.
    const bool on = !Motion->GetReducedMotion();
    Motion->SetReducedMotion(on);
    RecolourMotion(on);
}

int UISettingWindow::SteppedVolume(int volume, int direction) {
    if (direction != -1 && direction != 1)
        throw std::invalid_argument("a volume step goes -1 or +1, not " + std::to_string(direction));
    // A value outside the range counts as the nearest limit: -5 stepped up gives 10.
    const int clamped = std::clamp(volume, 0, GameSoundSettings::MaxVolume);
    // Off the grid (a volume stored by hand): the first step lands on the nearest multiple that way.
    const int below = clamped / VolumeStep * VolumeStep;
    // From 80, down gives 70 and up gives 90. From 84, below is 80, so down gives 80 and up gives
    // 90. The clamp that follows catches the ends, where 0 would step to -10 and 100 to 110.
    const int next = direction < 0 ? (below == clamped ? clamped - VolumeStep : below) : below + VolumeStep;
    return std::clamp(next, 0, GameSoundSettings::MaxVolume);
}

void UISettingWindow::StepVolume(Channel channel, int direction) {
    GameSoundSettings sound = Sound();
    const int now = channel == Channel::Effects ? sound.GetEffectsVolume() : sound.GetMusicVolume();
    const int next = SteppedVolume(now, direction);
    // At a limit the step gives the same volume back, and nothing is written.
    if (next != now) {
        if (channel == Channel::Effects)
            sound.SetEffectsVolume(next);
        else
            sound.SetMusicVolume(next);
    }
    // Both volumes are read back from the object that took the change, so the bars show what it
    // holds.
    ShowVolumes(sound);
}

void UISettingWindow::OnClickEffectsDown() {
    StepVolume(Channel::Effects, -1);
}
void UISettingWindow::OnClickEffectsUp() {
    StepVolume(Channel::Effects, 1);
}
void UISettingWindow::OnClickMusicDown() {
    StepVolume(Channel::Music, -1);
}
void UISettingWindow::OnClickMusicUp() {
    StepVolume(Channel::Music, 1);
}
