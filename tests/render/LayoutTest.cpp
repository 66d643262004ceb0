// Screen/world conversion of the camera, the canvas scaler and interface placement on phone screens.
#include "engine/render/Camera.h"
#include "engine/render/RichText.h"
#include "engine/render/Screen.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiLayout.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

struct ConversionCase {
    Vec2 screenSize;
    float orthographicSize;
    Vec2 eye;
    Vec2 screen;
    Vec2 world;
};

TEST(CameraConversion, ScreenToWorldAndBack) {
    const ConversionCase cases[] = {
        {{720, 1280}, 6.4f, {0, 0}, {360, 640}, {0, 0}},
        {{720, 1280}, 6.4f, {0, 0}, {0, 0}, {-3.6f, 6.4f}},
        {{720, 1280}, 6.4f, {0, 0}, {720, 1280}, {3.6f, -6.4f}},
        {{720, 1280}, 6.4f, {1, 5}, {360, 640}, {1, 5}},
        {{1080, 1920}, 6.4f, {0, 0}, {0, 0}, {-3.6f, 6.4f}},
        {{1080, 2340}, 7.8f, {0, 0}, {0, 0}, {-3.6f, 7.8f}},
        {{1536, 2048}, 6.4f, {0, 0}, {0, 1024}, {-4.8f, 0}},
        {{1536, 2048}, 6.4f, {0, 2}, {1536, 0}, {4.8f, 8.4f}},
    };
    for (const auto& c : cases) {
        Scene scene;
        GameObject& o = scene.createObject("Camera");
        o.transform().setPosition({c.eye.x, c.eye.y, -10});
        auto& camera = o.addComponent<Camera>();
        camera.orthographicSize = c.orthographicSize;
        const Vec3 w = camera.screenToWorld(c.screen, c.screenSize);
        EXPECT_NEAR(w.x, c.world.x, 1e-4f) << c.screenSize.x << "x" << c.screenSize.y;
        EXPECT_NEAR(w.y, c.world.y, 1e-4f) << c.screenSize.x << "x" << c.screenSize.y;
        const Vec2 back = camera.worldToScreen({c.world.x, c.world.y, 0}, c.screenSize);
        EXPECT_NEAR(back.x, c.screen.x, 1e-2f);
        EXPECT_NEAR(back.y, c.screen.y, 1e-2f);
    }
}

TEST(CameraConversion, UsesTheScenesScreenAndTheFirstActiveCamera) {
    Scene scene;
    scene.addSystem(std::make_unique<Screen>(1080, 1920));
    GameObject& off = scene.createObject("Off");
    off.addComponent<Camera>();
    off.setActive(false);
    GameObject& on = scene.createObject("On");
    on.addComponent<Camera>();
    on.transform().setPosition({2, 0, 0});
    ASSERT_EQ(Camera::main(scene), on.getComponent<Camera>());
    const Vec3 w = Camera::main(scene)->screenToWorld({540, 960});
    EXPECT_NEAR(w.x, 2.0f, 1e-5f);
    EXPECT_THROW(Screen(0, 10), std::invalid_argument);
}

// The canvas on phone screens, with the reference resolution the screen-fitting code sets.
struct ScalerCase {
    Vec2 screen;
    Vec2 reference;
    float scale;
    Vec2 canvas;
};

TEST(CanvasScaling, PhoneScreens) {
    const ScalerCase cases[] = {
        {{720, 1280}, {720, 1280}, 1.0f, {720, 1280}},
        {{1080, 1920}, {720, 1280}, 1.5f, {720, 1280}},
        {{1080, 2340}, {720, 1560}, 1.5f, {720, 1560}},
        {{1080, 2340}, {720, 1280}, 2340.0f / 1280.0f, {1080 * 1280.0f / 2340.0f, 1280}},
        {{1536, 2048}, {720, 1280}, 1.6f, {960, 1280}},
    };
    for (const auto& c : cases) {
        Scene scene;
        GameObject& o = scene.createObject("Canvas");
        auto& canvas = o.addComponent<Canvas>();
        o.addComponent<CanvasScaler>().referenceResolution = c.reference;
        EXPECT_NEAR(canvasScale(canvas, c.screen), c.scale, 1e-5f) << c.screen.x << "x" << c.screen.y;
        const Vec2 size = canvasSize(canvas, c.screen);
        EXPECT_NEAR(size.x, c.canvas.x, 1e-2f);
        EXPECT_NEAR(size.y, c.canvas.y, 1e-2f);
    }
}

TEST(CanvasScaling, MatchWidthBlendsLogarithmically) {
    CanvasScaler scaler;
    scaler.matchWidthOrHeight = 0.0f;
    EXPECT_NEAR(scaler.scaleFactor({1536, 2048}), 1536.0f / 720.0f, 1e-5f);
    scaler.matchWidthOrHeight = 0.5f;
    EXPECT_NEAR(scaler.scaleFactor({1536, 2048}), std::sqrt(1536.0f / 720.0f * 1.6f), 1e-5f);
}

