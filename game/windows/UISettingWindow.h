// The settings window: the vibration and reduced-motion toggles, the effects and music volumes, and the close
// button.
#pragma once

#include "engine/render/Label.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "game/core/MessageListener.h"

#include <memory>
#include <vector>

class MotionSettings;
class GameSoundSettings;

/// Shows and hides on its messages; the toggles flip their stored options, the volume buttons step their
/// stored volume by 10 and hand it to the audio system at once.
class UISettingWindow : public MessageListener {
public:
    /// Root of the window.
    kd::GameObject* Window = nullptr;
    /// Background.
    kd::Image* Back = nullptr;
    /// Heading.
    kd::Image* Title = nullptr;
    /// The close button, animated apart from the icons.
    kd::Transform* CloseButton = nullptr;
    /// The option buttons.
    std::vector<kd::Transform*> IconList;
    /// Image of the vibration toggle; white when on, grey when off.
    kd::Image* VibrationButtonImage = nullptr;
    /// Optional caption under "VIBRATION" that reads "ON" or "OFF" in the toggle's colour.
    kd::Label* VibrationStateText = nullptr;

    /// The stored reduced-motion option (shared with the camera and the turbo glow, which read it).
    std::shared_ptr<MotionSettings> Motion;
    /// Image of the reduced-motion toggle; white when on, grey when off.
    kd::Image* MotionButtonImage = nullptr;
    /// Optional caption of the reduced-motion toggle: "ON" or "OFF" in the toggle's colour.
    kd::Label* MotionStateText = nullptr;
    /// Filled bar of the effects volume (fill = volume / 100).
    kd::Image* EffectsBar = nullptr;
    /// Optional "80%" reading of the effects volume.
    kd::Label* EffectsValueText = nullptr;
    /// Filled bar of the music volume (fill = volume / 100).
    kd::Image* MusicBar = nullptr;
    /// Optional "60%" reading of the music volume.
    kd::Label* MusicValueText = nullptr;

    /// The toggles' tint when their option is off.
    static constexpr kd::Color OffColor{0.5f, 0.5f, 0.5f, 1.0f};
    /// What one press of a volume button changes, in percent.
    static constexpr int VolumeStep = 10;

    /// Close button: back to the menu.
    void OnClickClose();
    /// Vibration toggle: stores the inverse of the option and recolours the toggle.
    void OnClickVibration();
    /// Reduced-motion toggle: stores the inverse of the option and recolours the toggle.
    void OnClickMotion();
    /// Effects volume one step down (to the next lower multiple of 10; nothing at 0), stored and applied.
    void OnClickEffectsDown();
    /// Effects volume one step up (to the next higher multiple of 10; nothing at 100), stored and applied.
    void OnClickEffectsUp();
    /// Music volume one step down, as for the effects.
    void OnClickMusicDown();
    /// Music volume one step up, as for the effects.
    void OnClickMusicUp();

    /// The volume one step from `volume` in direction `direction` (-1 or +1): the next multiple of 10
    /// that way, kept within 0..100.
    static int SteppedVolume(int volume, int direction);

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    enum class Channel { Effects, Music };

    void Show();
    void Hide();
    void Recolour(bool on);
    void RecolourMotion(bool on);
    void ShowVolumes(const GameSoundSettings& sound);
    void StepVolume(Channel channel, int direction);
    /// The stored volumes, applied to the scene's audio system (a set-up error when it has none).
    GameSoundSettings Sound();
    /// Checks that the scene gave every reference.
    void start() override;
};
