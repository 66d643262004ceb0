// Sprites that cannot show are left out: wholly off the screen (however they are turned) or fully
// transparent, they are neither rasterised nor drawn, while one whose turned shape reaches into the screen
// still is.
#include "TestScene.h"

#include "engine/render/Camera.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/SpriteRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kd {
namespace {

TEST(SpriteCulling, OnlySpritesThatCanShowAreRasterisedAndDrawn) {
    Scene scene;
    // Orthographic size 6.4 on a 720x1280 screen: 100 pixels a unit, the screen spans x -3.6..3.6.
    scene.createObject("Camera").addComponent<Camera>().backgroundColor = Color::hex(0x000000);
    auto sprite = [&](const char* name, const char* art, Vec2 size, Vec3 at) -> SpriteRenderer& {
        GameObject& o = scene.createObject(name);
        o.transform().setPosition(at);
        return o.addComponent<SpriteRenderer>(test::testArt(art), size);
    };
    sprite("OnScreen", "red_square.svg", {1, 1}, {0, 0, 0});
    sprite("FarAbove", "red_blue_wide.svg", {1, 1}, {0, 20, 0});
    sprite("Transparent", "red_blue_wide.svg", {2, 2}, {0, 3, 0}).setColor(Color{1, 1, 1, 0});
    // 0.2 wide and 2 tall, turned a quarter: its centre lies 0.8 beyond the right edge, its end 0.2 inside.
    SpriteRenderer& edge = sprite("TurnedAtEdge", "red_square.svg", {0.2f, 2.0f}, {4.4f, -3.0f, 0});
    edge.transform().setLocalEulerZ(90.0f);

    OffscreenRenderer out(720, 1280);
    std::vector<DrawCall> calls;
    out.renderer().recordDrawCalls(&calls);
    out.render(scene);
    out.renderer().recordDrawCalls(nullptr);

    EXPECT_EQ(calls.size(), 2u); // OnScreen and TurnedAtEdge
    // Only red_square.svg was rasterised, once at each of its two drawn sizes.
    EXPECT_EQ(out.renderer().textures().size(), 2u);
    EXPECT_EQ(out.pixel(360, 640).r, 255); // OnScreen
    EXPECT_EQ(out.pixel(715, 940).r, 255); // the turned sprite's end, inside the right edge
    EXPECT_EQ(out.pixel(360, 340).r, 0);   // nothing where the transparent sprite is
    EXPECT_EQ(out.pixel(360, 340).a, 255);
}

} // namespace
} // namespace kd
