/*
 * Fills one ranking row and drives two separate effects on it: scale tweens on its transform and a
 * routine that blinks its four labels. Set leaves the row at scale 0, so it stays invisible until
 * Show pops it in. The routine counts _blinkCount down, and BlinkBack refills it for a new run of
 * blinks.
 */
#include "game/windows/UIRank.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/tween/TweenEngine.h"
#include "game/core/RequireReferences.h"
#include "game/windows/WindowPattern.h"

#include <stdexcept>

void UIRank::start() {
    RequireReferences(*this,
                      {{"Back", Back}, {"Contry", Contry}, {"Name", Name}, {"Score", Score}, {"Rank", Rank}});
}

void UIRank::Reset() {
    // The tweens go first: a pop still running would scale the row up again after the reset.
    kd::TweenEngine::of(scene()).killAll(transform());
    transform().setLocalScale({0.0f, 0.0f, 1.0f});
}

void UIRank::Set(const std::optional<std::string>& rank, const std::optional<std::string>& contry,
                 const std::optional<std::string>& name, const std::optional<std::string>& score) {
    Contry->setText(contry.value_or(""));
    Name->setText(name.value_or(""));
    Score->setText(score.value_or(""));
    Rank->setText(rank.value_or(""));
    for (std::size_t i = 0; i < Medals.size(); ++i) {
        // Medals are matched by text: with three of them, rank "2" switches on Medals[1] alone,
        // while "12" or a missing rank switches on none.
        if (Medals[i]) Medals[i]->setActive(rank == std::to_string(i + 1));
    }
    transform().setLocalScale({0.0f, 0.0f, 1.0f});
    Back->gameObject().setActive(true);
}

void UIRank::Show(float dealy) {
    WindowPattern::PopIcon(scene(), transform(), true, dealy);
}

void UIRank::Hide() {
    WindowPattern::Shrink(scene(), transform(), true);
}

void UIRank::Blink(float delay) {
    // The call runs later, so the row is held by a Ref and checked before use.
    kd::Ref<UIRank> self(this);
    kd::TweenEngine::of(scene()).delayedCall(
        delay,
        [self] {
            if (UIRank* row = self.get()) row->BlinkBack();
        },
        this);
}

void UIRank::BlinkBack() {
    _blinkCount = 10;
    // A blink under way must end first, or two routines would count down the same _blinkCount. It
    // may have been stopped in its hidden half, so the labels are switched on again.
    stopAllRoutines();
    SetLabelsActive(true);
    startRoutine(BlinkRoutine());
}

void UIRank::StopBlink() {
    if (!_blink) return;
    stopAllRoutines();
    SetLabelsActive(true);
}

kd::Routine UIRank::BlinkRoutine() {
    while (true) {
        _blink = true;
        // From a count of 10 the loop takes ten real seconds and ends with the labels shown.
        co_await kd::waitRealSeconds(0.5);
        SetLabelsActive(false);
        co_await kd::waitRealSeconds(0.5);
        SetLabelsActive(true);
        --_blinkCount;
        if (_blinkCount <= 0) {
            _blink = false;
            co_return;
        }
    }
}

void UIRank::SetLabelsActive(bool on) {
    for (kd::Label* label : {Contry, Name, Score, Rank})
        label->gameObject().setActive(on);
}

bool UIRank::LabelsShown() const {
    for (kd::Label* label : {Contry, Name, Score, Rank}) {
        if (!label->gameObject().activeSelf()) return false;
    }
    return true;
}
