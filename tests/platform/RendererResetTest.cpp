// The window's renderer made again after the GPU lost what it held (SDL's render-device reset, which the page
// sends when its WebGL context comes back): every texture of art and text is dropped, the next frame is drawn
// in full with textures made again, and it shows exactly what the window showed before.
#include "render/TestScene.h"

#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class ResetWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void SetUp() override {
        window = std::make_unique<kd::Window>("reset", std::pair<int, int>{360, 640});
        kd::test::buildRenderTestScene(scene);
        std::vector<kd::InputEvent> opening;
        window->pumpEvents(opening); // whatever the window said about itself on opening
    }
    // The pixels of the scene as the window's renderer draws it now.
    std::vector<Uint32> pixels() {
        const auto [w, h] = window->screenSize();
        window->renderer().render(scene, {static_cast<float>(w), static_cast<float>(h)});
        // Read at the renderer's output size, which holds the game's frame (and any letterbox).
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(window->sdlRenderer(), &ow, &oh);
        std::vector<Uint32> out(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh));
        EXPECT_EQ(
            SDL_RenderReadPixels(window->sdlRenderer(), nullptr, SDL_PIXELFORMAT_RGBA32, out.data(), ow * 4),
            0)
            << SDL_GetError();
        return out;
    }
    void pushReset() {
        SDL_Event e{};
        e.type = SDL_RENDER_DEVICE_RESET;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    kd::Scene scene;
    std::unique_ptr<kd::Window> window;
};

TEST_F(ResetWindow, ADeviceResetMakesTheRendererAgainAndDrawsTheSameFrame) {
    window->drawOnlyWhenChanged(true);
    ASSERT_TRUE(window->draw(scene));
    EXPECT_FALSE(window->draw(scene)) << "an unchanged frame is left out";
    const std::vector<Uint32> before = pixels();
    kd::Renderer& renderer = window->renderer();
    ASSERT_GT(renderer.textures().size(), 0u);
    ASSERT_GT(renderer.text().texturesHeld(), 0u);
    const std::size_t rasters = renderer.textures().rasterisations();
    const std::uint64_t texts = renderer.text().texturesMade();

    pushReset();
    std::vector<kd::InputEvent> events;
    EXPECT_TRUE(window->pumpEvents(events));
    EXPECT_TRUE(events.empty()) << "the game is told nothing";
    EXPECT_EQ(window->rendererResets(), 1);
    EXPECT_EQ(renderer.textures().size(), 0u) << "the old renderer's textures are dropped";
    EXPECT_EQ(renderer.text().texturesHeld(), 0u);

    // The same scene: drawn again in full (nothing on screen is known), its textures made again.
    EXPECT_TRUE(window->draw(scene));
    EXPECT_GT(renderer.textures().rasterisations(), rasters);
    EXPECT_GT(renderer.text().texturesMade(), texts);
    EXPECT_EQ(pixels(), before);
    EXPECT_FALSE(window->draw(scene)) << "after that, unchanged frames are left out again";
}

TEST_F(ResetWindow, EveryResetStartsAfreshAndKeepsAFixedScreenSize) {
    window->draw(scene);
    const std::vector<Uint32> before = pixels();
    for (int reset = 1; reset <= 3; ++reset) {
        window->resetRenderer();
        EXPECT_EQ(window->rendererResets(), reset);
        EXPECT_EQ(window->screenSize(), (std::pair<int, int>{360, 640}));
        window->draw(scene);
        EXPECT_EQ(pixels(), before) << "after reset " << reset;
    }
}

} // namespace
