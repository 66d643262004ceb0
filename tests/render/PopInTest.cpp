// A window's controls popping in (scaled up from nothing to their rest size over a few frames) under the
// page's policy: drawn from their rest-size art and texts, scaled down, so that no frame of the animation
// makes a raster, a text or a font, and the frame at rest is drawn exactly as a fresh one.
#include "TestScene.h"

#include "engine/render/Label.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kd {
namespace {

constexpr int kWidth = 360, kHeight = 640;
constexpr Vec2 kScreen{static_cast<float>(kWidth), static_cast<float>(kHeight)};
constexpr int kPopFrames = 12;

// The test scene with a window whose caption (with an outline) and icon pop in from nothing.
void buildWindowPoppingIn(Scene& scene) {
    test::buildRenderTestScene(scene);
    GameObject& canvas = *scene.find("Canvas");
    GameObject& window = scene.createObject("PopWindow", &canvas);
    window.addComponent<RectTransform>(anchor::Center, Vec2{500, 400}, anchor::Center);
    window.addComponent<Image>("sprites/ui/panel_menu.svg");
    GameObject& caption = scene.createObject("PopCaption", &window);
    caption.addComponent<RectTransform>(anchor::Top, Vec2{400, 80}, anchor::Top);
    Label& text = caption.addComponent<Label>("GAME <size=30>OVER</size>", 48.0f);
    FontMaterial outlined;
    outlined.outlineWidth = 0.08f;
    text.setFontMaterial(outlined);
    GameObject& icon = scene.createObject("PopIcon", &window);
    icon.addComponent<RectTransform>(anchor::Bottom, Vec2{120, 120}, anchor::Bottom);
    icon.addComponent<Image>("sprites/ui/btn_restart.svg");
}

void setPopScale(Scene& scene, float scale) {
    for (const char* name : {"PopCaption", "PopIcon"})
        scene.find(name, true)->transform().setLocalScale({scale, scale, 1.0f});
}

// The scale of frame `frame` (1..kPopFrames) of the pop-in: below 1 until the last, which is at rest.
float popScale(int frame) {
    return static_cast<float>(frame) / static_cast<float>(kPopFrames);
}

struct Made {
    std::uint64_t rasters = 0, texts = 0, fonts = 0;
};

Made madeSoFar(Renderer& renderer) {
    return {renderer.textures().work().rasters, renderer.text().work().texts, renderer.text().work().fonts};
}

void usePagePolicy(Renderer& renderer) {
    renderer.textures().setPolicy(TextureCache::browserPolicy());
    renderer.text().keepIdle(TextureCache::browserPolicy().keepIdleFrames);
    renderer.text().drawShrunkFromRestSize(true);
}

std::vector<unsigned char> pixelsOf(const OffscreenRenderer& out) {
    const SDL_Surface* s = out.surface();
    const auto* bytes = static_cast<const unsigned char*>(s->pixels);
    return {bytes, bytes + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h)};
}

// With the window's art and texts made ahead, no frame of the pop-in makes anything: whether they were made
// while the controls waited at nothing or while caught part-way in (made at their rest size either way).
TEST(PopIn, AWindowPoppingInMakesNothingOnceItsRestSizesAreHeld) {
    for (const int firstFrame : {0, kPopFrames / 3}) {
        SCOPED_TRACE("made ahead at frame " + std::to_string(firstFrame));
        Scene scene;
        buildWindowPoppingIn(scene);
        OffscreenRenderer out(kWidth, kHeight);
        Renderer& renderer = out.renderer();
        usePagePolicy(renderer);
        // Caught part-way in, the window is first drawn without its controls' art and texts (as yet unseen).
        setPopScale(scene, 0.0f);
        out.render(scene);
        setPopScale(scene, popScale(firstFrame));
        Renderer::Preparation done;
        for (int call = 0; call < 100 && !done.complete; ++call)
            done = renderer.prepareAhead(scene, kScreen, 1e9);
        ASSERT_TRUE(done.complete);
        ASSERT_GT(done.made, 0u);
        for (int frame = firstFrame + 1; frame <= kPopFrames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const Made before = madeSoFar(renderer);
            setPopScale(scene, popScale(frame));
            out.render(scene);
            const Made after = madeSoFar(renderer);
            EXPECT_EQ(after.rasters - before.rasters, 0u);
            EXPECT_EQ(after.texts - before.texts, 0u);
            EXPECT_EQ(after.fonts - before.fonts, 0u);
        }
    }
}

