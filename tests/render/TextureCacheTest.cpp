// Texture loading: SVG rasterised at the drawn size, aspect kept, unused sizes freed; broken art reported
// once.
#include "TestScene.h"

#include "engine/platform/WindowPacer.h"
#include "engine/render/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kd {
namespace {

TEST(TextureCacheTest, SvgIsRasterisedAtTheDrawnSize) {
    OffscreenRenderer target(64, 64); // its software renderer makes the textures
    {
        TextureCache& textures = target.renderer().textures();
        const std::string wide = test::testArt("red_blue_wide.svg");
        EXPECT_EQ(textures.nativeSize(wide), (Vec2{200, 100}));
        const struct {
            Vec2 draw;
            int width, height;
        } cases[] = {
            {{200, 100}, 200, 100}, // own size
            {{300, 150}, 300, 150}, // scaled up: rasterised larger, not stretched
            {{50, 25}, 50, 25},
            {{100, 100}, 200, 100}, // stretched: the larger scale wins, the aspect is kept
        };
        for (const auto& c : cases) {
            const TextureRef t = textures.get(wide, c.draw.x, c.draw.y);
            EXPECT_EQ(t.width, c.width) << c.draw.x << "x" << c.draw.y;
            EXPECT_EQ(t.height, c.height) << c.draw.x << "x" << c.draw.y;
        }
        EXPECT_EQ(textures.size(), 3u); // (100, 100) reuses the own-size raster
        textures.trim();                // everything was used since the start
        EXPECT_EQ(textures.size(), 3u);
        textures.get(wide, 300, 150);
        textures.trim(); // only the 300-wide raster was drawn in this frame
        EXPECT_EQ(textures.size(), 1u);
        EXPECT_THROW(textures.get(test::testArt("broken.png"), 10, 10), std::runtime_error);
        EXPECT_THROW(textures.get(test::testArt("missing.svg"), 10, 10), std::runtime_error);
    }
}

// The browser's policy: a size that grows or shrinks every frame (a window popping in) is drawn from few
// rasters, each covering the size asked for and at most 1.3x larger; the default makes one a size.
TEST(TextureCacheTest, AnAnimatedSizeReusesRastersUnderTheBrowserPolicy) {
    OffscreenRenderer target(64, 64);
    const std::string wide = test::testArt("red_blue_wide.svg");
    auto animate = [&](TextureCache& textures) {
        std::vector<std::pair<int, int>> drawn; // (asked, got)
        for (int frame = 0; frame <= 40; ++frame) {
            // Grows from 20 to 220 pixels wide, overshoots and settles at 200, then shrinks away.
            const int w = frame <= 20   ? 20 + 10 * frame
                          : frame <= 25 ? 220 - 4 * (frame - 20)
                                        : 200 - 12 * (frame - 25);
            const TextureRef t = textures.get(wide, static_cast<float>(w), static_cast<float>(w) / 2);
            drawn.emplace_back(w, t.width);
            textures.trim();
        }
        return drawn;
    };
    TextureCache& exact = target.renderer().textures();
    const auto exactDrawn = animate(exact);
    EXPECT_EQ(exact.rasterisations(), exactDrawn.size()) << "the default rasterises each frame's new size";
    for (const auto& [asked, got] : exactDrawn)
        EXPECT_TRUE(got == asked || got == asked + 1) << asked << " " << got; // the scale's rounding

    OffscreenRenderer browserTarget(64, 64);
    TextureCache& browser = browserTarget.renderer().textures();
    browser.setPolicy(TextureCache::browserPolicy());
    const auto browserDrawn = animate(browser);
    EXPECT_LE(browser.rasterisations() * 3, exact.rasterisations()) << browser.rasterisations();
    for (const auto& [asked, got] : browserDrawn) {
        EXPECT_GE(got, asked) << "never stretched up";
        EXPECT_LE(got, static_cast<int>(static_cast<float>(asked) * 1.3f) + 1)
            << "never shrunk by more than 1.3x";
    }
}

// Under the browser's policy art drawn at one size is rasterised at that size (rasterising ahead costs
// 1.3x the pixels and is only worth it while the size moves); a size met again reuses what is held.
TEST(TextureCacheTest, ArtDrawnAtOneSizeIsRasterisedAtThatSizeUnderTheBrowserPolicy) {
    OffscreenRenderer target(64, 64);
    TextureCache& textures = target.renderer().textures();
    textures.setPolicy(TextureCache::browserPolicy());
    const std::string wide = test::testArt("red_blue_wide.svg");
    for (int frame = 0; frame < 30; ++frame) {
        const TextureRef t = textures.get(wide, 300, 150);
        EXPECT_EQ(t.width, 300);
        EXPECT_EQ(t.height, 150);
        textures.trim();
    }
    EXPECT_EQ(textures.rasterisations(), 1u);
    EXPECT_EQ(textures.get(wide, 250, 125).width, 300) << "a smaller size within 1.3x: the one held";
    EXPECT_EQ(textures.get(wide, 320, 160).width, 368) << "larger: moving, so rasterised 1.15x ahead";
    EXPECT_EQ(textures.rasterisations(), 2u);
}

// Under the browser's policy art not drawn for a while is kept (drawn again, it costs nothing), up to its
// frame count and pixel budget; the default frees it the first frame it is not drawn.
TEST(TextureCacheTest, IdleTexturesAreKeptWithinTheBrowserPolicysLimits) {
    OffscreenRenderer target(64, 64);
    const std::string wide = test::testArt("red_blue_wide.svg");
    TextureCache::Policy policy;
    policy.keepIdleFrames = 5;
    policy.idleBudgetPixels = 301 * 151 + 121 * 61; // the two larger rasters (a pixel more for rounding)
    TextureCache& textures = target.renderer().textures();
    textures.setPolicy(policy);
    textures.get(wide, 300, 150);
    textures.trim();
    for (int i = 0; i < 5; ++i)
        textures.trim();
    EXPECT_EQ(textures.size(), 1u) << "kept while idle for its 5 frames";
    textures.get(wide, 300, 150);
    EXPECT_EQ(textures.rasterisations(), 1u) << "drawn again from the kept raster";
    textures.trim();
    for (int i = 0; i < 6; ++i)
        textures.trim();
    EXPECT_EQ(textures.size(), 0u) << "freed after 5 idle frames";

    textures.get(wide, 300, 150);
    textures.trim();
    textures.get(wide, 120, 60);
    textures.trim();
    textures.get(wide, 40, 20);
    textures.trim();
    EXPECT_EQ(textures.size(), 3u) << "two idle rasters within the budget";
    textures.trim();
    EXPECT_EQ(textures.size(), 2u) << "three over the budget: the one idle longest goes";
    const std::size_t made = textures.rasterisations();
    textures.get(wide, 120, 60);
    EXPECT_EQ(textures.rasterisations(), made) << "the 120-wide one stayed";
    textures.get(wide, 300, 150);
    EXPECT_EQ(textures.rasterisations(), made + 1) << "the 300-wide one went";
}

TEST(TextureCacheTest, APlainlyDeclaredSvgSizeIsReadWithoutRasterising) {
    const struct {
        const char* text;
        std::optional<Vec2> size;
    } cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="720" height="1280" viewBox="0 0 720 1280">)",
         Vec2{720, 1280}},
        {"<?xml version=\"1.0\"?>\n<!-- art -->\n<svg height='64px'\n  width='32'><g/></svg>", Vec2{32, 64}},
        {R"(<svg stroke-width="3" width="40" height="20">)", Vec2{40, 20}},
        {R"(<svg stroke-width="3" height="20">)", std::nullopt}, // only stroke-width: no width
        {R"(<svg width="10.5" height="20">)", std::nullopt},     // fractions: left to the rasteriser
        {R"(<svg width="10mm" height="20mm">)", std::nullopt},
        {R"(<svg width="100%" height="100%" viewBox="0 0 10 10">)", std::nullopt},
        {R"(<svg viewBox="0 0 10 10">)", std::nullopt},
        {R"(<svg width="0" height="20">)", std::nullopt},
        {"<html><body>no svg</body></html>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(declaredSvgSize(c.text), c.size) << c.text;
}