// Top- and bottom-anchored boxes stay at the screen's edges on every phone shape.
TEST(UiPlacement, EdgeAnchoredBoxesOnPhoneScreens) {
    const struct {
        Vec2 screen;
        Vec2 reference;
    } screens[] = {{{720, 1280}, {720, 1280}},
                   {{1080, 1920}, {720, 1280}},
                   {{1080, 2340}, {720, 1560}},
                   {{1536, 2048}, {720, 1280}}};
    for (const auto& s : screens) {
        Scene scene;
        GameObject& root = scene.createObject("Canvas");
        root.addComponent<Canvas>();
        root.addComponent<CanvasScaler>().referenceResolution = s.reference;
        const float k = canvasScale(*root.getComponent<Canvas>(), s.screen);

        GameObject& top = scene.createObject("Top", &root);
        top.addComponent<RectTransform>(anchor::Top, Vec2{200, 80}, anchor::Top)
            .setAnchoredPosition({0, -20});
        const Rect t = uiPlacement(top, s.screen)->screenBounds();
        EXPECT_NEAR(t.y, 20 * k, 1e-3f);
        EXPECT_NEAR(t.h, 80 * k, 1e-3f);
        EXPECT_NEAR(t.centre().x, s.screen.x / 2, 1e-3f);

        GameObject& bottom = scene.createObject("Bottom", &root);
        bottom.addComponent<RectTransform>(anchor::BottomLeft, Vec2{100, 100}, anchor::BottomLeft)
            .setAnchoredPosition({10, 10});
        const Rect b = uiPlacement(bottom, s.screen)->screenBounds();
        EXPECT_NEAR(b.x, 10 * k, 1e-3f);
        EXPECT_NEAR(b.y + b.h, s.screen.y - 10 * k, 1e-2f);

        // A stretched bar across the top keeps its margins.
        GameObject& bar = scene.createObject("Bar", &root);
        auto& rt = bar.addComponent<RectTransform>();
        rt.anchorMin = {0, 1};
        rt.anchorMax = {1, 1};
        rt.pivot = {0.5f, 1};
        rt.sizeDelta = {-40, 60};
        const Rect r = uiPlacement(bar, s.screen)->screenBounds();
        EXPECT_NEAR(r.x, 20 * k, 1e-3f);
        EXPECT_NEAR(r.w, s.screen.x - 40 * k, 1e-2f);
        EXPECT_NEAR(r.y, 0.0f, 1e-3f);
    }
}

TEST(UiPlacement, ChildrenFollowParentScaleAndNoCanvasMeansNone) {
    Scene scene;
    GameObject& root = scene.createObject("Canvas");
    root.addComponent<Canvas>();
    GameObject& window = scene.createObject("Window", &root);
    window.addComponent<RectTransform>(anchor::Center, Vec2{400, 400});
    window.transform().setLocalScale({0.5f, 0.5f, 1});
    GameObject& icon = scene.createObject("Icon", &window);
    icon.addComponent<RectTransform>(anchor::TopRight, Vec2{100, 100}, anchor::TopRight);
    const Rect r = uiPlacement(icon, {720, 1280})->screenBounds();
    EXPECT_NEAR(r.x, 360 + 100 - 50, 1e-3f);
    EXPECT_NEAR(r.y, 640 - 100, 1e-3f);
    EXPECT_NEAR(r.w, 50, 1e-3f);
    GameObject& world = scene.createObject("World");
    EXPECT_FALSE(uiPlacement(world, {720, 1280}).has_value());
}

TEST(RichText, SizeTags) {
    using Lines = std::vector<TextLine>;
    const struct {
        const char* text;
        Lines expected;
    } cases[] = {
        {"123", {{{"123", 60}}}},
        {"42<size=2.4> m", {{{"42", 60}, {" m", 2.4f}}}},
        {"a<size=50%>b</size>c", {{{"a", 60}, {"b", 30}, {"c", 60}}}},
        {"<size=10>x<size=20>y</size>z</size>w", {{{"x", 10}, {"y", 20}, {"z", 10}, {"w", 60}}}},
        {"a\nb<size=30>c", {{{"a", 60}}, {{"b", 60}, {"c", 30}}}},
        {"<b>x</b>", {{{"<b>x</b>", 60}}}},
        {"<size=abc>x", {{{"<size=abc>x", 60}}}},
        {"<size=-3>x", {{{"<size=-3>x", 60}}}},
        {"a < b", {{{"a < b", 60}}}},
        {"</size>x", {{{"x", 60}}}},
        {"", {{}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRichText(c.text, 60), c.expected) << c.text;
}

} // namespace
} // namespace kd
