/*
 * Holds the animations the windows share: icons pop and shrink by scale, images fade by alpha. A
 * new tween first kills those on the same target, so the latest request wins and an earlier one
 * cannot pull against it. The unscaled flag selects real time, which the pause window needs while
 * the clock stands still.
 */
#include "game/windows/WindowPattern.h"

#include "engine/tween/TweenEngine.h"
#include "engine/ui/Modal.h"

namespace WindowPattern {

void ShowWindow(kd::GameObject& window) {
    window.setActive(true);
    // The modal is optional; a window without one is just activated.
    if (auto* modal = window.getComponent<kd::Modal>()) modal->open();
}

void MarkClosing(kd::GameObject& window) {
    if (auto* modal = window.getComponent<kd::Modal>()) modal->close();
}

void PopIcon(kd::Scene& scene, kd::Transform& icon, bool unscaled, float delay) {
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene);
    tweens.killAll(icon);
    // The scale is set here at once, since a delayed icon would otherwise stand at its old size
    // until its turn.
    icon.setLocalScale({0.0f, 0.0f, 1.0f});
    tweens.scale(icon, 1.0f, IconSeconds).setEase(kd::Ease::OutBack).setDelay(delay).setUnscaled(unscaled);
}

void PopIcons(kd::Scene& scene, const std::vector<kd::Transform*>& icons, bool unscaled, float baseDelay) {
    for (kd::Transform* icon : icons) {
        // Each icon draws its own random delay on top of baseDelay, so the icons pop at scattered
        // times.
        const float delay = baseDelay + scene.random().range(IconDelayMin, IconDelayMax);
        PopIcon(scene, *icon, unscaled, delay);
    }
}

kd::Tween& Shrink(kd::Scene& scene, kd::Transform& target, bool unscaled, std::function<void()> done) {
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene);
    tweens.killAll(target);
    kd::Tween& tween = tweens.scale(target, 0.0f, IconSeconds).setUnscaled(unscaled);
    // The callback belongs to this tween, so a later pop or shrink of the same target drops it.
    if (done) tween.onComplete(std::move(done));
    return tween;
}

void ShrinkIcons(kd::Scene& scene, const std::vector<kd::Transform*>& icons, bool unscaled) {
    for (kd::Transform* icon : icons)
        Shrink(scene, *icon, unscaled);
}

kd::Tween& Fade(kd::Scene& scene, kd::Image& image, float alpha, float seconds, bool unscaled) {
    kd::TweenEngine& tweens = kd::TweenEngine::of(scene);
    tweens.killAll(image);
    return tweens.fadeAlpha(image, alpha, seconds).setUnscaled(unscaled);
}

void FadeOutAndClose(kd::Scene& scene, kd::Image& back, kd::GameObject& window, float seconds,
                     bool unscaled) {
    MarkClosing(window);
    // The fade outlasts this call, so the window is held by a Ref and checked at the end.
    kd::Ref<kd::GameObject> target(&window);
    // A show that starts meanwhile kills this fade, so its completion never switches a shown window off.
    Fade(scene, back, 0.0f, seconds, unscaled).onComplete([target] {
        if (kd::GameObject* w = target.get()) w->setActive(false);
    });
}

void SetAlpha(kd::Image& image, float alpha) {
    // This kills no tween, so a running fade may overwrite the value; UISettingWindow::Show starts
    // a new Fade afterwards, which ends the old one.
    image.setAlpha(alpha);
}

} // namespace WindowPattern
