// The fitting rules themselves, and the version label.
#include "game/windows/UIResolutionCamera.h"
#include "game/windows/UIResolutionCanvas.h"
#include "game/windows/UIVersion.h"
#include "run/BusFixture.h"

#include "engine/render/Label.h"

#include <gtest/gtest.h>

namespace {

// Checks the two screen-fitting functions on plain numbers, with no scene, and then the version
// label in a small world stepped once. The expected width is 720 throughout; both heights grow
// together once the screen is narrower than 9:16.
TEST(FittingRulesTest, OrthographicSizeAndReferenceHeightFollowTheAspectRatio) {
    struct Case {
        int width, height;
        float size, referenceY;
    };
    // Exactly 9:16 counts as wide; just narrower than 9:16 already grows the height.
    for (const Case c :
         {Case{1080, 1920, 6.4f, 1280.0f}, Case{1080, 2340, 7.8f, 1560.0f}, Case{1536, 2048, 6.4f, 1280.0f},
          Case{720, 1281, 6.405f, 1281.0f}, Case{1440, 3200, 8.0f, 1600.0f}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_FLOAT_EQ(UIResolutionCamera::OrthographicSizeFor(c.width, c.height), c.size);
        // For 1080x2340 the height is 720 * 2340 / 1080 = 1560, and the size is 6.4 * 1560 / 1280
        // = 7.8.
        const kd::Vec2 reference =
            UIResolutionCanvas::ReferenceResolutionFor({720.0f, 1280.0f}, c.width, c.height);
        EXPECT_FLOAT_EQ(reference.x, 720.0f);
        EXPECT_FLOAT_EQ(reference.y, c.referenceY);
    }
}

TEST(FittingRulesTest, VersionLabelShowsThePlatformsVersion) {
    kd::test::BusWorld bus;
    auto& label = bus.scene().createObject("Version").addComponent<kd::Label>("", 28.0f);
    label.gameObject().addComponent<UIVersion>();
    // The label starts empty, so the text read below must have been set after its creation.
    bus.step();
    EXPECT_EQ(label.text(), "1.0.0");
}

} // namespace
