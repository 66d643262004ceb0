// Fonts and text textures: freed the first frame they are unused, or kept idle for a while where reopening
// is slow, within their limits.
#include "engine/render/TextRenderer.h"
#include "engine/render/Affine.h"
#include "engine/render/Label.h"
#include "engine/render/OffscreenRenderer.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace kd
