// Fonts and text textures: freed the first frame they are unused, or kept idle for a while where reopening
// is slow, within their limits.
#include "TestScene.h"

#include "engine/render/Affine.h"
#include "engine/render/Label.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/TextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd {
namespace {

// Draws `text` at `pixelSize` (one font of that size, one text texture).
void drawText(TextRenderer& text, const std::string& content, float pixelSize) {
    const Label label(content, 1.0f);
    text.draw(label, pixelSize, Rect{0, 0, 200, 60}, Affine{});
}

TEST(TextRendererTest, UnusedFontsAndTextsAreFreedAtOnceOrKeptIdleForTheFramesAsked) {
    const struct {
        int keepIdle;
        int unusedFrames;
        bool reopened;
    } cases[] = {
        {0, 1, true}, // the default: gone the first frame it is not drawn
        {600, 1, false},
        {600, 600, false},
        {600, 601, true},
    };
    for (const auto& c : cases) {
        OffscreenRenderer target(64, 64);
        TextRenderer& text = target.renderer().text();
        text.keepIdle(c.keepIdle);
        drawText(text, "GO", 24);
        text.trim();
        const RenderWork first = text.work();
        EXPECT_EQ(first.fonts, 1u);
        EXPECT_EQ(first.texts, 1u);
        for (int frame = 0; frame < c.unusedFrames; ++frame)
            text.trim();
        drawText(text, "GO", 24);
        EXPECT_EQ(text.work().fonts, c.reopened ? 2u : 1u) << c.keepIdle << " " << c.unusedFrames;
        EXPECT_EQ(text.work().texts, c.reopened ? 2u : 1u) << c.keepIdle << " " << c.unusedFrames;
    }
}

TEST(TextRendererTest, IdleFontsBeyondTheLimitGoLongestIdleFirst) {
    OffscreenRenderer target(64, 64);
    TextRenderer& text = target.renderer().text();
    text.keepIdle(600);
    const int sizes = static_cast<int>(TextRenderer::kIdleFonts) + 4;
    for (int i = 0; i < sizes; ++i) {
        drawText(text, "A", static_cast<float>(10 + i));
        text.trim(); // the sizes drawn before this one idle one frame longer
    }
    text.trim();
    const auto opened = text.work().fonts;
    drawText(text, "A", static_cast<float>(10 + sizes - 1)); // the newest: kept
    EXPECT_EQ(text.work().fonts, opened);
    drawText(text, "A", 10.0f); // the oldest: over the limit, closed
    EXPECT_EQ(text.work().fonts, opened + 1);
}

// Fonts opened from one copy of the file in memory (the browser) draw exactly what fonts opened from the file
// draw, for every size and outline, and the file is read once for all of them.
TEST(TextRendererTest, FontsOpenedFromTheFileInMemoryDrawTheSameAndReadItOnce) {
    auto draw = [](bool inMemory, std::size_t& reads) {
        OffscreenRenderer target(240, 160);
        TextRenderer& text = target.renderer().text();
        text.fontFilesInMemory(inMemory);
        Label plain("GAME 88", 1.0f);
        Label outlined("OVER<size=0.5> m</size>", 1.0f);
        FontMaterial material = outlined.fontMaterial();
        material.outlineWidth = 0.08f;
        outlined.setFontMaterial(material);
        for (const float size : {14.0f, 31.0f, 47.0f}) {
            text.draw(plain, size, Rect{0, 0, 240, 160}, Affine{});
            text.draw(outlined, size, Rect{0, 80, 240, 80}, Affine{});
        }
        reads = text.fontFilesRead();
        SDL_Surface* s = target.surface();
        const auto* bytes = static_cast<const unsigned char*>(s->pixels);
        return std::vector<unsigned char>(bytes, bytes + static_cast<std::size_t>(s->pitch) * s->h);
    };
    std::size_t fileReads = 0, memoryReads = 0;
    const std::vector<unsigned char> fromFile = draw(false, fileReads);
    const std::vector<unsigned char> fromMemory = draw(true, memoryReads);
    EXPECT_TRUE(fromFile == fromMemory);
    EXPECT_GT(std::count_if(fromFile.begin(), fromFile.end(), [](unsigned char c) { return c != 0; }), 1000)
        << "the labels were drawn";
    EXPECT_GE(fileReads, 6u); // a size and outline each: 3 sizes, 3 half sizes, 6 outlined
    EXPECT_EQ(memoryReads, 1u);
}

// A file that is no font is an error naming it, from memory as from the file.
TEST(TextRendererTest, AFileThatIsNoFontIsAnErrorInEitherWay) {
    for (const bool inMemory : {false, true}) {
        OffscreenRenderer target(64, 64);
        TextRenderer& text = target.renderer().text();
        text.fontFilesInMemory(inMemory);
        Label label("A", 1.0f);
        label.setFont(test::testArt("red_square.svg"));
        try {
            text.draw(label, 20.0f, Rect{0, 0, 64, 64}, Affine{});
            ADD_FAILURE() << "no error, in memory: " << inMemory;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("red_square.svg"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace kd
