// Fitting the camera and the interface to the screen, through the runner's --screen option.
#include "startup/HeadlessGame.h"

#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "game/scene/SceneNames.h"

#include <gtest/gtest.h>

namespace {

using kd::test::HeadlessGame;
using kd::test::headlessOptions;

struct Case {
    int width, height;
    float orthographicSize;
    kd::Vec2 reference;  // the scaler's reference resolution once fitted
    kd::Vec2 canvasSize; // the layout area in reference pixels
};

// 9:16 as designed; a tall phone keeps the width and shows more road; a 3:4 tablet keeps the height and
// shows more width.
const Case Cases[] = {
    {720, 1280, 6.4f, {720.0f, 1280.0f}, {720.0f, 1280.0f}},
    {1080, 1920, 6.4f, {720.0f, 1280.0f}, {720.0f, 1280.0f}},
    {1080, 2340, 7.8f, {720.0f, 1560.0f}, {720.0f, 1560.0f}},
    {1536, 2048, 6.4f, {720.0f, 1280.0f}, {960.0f, 1280.0f}},
};

TEST(ScreenFittingTest, CameraAndCanvasesFitTheScreen) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto options = headlessOptions(120);
        options.screen = std::pair<int, int>{c.width, c.height};
        HeadlessGame game(options);
        const kd::Vec2 screen{static_cast<float>(c.width), static_cast<float>(c.height)};

        game.step(2); // the logo's canvas is fitted as it starts
        auto& logoCanvas = *game.scene().find(scene_names::LogoCanvas)->getComponent<kd::Canvas>();
        EXPECT_EQ(logoCanvas.gameObject().getComponent<kd::CanvasScaler>()->referenceResolution, c.reference);
        EXPECT_EQ(kd::canvasSize(logoCanvas, screen), c.canvasSize);

        game.step(118); // the camera rides on the play field, which is up from 1.5 s
        auto* camera = game.scene().find(scene_names::MainCamera)->getComponent<kd::Camera>();
        EXPECT_FLOAT_EQ(camera->orthographicSize, c.orthographicSize);
        EXPECT_FLOAT_EQ(camera->unitsPerPixel(screen.y) * screen.x,
                        std::max(7.2f, 12.8f * screen.x / screen.y))
            << "the visible width";
        auto& canvas = *game.scene().find(scene_names::Canvas)->getComponent<kd::Canvas>();
        const auto* scaler = canvas.gameObject().getComponent<kd::CanvasScaler>();
        EXPECT_EQ(scaler->referenceResolution, c.reference);
        EXPECT_FLOAT_EQ(scaler->matchWidthOrHeight, 1.0f);
        const kd::Vec2 size = kd::canvasSize(canvas, screen);
        EXPECT_NEAR(size.x, c.canvasSize.x, 0.01f);
        EXPECT_NEAR(size.y, c.canvasSize.y, 0.01f);
    }
}

} // namespace
