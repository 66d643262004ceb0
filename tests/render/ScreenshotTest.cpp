// Headless drawing of the test scene: pixels at known places, on the layout screen and a larger 9:16 one.
#include "TestScene.h"

#include "engine/render/Camera.h"
#include "engine/render/Label.h"
#include "engine/render/OffscreenRenderer.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kd {
namespace {

struct Expect {
    const char* what;
    int x, y;        // layout pixel
    unsigned colour; // 0xRRGGBB
};

constexpr unsigned kBg = test::kTestBackground;
constexpr unsigned kHalfWhiteOnBg = 0x888F97; // white at alpha 0.5 over the background

const Expect kExpected[] = {
    {"red sprite alone", 130, 240, 0xFF0000},
    {"green (order 1) over red (order 0)", 180, 240, 0x00FF00},
    {"green (near) over blue (far) at the same order", 240, 240, 0x00FF00},
    {"blue beyond green", 268, 240, 0x0000FF},
    {"flipped sprite: blue half on the left", 450, 240, 0x0000FF},
    {"flipped sprite: red half on the right", 570, 240, 0xFF0000},
    {"half-transparent white", 360, 440, kHalfWhiteOnBg},
    {"turned sprite: blue half on top", 560, 410, 0x0000FF},
    {"turned sprite: red half below", 560, 470, 0xFF0000},
    {"background between sprites", 360, 340, kBg},
    {"fuel bar filled half", 300, 120, 0xFFFFFF},
    {"fuel bar empty half", 420, 120, kBg},
    {"vertical fill: bottom half shown", 70, 100, 0x00FF00},
    {"vertical fill: top half hidden", 70, 40, kBg},
    {"radial quarter from the top, clockwise", 675, 45, 0xFFFFFF},
    {"radial: top-left quarter empty", 625, 45, kBg},
    {"radial: bottom-right quarter empty", 675, 95, kBg},
    {"radial: bottom-left quarter empty", 625, 95, kBg},
};

bool near(SDL_Color c, unsigned rgb, int tolerance) {
    return std::abs(c.r - static_cast<int>((rgb >> 16) & 0xFF)) <= tolerance &&
           std::abs(c.g - static_cast<int>((rgb >> 8) & 0xFF)) <= tolerance &&
           std::abs(c.b - static_cast<int>(rgb & 0xFF)) <= tolerance && c.a == 255;
}

std::string hex(SDL_Color c) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X/%02X", c.r, c.g, c.b, c.a);
    return text;
}

// Pixels of the bright text colour (yellow or white) in a screen box.
int countPixels(const OffscreenRenderer& out, int x0, int y0, int x1, int y1, unsigned rgb, int tolerance) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            count += near(out.pixel(x, y), rgb, tolerance) ? 1 : 0;
    }
    return count;
}

class TestSceneShot : public ::testing::TestWithParam<int> {}; // the screen width; height keeps 9:16

TEST_P(TestSceneShot, PixelsAtKnownPlaces) {
    const int width = GetParam();
    const int height = width * 16 / 9;
    const float s = static_cast<float>(width) / 720.0f;
    Scene scene;
    test::buildRenderTestScene(scene);
    OffscreenRenderer out(width, height);
    out.render(scene);

    for (const Expect& e : kExpected) {
        const int x = static_cast<int>(static_cast<float>(e.x) * s),
                  y = static_cast<int>(static_cast<float>(e.y) * s);
        const SDL_Color c = out.pixel(x, y);
        EXPECT_TRUE(near(c, e.colour, 3)) << e.what << " at (" << x << ", " << y << "): " << hex(c);
    }
    // The button's pill is drawn (blue) and its caption is white text on it.
    const SDL_Color pill = out.pixel(static_cast<int>(200 * s), static_cast<int>(1116 * s));
    EXPECT_GT(pill.b, pill.r + 60) << hex(pill);
    EXPECT_GT(countPixels(out, static_cast<int>(160 * s), static_cast<int>(1052 * s),
                          static_cast<int>(560 * s), static_cast<int>(1180 * s), 0xFFFFFF, 8),
              static_cast<int>(500 * s * s));
    // The car art is drawn at its own size: something other than background at its centre, background just
    // beyond its 0.9-unit width.
    EXPECT_FALSE(near(out.pixel(static_cast<int>(160 * s), static_cast<int>(640 * s)), kBg, 3));
    EXPECT_TRUE(near(out.pixel(static_cast<int>(100 * s), static_cast<int>(640 * s)), kBg, 3));
    // The world label is yellow text around its position (460, 740).
    EXPECT_GT(countPixels(out, static_cast<int>(380 * s), static_cast<int>(700 * s),
                          static_cast<int>(540 * s), static_cast<int>(780 * s), 0xFFFF00, 8),
              static_cast<int>(300 * s * s));
}

