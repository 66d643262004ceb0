/*
 * Assembles the start-up logo on a canvas of its own: a hidden full-screen backdrop, a full-screen
 * logo image, and a badge carrying the title. Both images and the title start at alpha 0, so none
 * of them shows at first. UILogo gets pointers to the backdrop and the two images. The title is
 * not handed to UILogo; it takes its alpha from the badge through AlphaFollower.
 */
#include "game/scene/LogoBuilder.h"

#include "engine/render/Label.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Modal.h"
#include "engine/ui/RectTransform.h"
#include "game/scene/AlphaFollower.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/SceneNames.h"
#include "game/windows/UILogo.h"
#include "game/windows/UIResolutionCanvas.h"

namespace {

// Over the windows and the HUD while it plays.
constexpr int LogoSortingOrder = 100;
constexpr unsigned Ink = 0x1E1B3A;

kd::GameObject& fullScreen(kd::Scene& scene, const char* name, kd::GameObject& parent) {
    kd::GameObject& object = scene.createObject(name, &parent);
    object.addComponent<kd::RectTransform>().stretch();
    return object;
}

} // namespace

void BuildLogo(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    kd::GameObject& root = scene.createObject(scene_names::LogoCanvas);
    root.addComponent<kd::Canvas>().sortingOrder = LogoSortingOrder;
    auto& scaler = root.addComponent<kd::CanvasScaler>();
    scaler.referenceResolution = {720.0f, 1280.0f};
    scaler.matchWidthOrHeight = 1.0f;
    root.addComponent<UIResolutionCanvas>();
    // Nothing under the logo takes a press or a key until it hands over to the menu.
    root.addComponent<kd::Modal>();

    // The backdrop hides the play field while the logo plays.
    kd::GameObject& back = fullScreen(scene, "Back", root);
    back.addComponent<kd::Image>("", kd::Color::hex(Ink));
    back.setActive(false);

    kd::GameObject& logoBackObject = fullScreen(scene, "LogoBack", root);
    auto& logoBack =
        logoBackObject.addComponent<kd::Image>("sprites/ui/logo_back.svg", kd::Color::hex(0xFFFFFF, 0.0f));
    logoBack.raycastTarget = false;

    // Badge centred at (360, 560) of the 720x1280 layout, the title on its banner at (360, 714).
    kd::GameObject& logoObject = scene.createObject("Logo", &root);
    logoObject.addComponent<kd::RectTransform>(kd::anchor::Center, kd::Vec2{640.0f, 500.0f});
    // The layout's middle is at y 640, so the badge sits 640 - 560 = 80 up.
    logoObject.transform().setLocalPosition({0.0f, 80.0f, 0.0f});
    auto& logo =
        logoObject.addComponent<kd::Image>("sprites/ui/logo_badge.svg", kd::Color::hex(0xFFFFFF, 0.0f));
    logo.raycastTarget = false;

    kd::GameObject& title = scene.createObject("Title", &logoObject);
    title.addComponent<kd::RectTransform>(kd::anchor::Center, kd::Vec2{430.0f, 90.0f});
    // Measured from the badge's centre, not the canvas's: 560 - 714 = -154.
    title.transform().setLocalPosition({0.0f, -154.0f, 0.0f});
    auto& label = title.addComponent<kd::Label>("KESTRIN DASH", 70.0f);
    // An outline of 6 units as a fraction of the text size 70, about 0.086.
    label.setFontMaterial({"LogoTitle", kd::Color::hex(0xFFE14D), kd::Color::hex(Ink), 6.0f / 70.0f});
    label.setAlpha(0.0f);
    // Without this the title would stay at the alpha 0 set above while the badge fades in.
    title.addComponent<AlphaFollower>().Source = &logo;

    // The objects handed over are all below `root`, so destroying the canvas removes them together
    // with UILogo.
    auto& uiLogo = root.addComponent<UILogo>();
    uiLogo.Back = &back;
    uiLogo.LogoBack = &logoBack;
    uiLogo.Logo = &logo;
    context.publish(scene_names::LogoCanvas, root);
}
