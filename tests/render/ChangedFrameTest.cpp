// A window that draws only changes must see every change: a frame collected without drawing equals the one
// before exactly when nothing visible moved, and drawing a collected frame gives the pixels render() gives.
#include "TestScene.h"

#include "engine/render/Camera.h"
#include "engine/render/Label.h"
#include "engine/render/OffscreenRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace kd {
namespace {

Renderer::Frame Collect(OffscreenRenderer& out, const Scene& scene) {
    Renderer::Frame frame;
    out.renderer().collect(scene, {static_cast<float>(out.width()), static_cast<float>(out.height())}, frame);
    return frame;
}

struct Change {
    const char* what;
    std::function<void(Scene&)> make;
};

TEST(ChangedFrame, EveryVisibleChangeMakesADifferentFrameAndNothingElseDoes) {
    const Change changes[] = {
        {"a sprite moved by a hundredth of a pixel (a unit is 50 pixels here)",
         [](Scene& s) {
             Transform& t = s.find("Distance")->transform();
             t.setPosition(t.position() + Vec3{0.0002f, 0, 0});
         }},
        {"a label's text", [](Scene& s) { s.find("Distance")->getComponent<Label>()->setText("89 m"); }},
        {"a label's colour",
         [](Scene& s) { s.find("Distance")->getComponent<Label>()->setColor(Color::hex(0xFF0000)); }},
        {"an object switched off", [](Scene& s) { s.find("Caption", true)->setActive(false); }},
        {"a hidden overlay shown", [](Scene& s) { s.find("HiddenOverlay", true)->setActive(true); }},
        {"the background", [](Scene& s) { Camera::main(s)->backgroundColor = Color::hex(0x000001); }},
        {"an image's fade",
         [](Scene& s) {
             for (Image* image : s.findComponents<Image>(false)) {
                 Color c = image->color();
                 c.a *= 0.99f;
                 image->setColor(c);
                 return;
             }
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        Scene scene;
        test::buildRenderTestScene(scene);
        OffscreenRenderer out(360, 640);
        const Renderer::Frame first = Collect(out, scene);
        ASSERT_FALSE(first.calls.empty());
        EXPECT_TRUE(Renderer::sameFrame(Collect(out, scene), first)) << "nothing changed";
        change.make(scene);
        EXPECT_FALSE(Renderer::sameFrame(Collect(out, scene), first));
    }
}

TEST(ChangedFrame, AnotherScreenSizeIsAnotherFrame) {
    Scene scene;
    test::buildRenderTestScene(scene);
    OffscreenRenderer small(360, 640), large(720, 1280);
    EXPECT_FALSE(Renderer::sameFrame(Collect(small, scene), Collect(large, scene)));
}

TEST(ChangedFrame, DrawingACollectedFrameGivesTheSamePixelsAsRender) {
    Scene scene;
    test::buildRenderTestScene(scene);
    OffscreenRenderer direct(360, 640), collected(360, 640);
    direct.render(scene);
    const Renderer::Frame frame = Collect(collected, scene);
    // Collecting draws nothing: the surface is still as made.
    EXPECT_NE(std::memcmp(direct.surface()->pixels, collected.surface()->pixels,
                          static_cast<std::size_t>(direct.surface()->pitch * direct.height())),
              0);
    collected.renderer().draw(frame);
    EXPECT_EQ(std::memcmp(direct.surface()->pixels, collected.surface()->pixels,
                          static_cast<std::size_t>(direct.surface()->pitch * direct.height())),
              0);
}

} // namespace
} // namespace kd