TEST(TextureCacheTest, ASmallRasterWidthIsReadOnlyWhenDeclaredPlainly) {
    const struct {
        const char* text;
        std::optional<int> width;
    } cases[] = {
        {R"(<svg width="720" height="1280" data-raster-width="18">)", 18},
        {R"(<svg data-raster-width='4px' width="720" height="1280">)", 4},
        {R"(<svg width="720" height="1280">)", std::nullopt},
        {R"(<svg width="720" height="1280" data-raster-width="0">)", std::nullopt},
        {R"(<svg width="720" height="1280" data-raster-width="1.5">)", std::nullopt},
        {R"(<svg width="720" height="1280" xdata-raster-width="18">)", std::nullopt},
        {R"(<svg width="720" height="1280"><rect data-raster-width="18"/></svg>)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(declaredSvgRasterWidth(c.text), c.width) << c.text;
}

// The dimmer is one flat fill: under the browser's policy it is drawn from the small raster it declares, and
// the screen looks exactly as with a full-size raster; the default policy (the desktop) ignores it.
TEST(TextureCacheTest, FlatArtIsDrawnFromTheSmallRasterItDeclaresAndLooksTheSame) {
    const std::string dim = resolveAssetPath("sprites/ui/dim.svg");
    for (const bool browser : {false, true}) {
        OffscreenRenderer target(64, 64);
        TextureCache& textures = target.renderer().textures();
        if (browser) textures.setPolicy(TextureCache::browserPolicy());
        const TextureRef t = textures.get(dim, 1440, 2560);
        EXPECT_EQ(t.width, browser ? 18 : 1440);
        EXPECT_EQ(t.height, browser ? 32 : 2560);
    }
    // Half-dimmed over the test scene: the same pixels from either raster.
    auto shot = [&](bool browser) {
        Scene scene;
        test::buildRenderTestScene(scene);
        GameObject& back = scene.createObject("Dim", scene.find("Canvas"));
        back.addComponent<Image>("sprites/ui/dim.svg").setColor({1, 1, 1, 0.5f});
        OffscreenRenderer out(180, 320);
        if (browser) out.renderer().textures().setPolicy(TextureCache::browserPolicy());
        out.render(scene);
        SDL_Surface* s = out.surface();
        const auto* bytes = static_cast<const unsigned char*>(s->pixels);
        return std::vector<unsigned char>(bytes, bytes + static_cast<std::size_t>(s->pitch) * s->h);
    };
    const std::vector<unsigned char> full = shot(false), small = shot(true);
    ASSERT_EQ(full.size(), small.size());
    EXPECT_TRUE(full == small);
}

// Every SVG the game ships declares its size plainly, and that size is the one its own-size raster has: the
// sizes read from the files change nothing that is drawn.
TEST(TextureCacheTest, EveryShippedSvgDeclaresTheSizeItsRasterHas) {
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assetDirectory())) {
        if (entry.path().extension() != ".svg") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::optional<Vec2> declared = declaredSvgSize(text);
        ASSERT_TRUE(declared) << entry.path();
        SDL_Surface* raster = loadImageSurface(entry.path().string(), 0);
        EXPECT_EQ(*declared, (Vec2{static_cast<float>(raster->w), static_cast<float>(raster->h)}))
            << entry.path();
        SDL_FreeSurface(raster);
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

// Another rasteriser (the browser's) makes the SVG textures when it can, at the width the cache asks for;
// when it has none the cache rasterises the image itself; PNG art never goes to it.
TEST(TextureCacheTest, ARasterSourceMakesSvgTexturesAndTheCacheRasterisesWhatItCannot) {
    OffscreenRenderer target(64, 64);
    TextureCache& textures = target.renderer().textures();
    struct Asked {
        std::string path;
        int width;
        Vec2 native;
    };
    std::vector<Asked> asked;
    std::vector<SDL_Texture*> made;
    const std::string wide = test::testArt("red_blue_wide.svg");
    const std::string square = test::testArt("red_square.svg");
    textures.setRasterSource([&](SDL_Renderer* renderer, const std::string& path, int width,
                                 Vec2 native) -> std::optional<TextureRef> {
        asked.push_back({path, width, native});
        if (path != wide) return std::nullopt;
        const auto [w, h] = svgRasterSize(native, width);
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        made.push_back(texture);
        return TextureRef{texture, w, h};
    });
    const TextureRef fromSource = textures.get(wide, 300, 150);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].width, 300);
    EXPECT_EQ(asked[0].native, (Vec2{200, 100}));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fromSource.texture, made[0]);
    EXPECT_EQ(fromSource.width, 300);
    EXPECT_EQ(fromSource.height, 150);
    EXPECT_EQ(textures.get(wide, 300, 150).texture, made[0]) << "kept, not asked for again";
    EXPECT_EQ(asked.size(), 1u);

    const TextureRef own = textures.get(square, 40, 40);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_NE(own.texture, nullptr);
    EXPECT_EQ(own.width, 40);
    EXPECT_EQ(textures.work().rasters, 2u);
    EXPECT_EQ(textures.work().sourced, 1u);

    EXPECT_THROW(textures.get(test::testArt("broken.png"), 10, 10), std::runtime_error);
    EXPECT_EQ(asked.size(), 2u) << "PNG art is loaded, never asked of the source";
}

