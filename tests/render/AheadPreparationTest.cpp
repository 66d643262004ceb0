// Art and texts made ahead: a window switched off, a control waiting to pop in from nothing, an image faded
// out and a sprite off the screen are prepared at the size they take once shown, in slices, so that the frame
// they appear in only draws.
#include "TestScene.h"

#include "engine/render/AheadPreparation.h"
#include "engine/render/Camera.h"
#include "engine/render/Label.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kd {
namespace {

constexpr int kWidth = 360, kHeight = 640;
constexpr Vec2 kScreen{static_cast<float>(kWidth), static_cast<float>(kHeight)};

// The test scene with what it will show later: a window (switched off) holding a panel, a caption and an
// icon shrunk to nothing to pop in, an image of the shown canvas faded out, and a sprite above the screen.
void buildSceneWithWhatComesNext(Scene& scene) {
    test::buildRenderTestScene(scene);
    GameObject& canvas = *scene.find("Canvas");
    GameObject& window = scene.createObject("LaterWindow", &canvas);
    window.addComponent<RectTransform>(anchor::Center, Vec2{500, 400}, anchor::Center);
    window.addComponent<Image>("sprites/ui/panel_menu.svg");
    GameObject& caption = scene.createObject("LaterCaption", &window);
    caption.addComponent<RectTransform>(anchor::Top, Vec2{400, 80}, anchor::Top);
    caption.addComponent<Label>("GAME OVER", 48.0f);
    GameObject& icon = scene.createObject("LaterIcon", &window);
    icon.addComponent<RectTransform>(anchor::Bottom, Vec2{120, 120}, anchor::Bottom);
    icon.addComponent<Image>("sprites/ui/btn_restart.svg");
    icon.transform().setLocalScale({0.0f, 0.0f, 1.0f});
    window.setActive(false);

    GameObject& faded = scene.createObject("LaterFade", &canvas);
    faded.addComponent<RectTransform>(anchor::Center, Vec2{300, 300}, anchor::Center);
    faded.addComponent<Image>("sprites/ui/logo_badge.svg").setColor({1, 1, 1, 0});

    GameObject& above = scene.createObject("LaterSprite");
    above.transform().setPosition({0.0f, 40.0f, 0.0f}); // far above the camera's view
    above.addComponent<SpriteRenderer>("sprites/world/police_car.svg", Vec2{1.5f, 3.0f});
}

// Shows everything that came later as it is at rest: the window on, the icon popped in, the image faded in,
// the sprite scrolled into view.
void showWhatComesNext(Scene& scene) {
    scene.find("LaterWindow", true)->setActive(true);
    scene.find("LaterIcon", true)->transform().setLocalScale({1.0f, 1.0f, 1.0f});
    scene.find("LaterFade", true)->getComponent<Image>()->setColor({1, 1, 1, 1});
    scene.find("LaterSprite", true)->transform().setPosition({0.0f, 1.0f, 0.0f});
}

// The scene with what comes next, drawn once by a renderer under the page's policy (art and texts kept
// while idle), as the page draws it.
struct PageRendering {
    Scene scene;
    OffscreenRenderer out{kWidth, kHeight};
    Renderer& renderer = out.renderer();

    PageRendering() {
        buildSceneWithWhatComesNext(scene);
        renderer.textures().setPolicy(TextureCache::browserPolicy());
        renderer.text().keepIdle(TextureCache::browserPolicy().keepIdleFrames);
        out.render(scene);
    }
};

// Under the browser's policy (art and texts kept while idle), the frame that shows the window, the icon, the
// faded image and the sprite makes nothing once they were prepared; without preparing, it makes each.
TEST(AheadPreparation, TheFrameThatShowsWhatWasPreparedOnlyDraws) {
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "not prepared");
        PageRendering page;
        auto& [scene, out, renderer] = page;
        if (prepared) {
            Renderer::Preparation done;
            for (int call = 0; call < 100 && !done.complete; ++call)
                done = renderer.prepareAhead(scene, kScreen, 1e9);
            ASSERT_TRUE(done.complete);
        }
        showWhatComesNext(scene);
        const std::uint64_t before = renderer.piecesMade();
        const std::uint64_t fontsBefore = renderer.text().work().fonts;
        out.render(scene);
        const std::uint64_t made = renderer.piecesMade() - before;
        if (prepared) {
            EXPECT_EQ(made, 0u);
        } else {
            // The panel, the icon, the badge and the sprite, the caption's text and its font at least.
            EXPECT_GE(made, 6u);
            EXPECT_GE(renderer.text().work().fonts - fontsBefore, 1u);
        }
    }
}