// Popping in with nothing held, the rest sizes are made once (in the first frame that shows the controls)
// and the frame at rest draws the very pixels a fresh renderer draws for the window at rest.
TEST(PopIn, TheFrameAtRestIsDrawnAsAFreshFrameIsAndTheRestSizesAreMadeOnce) {
    Scene scene;
    buildWindowPoppingIn(scene);
    OffscreenRenderer out(kWidth, kHeight);
    usePagePolicy(out.renderer());
    setPopScale(scene, 0.0f);
    out.render(scene);
    const Made before = madeSoFar(out.renderer());
    for (int frame = 1; frame <= kPopFrames; ++frame) {
        setPopScale(scene, popScale(frame));
        out.render(scene);
    }
    const Made after = madeSoFar(out.renderer());
    // The icon's raster; the caption's two runs, filled and outlined; one font per run size (the outline is
    // a font of its own).
    EXPECT_EQ(after.rasters - before.rasters, 1u);
    EXPECT_EQ(after.texts - before.texts, 4u);
    EXPECT_LE(after.fonts - before.fonts, 4u);

    for (const bool pagePolicy : {false, true}) {
        SCOPED_TRACE(pagePolicy ? "fresh under the page's policy" : "fresh as on the desktop");
        OffscreenRenderer fresh(kWidth, kHeight);
        if (pagePolicy) usePagePolicy(fresh.renderer());
        fresh.render(scene);
        EXPECT_TRUE(pixelsOf(fresh) == pixelsOf(out));
    }
}

// Mid-pop-in the shrunk art and texts sit where, and take the size, the exactly made ones do: the same calls
// in the same order, each within a pixel or two (fonts of nearby sizes differ a little in their advances).
// (Far smaller, an exact size rounds the caption's outline to nothing, where the shrunk text keeps it.)
TEST(PopIn, MidPopInTheControlsAreDrawnWhereAndAsLargeAsExactSizesAre) {
    for (const float scale : {0.5f, 0.65f, 0.8f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Scene scene;
        buildWindowPoppingIn(scene);
        setPopScale(scene, scale);
        OffscreenRenderer exact(kWidth, kHeight), page(kWidth, kHeight);
        usePagePolicy(page.renderer());
        Renderer::Frame a, b;
        exact.renderer().collect(scene, kScreen, a);
        page.renderer().collect(scene, kScreen, b);
        ASSERT_EQ(a.calls.size(), b.calls.size());
        const float tolerance = 2.0f + 2.0f * scale;
        for (std::size_t i = 0; i < a.calls.size(); ++i) {
            SCOPED_TRACE("call " + std::to_string(i));
            const SDL_FRect& x = a.calls[i].dest;
            const SDL_FRect& y = b.calls[i].dest;
            EXPECT_NEAR(x.x + x.w * 0.5f, y.x + y.w * 0.5f, tolerance);
            EXPECT_NEAR(x.y + x.h * 0.5f, y.y + y.h * 0.5f, tolerance);
            EXPECT_NEAR(x.w, y.w, tolerance);
            EXPECT_NEAR(x.h, y.h, tolerance);
        }
    }
}

// On the desktop (the default policy) every size is drawn exactly, as before: the pop-in makes texts anew.
TEST(PopIn, TheDesktopStillMakesEverySizeExactly) {
    Scene scene;
    buildWindowPoppingIn(scene);
    OffscreenRenderer out(kWidth, kHeight);
    setPopScale(scene, 0.5f);
    out.render(scene);
    const Made before = madeSoFar(out.renderer());
    setPopScale(scene, 0.75f);
    out.render(scene);
    const Made after = madeSoFar(out.renderer());
    EXPECT_GE(after.rasters - before.rasters, 1u);
    EXPECT_GE(after.texts - before.texts, 2u);
}

} // namespace
} // namespace kd