// A raster of every shipped SVG at the widths the game draws them has the size svgRasterSize gives, so a
// raster made elsewhere to that size is drawn exactly as the cache's own would be.
TEST(TextureCacheTest, TheSvgRasterSizeIsTheOwnRastersSizeForEveryShippedImage) {
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(assetDirectory())) {
        if (entry.path().extension() != ".svg") continue;
        TextureCache sizes(nullptr);
        const Vec2 native = sizes.nativeSize(entry.path().string());
        for (const int width : {1, 37, 391, 613}) {
            SDL_Surface* raster = loadImageSurface(entry.path().string(), width);
            EXPECT_EQ(svgRasterSize(native, width), std::make_pair(raster->w, raster->h))
                << entry.path() << " at " << width;
            SDL_FreeSurface(raster);
        }
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

TEST(SpriteArt, MissingFileIsRefusedWhenSet) {
    Scene scene;
    auto& sprite = scene.createObject("S").addComponent<SpriteRenderer>();
    EXPECT_THROW(sprite.setSprite("sprites/world/no_such_car.svg"), std::runtime_error);
    EXPECT_NO_THROW(sprite.setSprite("sprites/world/player_car.svg"));
}

TEST(SpriteArt, BrokenArtIsSkippedAndReportedOnce) {
    Scene scene;
    std::vector<std::string> errors;
    scene.log().addSink([&](LogLevel level, const std::string& text) {
        if (level == LogLevel::Error) errors.push_back(text);
    });
    scene.createObject("Camera").addComponent<Camera>().backgroundColor = Color::hex(0x000000);
    scene.createObject("Broken").addComponent<SpriteRenderer>(test::testArt("broken.png"), Vec2{1, 1});
    scene.createObject("Fine").addComponent<SpriteRenderer>(test::testArt("red_square.svg"), Vec2{1, 1});
    OffscreenRenderer out(720, 1280);
    out.render(scene);
    out.render(scene);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken.png"), std::string::npos) << errors[0];
    EXPECT_EQ(out.pixel(360, 640).r, 255); // the good sprite is still drawn
}

TEST(WindowPacer, FixedStepsFromRealTime) {
    const struct {
        std::vector<double> elapsed;
        std::vector<int> steps;
    } cases[] = {
        {{1.0 / 60.0, 1.0 / 60.0}, {1, 1}},
        {{1.0 / 120.0, 1.0 / 120.0, 1.0 / 120.0}, {0, 1, 0}}, // a 120 Hz display steps every other frame
        {{1.0 / 30.0}, {2}},
        {{10.0, 1.0 / 60.0}, {5, 1}}, // a long stall is capped and the rest dropped
        {{-1.0, 0.0}, {0, 0}},
    };
    for (const auto& c : cases) {
        WindowPacer pacer;
        std::vector<int> got;
        for (double e : c.elapsed)
            got.push_back(pacer.advance(e + 1e-9));
        EXPECT_EQ(got, c.steps);
    }
}

// A host that ticks slowly while nothing moves (the page, 4 ticks a second) raises the cap, so that each tick
// takes every step due and the simulation keeps real time; under the display's cap the rest would be dropped.
TEST(WindowPacer, ARaisedCapKeepsRealTimeAtASlowTick) {
    WindowPacer display;
    EXPECT_EQ(display.advance(0.25 + 1e-9), 5);
    EXPECT_EQ(display.pending(), 0.0);

    WindowPacer slow;
    slow.setMaxSteps(20);
    int steps = 0;
    for (int tick = 0; tick < 8; ++tick)
        steps += slow.advance(0.25 + 1e-9);
    EXPECT_EQ(steps, 120); // two seconds, every step of 1/60 s
    slow.setMaxSteps(5);   // back to the display's rate: a stall is capped again
    EXPECT_EQ(slow.advance(1.0), 5);
}

} // namespace
} // namespace kd