// Preparing draws nothing: the frame on the surface stays as it was, and the frame collected after it is the
// one collected before.
TEST(AheadPreparation, PreparingDrawsNothing) {
    PageRendering page;
    auto& [scene, out, renderer] = page;
    SDL_Surface* surface = out.surface();
    const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h);
    const std::vector<unsigned char> shown(static_cast<unsigned char*>(surface->pixels),
                                           static_cast<unsigned char*>(surface->pixels) + bytes);
    Renderer::Frame before;
    renderer.collect(scene, kScreen, before);
    const Renderer::Preparation done = renderer.prepareAhead(scene, kScreen, 1e9);
    EXPECT_TRUE(done.complete);
    EXPECT_GT(done.made, 0u);
    EXPECT_EQ(std::memcmp(shown.data(), surface->pixels, bytes), 0);
    // Nor does it make the next frame a new one (a window that draws only changes stays still).
    Renderer::Frame after;
    renderer.collect(scene, kScreen, after);
    EXPECT_TRUE(Renderer::sameFrame(before, after));
}

// With no time to spare each call makes one piece and stops; the slices together make what one unbounded
// call makes, and a pass over a scene that holds everything makes nothing and is complete.
TEST(AheadPreparation, ASmallBudgetMakesOnePieceACall) {
    auto prepareAll = [](double budgetMs, std::vector<std::size_t>& slices) {
        PageRendering page;
        auto& [scene, out, renderer] = page;
        Renderer::Preparation done;
        for (int call = 0; call < 100 && !done.complete; ++call) {
            done = renderer.prepareAhead(scene, kScreen, budgetMs);
            slices.push_back(done.made);
        }
        EXPECT_TRUE(done.complete);
        const Renderer::Preparation again = renderer.prepareAhead(scene, kScreen, budgetMs);
        EXPECT_TRUE(again.complete);
        EXPECT_EQ(again.made, 0u);
    };
    std::vector<std::size_t> whole, sliced;
    prepareAll(1e9, whole);
    prepareAll(0.0, sliced);
    ASSERT_EQ(whole.size(), 1u);
    ASSERT_GT(whole[0], 3u);
    std::size_t total = 0;
    for (std::size_t i = 0; i + 1 < sliced.size(); ++i) {
        // A font opened for a text counts beside it: one piece can be two.
        EXPECT_GE(sliced[i], 1u) << "slice " << i;
        EXPECT_LE(sliced[i], 2u) << "slice " << i;
        total += sliced[i];
    }
    total += sliced.back();
    EXPECT_GT(sliced.size(), 3u);
    EXPECT_EQ(total, whole[0]);
}

// The art is prepared at the size it is drawn once shown: the shrunk icon at its full size, the window's
// panel at its rest size (the frame after showing them reuses exactly those rasters, see above); a control
// shrunk to nothing is placed as at scale 1.
TEST(AheadPreparation, AShrunkControlIsPlacedAtRestAsAtItsFullSize) {
    Scene scene;
    buildSceneWithWhatComesNext(scene);
    const GameObject& icon = *scene.find("LaterIcon", true);
    const auto shrunk = uiPlacement(icon, kScreen);
    const auto atRest = uiPlacementAtRest(icon, kScreen);
    ASSERT_TRUE(shrunk && atRest);
    EXPECT_FALSE(shrunk->hasSizeOnScreen());
    EXPECT_TRUE(atRest->hasSizeOnScreen());
    scene.find("LaterIcon", true)->transform().setLocalScale({1.0f, 1.0f, 1.0f});
    const auto full = uiPlacement(icon, kScreen);
    const Rect a = atRest->screenBounds(), b = full->screenBounds();
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.w, b.w);
    EXPECT_FLOAT_EQ(a.h, b.h);
    // A scale that is set (not nothing) is kept.
    scene.find("LaterIcon", true)->transform().setLocalScale({0.5f, 0.5f, 1.0f});
    EXPECT_FLOAT_EQ(uiPlacementAtRest(icon, kScreen)->screenBounds().w, b.w * 0.5f);
}