INSTANTIATE_TEST_SUITE_P(Screens, TestSceneShot, ::testing::Values(720, 1080));

TEST(Screenshot, PngHoldsTheFrame) {
    Scene scene;
    test::buildRenderTestScene(scene);
    OffscreenRenderer out(720, 1280);
    out.render(scene);
    const std::string path = std::string(KD_BINARY_DIR) + "/render_test_scene.png";
    out.savePng(path);

    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(rgba->w, 720);
    ASSERT_EQ(rgba->h, 1280);
    auto at = [&](int x, int y) {
        SDL_Color c;
        SDL_GetRGBA(reinterpret_cast<Uint32*>(static_cast<Uint8*>(rgba->pixels) + y * rgba->pitch)[x],
                    rgba->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    };
    for (const Expect& e : kExpected)
        EXPECT_TRUE(near(at(e.x, e.y), e.colour, 3)) << e.what;
    SDL_FreeSurface(rgba);
}

TEST(Screenshot, UnwritablePathIsAnError) {
    Scene scene;
    OffscreenRenderer out(16, 16);
    out.render(scene);
    EXPECT_THROW(out.savePng("/nonexistent-folder/shot.png"), std::runtime_error);
}

// The size tag draws its run smaller: the unit's glyphs are lower than the number's.
TEST(LabelDrawing, SizeTagShrinksItsRun) {
    Scene scene;
    GameObject& cam = scene.createObject("Camera");
    cam.addComponent<Camera>().backgroundColor = Color::hex(0x000000);
    GameObject& text = scene.createObject("Text");
    auto& label = text.addComponent<Label>("HH<size=3>HH", 6.0f);
    label.alignment = TextAlign::Left;
    text.transform().setPosition({-3.0f, 0.0f, 0.0f});
    OffscreenRenderer out(720, 1280);
    out.render(scene);

    // Column extents of white pixels, per column.
    int firstColumn = -1, lastColumn = -1;
    std::vector<int> heights(720, 0);
    for (int x = 0; x < 720; ++x) {
        int top = -1, bottom = -1;
        for (int y = 540; y < 740; ++y) {
            if (out.pixel(x, y).r > 200) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
        if (top >= 0) {
            heights[x] = bottom - top + 1;
            if (firstColumn < 0) firstColumn = x;
            lastColumn = x;
        }
    }
    ASSERT_GE(firstColumn, 55); // left aligned at x = 60 (world -3), give or take the glyph's bearing
    ASSERT_LE(firstColumn, 70);
    const int big = heights[firstColumn + 3];
    const int small = heights[lastColumn - 3];
    EXPECT_GT(big, 30);
    EXPECT_NEAR(static_cast<double>(small) / big, 0.5, 0.1) << big << " vs " << small;
}

// The outline of a font material surrounds the fill in its own colour.
TEST(LabelDrawing, MaterialOutlineAndFill) {
    Scene scene;
    GameObject& cam = scene.createObject("Camera");
    cam.addComponent<Camera>().backgroundColor = Color::hex(0x000000);
    GameObject& text = scene.createObject("Text");
    auto& label = text.addComponent<Label>("I", 20.0f);
    label.setColor(Color::hex(0xFFFFFF));
    label.setFontMaterial({"Outlined", Color::hex(0x00FF00), Color::hex(0xFF0000), 0.1f});
    OffscreenRenderer out(720, 1280);
    out.render(scene);
    int green = 0, red = 0;
    for (int y = 500; y < 780; ++y) {
        for (int x = 260; x < 460; ++x) {
            const SDL_Color c = out.pixel(x, y);
            green += near(c, 0x00FF00, 10) ? 1 : 0;
            red += near(c, 0xFF0000, 10) ? 1 : 0;
        }
    }
    EXPECT_GT(green, 500);
    EXPECT_GT(red, 500);
}

} // namespace
} // namespace kd
