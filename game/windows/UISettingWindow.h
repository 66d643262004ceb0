// The settings window: the vibration toggle and the close button.
#pragma once

#include "engine/render/Label.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "game/core/MessageListener.h"

#include <vector>

/// Shows and hides on its messages; the toggle flips the stored vibration option.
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

    /// The toggle's tint when the option is off.
    static constexpr kd::Color OffColor{0.5f, 0.5f, 0.5f, 1.0f};

    /// Close button: back to the menu.
    void OnClickClose();
    /// Vibration toggle: stores the inverse of the option and recolours the toggle.
    void OnClickVibration();

protected:
    void AddMessageListener() override;
    void OnMessage(MessageID msgID, kd::Object* sender, const MessagePayload& data) override;

private:
    void Show();
    void Hide();
    void Recolour(bool on);
    void RequireReferences() const;
};
