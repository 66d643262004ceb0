// One leaderboard row of the game-over window: rank, country, name and score, with its pop-in and blinking.
#pragma once

#include "engine/render/Label.h"
#include "engine/scene/Component.h"
#include "engine/ui/Image.h"

#include <optional>
#include <string>
#include <vector>

/// A plain scene component (not on the bus); all its tweens and waits run on real time.
class UIRank : public kd::Component {
public:
    /// The row's background, switched on when the row is filled.
    kd::Image* Back = nullptr;
    kd::Label* Contry = nullptr;
    kd::Label* Name = nullptr;
    kd::Label* Score = nullptr;
    kd::Label* Rank = nullptr;
    /// Optional medal images for ranks "1", "2" and "3", shown over the rank circle.
    std::vector<kd::GameObject*> Medals;

    /// Sets the row's scale to 0 at once.
    void Reset();
    /// Fills the four labels (a missing text shows as empty), sets the scale to 0, switches Back on.
    void Set(const std::optional<std::string>& rank, const std::optional<std::string>& contry,
             const std::optional<std::string>& name, const std::optional<std::string>& score);
    /// Pops the row from scale 0 to 1 (out-back, 0.3 s) after `dealy` seconds.
    void Show(float dealy);
    /// Shrinks the row to scale 0 over 0.3 s.
    void Hide();
    /// Calls BlinkBack after `delay` seconds.
    void Blink(float delay);
    /// Restarts the blinking: ten cycles of 0.5 s shown, 0.5 s hidden.
    void BlinkBack();
    /// Stops a started blinking with the labels shown.
    void StopBlink();

    /// Blink cycles left.
    int BlinkCount() const { return _blinkCount; }
    /// True once a blink routine has started.
    bool Blinking() const { return _blink; }
    /// True when the four labels are switched on.
    bool LabelsShown() const;

private:
    kd::Routine BlinkRoutine();
    void SetLabelsActive(bool on);
    /// Checks that the scene gave every reference.
    void start() override;

    int _blinkCount = 10;
    bool _blink = false;
};
