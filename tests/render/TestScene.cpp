#include "TestScene.h"

#include "engine/render/Camera.h"
#include "engine/render/Label.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace kd::test {

std::string testArt(const std::string& name) {
    return std::string(KD_SOURCE_DIR) + "/tests/render/data/" + name;
}

namespace {

SpriteRenderer& sprite(Scene& scene, const char* name, const std::string& art, Vec3 at, Vec2 size,
                       int order = 0) {
    GameObject& object = scene.createObject(name);
    object.transform().setPosition(at);
    auto& renderer = object.addComponent<SpriteRenderer>(art, size);
    renderer.sortingOrder = order;
    return renderer;
}

GameObject& uiObject(Scene& scene, const char* name, GameObject& parent, Vec2 anchor, Vec2 pivot, Vec2 size,
                     Vec2 position) {
    GameObject& object = scene.createObject(name, &parent);
    object.addComponent<RectTransform>(anchor, size, pivot).setAnchoredPosition(position);
    return object;
}

} // namespace

void buildRenderTestScene(Scene& scene) {
    GameObject& cameraObject = scene.createObject("Main Camera");
    auto& camera = cameraObject.addComponent<Camera>();
    camera.backgroundColor = Color::hex(kTestBackground);

    // Red at order 0; green (order 1, near) over blue (order 1, far) over red.
    sprite(scene, "Red", testArt("red_square.svg"), {-2.0f, 4.0f, 0.0f}, {1.0f, 1.0f}, 0);
    sprite(scene, "Green", testArt("green_square.svg"), {-1.5f, 4.0f, 0.0f}, {1.0f, 1.0f}, 1);
    sprite(scene, "Blue", testArt("blue_square.svg"), {-1.25f, 4.0f, 5.0f}, {1.0f, 1.0f}, 1);
    sprite(scene, "Flipped", testArt("red_blue_wide.svg"), {1.5f, 4.0f, 0.0f}, {2.0f, 1.0f}).flipX = true;
    sprite(scene, "Faded", testArt("white_square.svg"), {0.0f, 2.0f, 0.0f}, {1.0f, 1.0f})
        .setColor({1, 1, 1, 0.5f});
    sprite(scene, "Turned", testArt("red_top_blue_bottom.svg"), {2.0f, 2.0f, 0.0f}, {1.0f, 1.0f})
        .transform()
        .setLocalEulerZ(180.0f);
    // A real piece of the game's art, at its own size.
    sprite(scene, "Car", "sprites/world/player_car.svg", {-2.0f, 0.0f, 0.0f}, {});

    GameObject& distance = scene.createObject("Distance");
    distance.transform().setPosition({1.0f, -1.0f, 0.0f});
    auto& distanceLabel = distance.addComponent<Label>("88<size=2.4> m", 6.0f);
    distanceLabel.setColor(Color::hex(0xFFFF00));

    GameObject& canvasObject = scene.createObject("Canvas");
    canvasObject.addComponent<Canvas>();
    canvasObject.addComponent<CanvasScaler>();

    GameObject& hidden = scene.createObject("HiddenOverlay", &canvasObject);
    hidden.addComponent<Image>().setColor(Color::hex(0xFF0000));
    hidden.setActive(false);

    auto& fuel = uiObject(scene, "FuelBar", canvasObject, anchor::Top, anchor::Top, {200, 40}, {0, -100})
                     .addComponent<Image>();
    fuel.filled = true;
    fuel.setFillAmount(0.5f);

    auto& vbar =
        uiObject(scene, "VBar", canvasObject, anchor::TopLeft, anchor::TopLeft, {100, 100}, {20, -20})
            .addComponent<Image>(testArt("green_square.svg"));
    vbar.filled = true;
    vbar.fillMethod = FillMethod::Vertical;
    vbar.fillOrigin = FillOrigin::Bottom;
    vbar.setFillAmount(0.5f);

    auto& radial =
        uiObject(scene, "Radial", canvasObject, anchor::TopRight, anchor::TopRight, {100, 100}, {-20, -20})
            .addComponent<Image>(testArt("white_square.svg"));
    radial.filled = true;
    radial.fillMethod = FillMethod::Radial360;
    radial.fillOrigin = FillOrigin::Top;
    radial.setFillAmount(0.25f);

    GameObject& button =
        uiObject(scene, "PlayButton", canvasObject, anchor::Bottom, anchor::Bottom, {400, 128}, {0, 100});
    button.addComponent<Image>("sprites/ui/btn_base_pill_blue.svg");
    button.addComponent<Button>(kTestButton);
    GameObject& caption = scene.createObject("Caption", &button);
    caption.addComponent<Label>("PLAY", 64.0f);
}

} // namespace kd::test