// Art made ahead stays while passes keep coming (each keeps it as if just drawn), yet idle, so the caches'
// idle limits still hold; once freed as idle it is not made ahead again (no making it over and over).
TEST(AheadPreparation, PreparedArtIsKeptByLaterPassesAndNotMadeAgainOnceFreed) {
    PageRendering page;
    auto& [scene, out, renderer] = page;
    ASSERT_TRUE(renderer.prepareAhead(scene, kScreen, 1e9).complete);
    const std::size_t held = renderer.textures().size();
    // 400 frames, a pass, 400 frames: 800 frames in all, more than the 600 an idle texture is kept.
    for (int frame = 0; frame < 400; ++frame)
        out.render(scene);
    EXPECT_EQ(renderer.prepareAhead(scene, kScreen, 1e9).made, 0u);
    for (int frame = 0; frame < 400; ++frame)
        out.render(scene);
    EXPECT_EQ(renderer.textures().size(), held) << "kept by the pass in between";
    // Without a pass for more than 600 frames the prepared art is freed, and not made again.
    for (int frame = 0; frame < 601; ++frame)
        out.render(scene);
    EXPECT_LT(renderer.textures().size(), held);
    const std::uint64_t rasters = renderer.textures().rasterisations();
    renderer.prepareAhead(scene, kScreen, 1e9);
    EXPECT_EQ(renderer.textures().rasterisations(), rasters);
}

// Where a quicker rasteriser is set (the page's, from images it loads after the first frame), art made ahead
// waits for it: the cache's own rasteriser is never used ahead (it is what was slow), and the art is made
// once its image is there.
TEST(AheadPreparation, ArtWaitsForTheQuickRasteriserAndIsNeverMadeTheSlowWayAhead) {
    PageRendering page;
    auto& [scene, out, renderer] = page;
    bool loaded = false;
    int declined = 0;
    // The quick rasteriser stands in with the cache's own: it "has the image" once loaded.
    renderer.textures().setRasterSource([&](SDL_Renderer* sdl, const std::string& path, int width, Vec2) {
        if (!loaded) {
            ++declined;
            return std::optional<TextureRef>{};
        }
        SDL_Surface* surface = loadImageSurface(path, width);
        TextureRef ref{SDL_CreateTextureFromSurface(sdl, surface), surface->w, surface->h};
        SDL_FreeSurface(surface);
        return std::optional<TextureRef>{ref};
    });
    const std::uint64_t rasters = renderer.textures().rasterisations();
    for (int call = 0; call < 5; ++call)
        EXPECT_FALSE(renderer.prepareAhead(scene, kScreen, 1e9).complete) << "call " << call;
    EXPECT_EQ(renderer.textures().rasterisations(), rasters) << "nothing made while the images load";
    EXPECT_GE(declined, 5 * 4); // each piece asked again on each call
    loaded = true;
    Renderer::Preparation done;
    for (int call = 0; call < 10 && !done.complete; ++call)
        done = renderer.prepareAhead(scene, kScreen, 1e9);
    EXPECT_TRUE(done.complete);
    EXPECT_GE(renderer.textures().rasterisations(), rasters + 4);
    EXPECT_EQ(renderer.textures().work().sourced, renderer.textures().rasterisations() - rasters);
}

// The window's pacing: a slice after each frame while a pass is under way, none after a frame whose drawing
// made something, and after a complete pass the next one only `repassFrames` frames later.
TEST(AheadPreparation, SlicesFollowTheFramesAndACompletePassWaits) {
    PageRendering page;
    auto& [scene, out, renderer] = page;
    AheadPreparation ahead({0.0, 5});
    EXPECT_EQ(ahead.afterFrame(renderer, scene, kScreen, true).made, 0u) << "a frame that made art waits";
    int frames = 0;
    while (ahead.pending() && frames < 100) {
        ahead.afterFrame(renderer, scene, kScreen, false);
        ++frames;
    }
    EXPECT_GT(frames, 3);
    EXPECT_FALSE(ahead.pending());
    // Something new to show: the caption's text changes. Nothing is made for the 5 frames of the wait.
    scene.find("LaterCaption", true)->getComponent<Label>()->setText("NEW BEST");
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(ahead.afterFrame(renderer, scene, kScreen, false).made, 0u) << "frame " << frame;
    const Renderer::Preparation next = ahead.afterFrame(renderer, scene, kScreen, false);
    EXPECT_EQ(next.made, 1u) << "the new text";
}

} // namespace
} // namespace kd
