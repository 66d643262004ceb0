// What the page's battery saving rests on: while a window waits over a still game (the pause window) every
// frame draws exactly what the last one drew, while a run changes the picture on (nearly) every frame.
#include "tests/windows/WindowsRun.h"

#include "engine/render/OffscreenRenderer.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace kd::test {
namespace {

// Counts, per frame after `from`, whether the collected picture differs from the frame before.
struct FrameChanges {
    std::shared_ptr<OffscreenRenderer> out = std::make_shared<OffscreenRenderer>(360, 640);
    std::shared_ptr<Renderer::Frame> last = std::make_shared<Renderer::Frame>();
    int changed = 0, same = 0;

    void look(const Scene& scene) {
        Renderer::Frame frame;
        out->renderer().collect(scene, {360.0f, 640.0f}, frame);
        (Renderer::sameFrame(frame, *last) ? same : changed)++;
        *last = std::move(frame);
    }
};

TEST(IdleFrames, ThePauseWindowDrawsTheSameFrameUntilItIsAnswered) {
    RunSetup setup;
    setup.screen = std::pair<int, int>{360, 640};
    setup.tutorialSeen = true;
    FrameChanges paused, after;
    std::int64_t pausedAt = -1, resumedAt = -1;
    setup.onFrame = [&](Scene& scene, std::int64_t frame) {
        const GameObject* pause = scene.find("PauseWindow", true);
        const bool shown = pause && pause->activeInHierarchy();
        if (pausedAt < 0 && shown) pausedAt = frame;
        if (pausedAt > 0 && !shown && resumedAt < 0) resumedAt = frame;
        // Past the window's entrance, until just before the tap on continue (500 frames after it came).
        if (shown && frame > pausedAt + 60 && frame < pausedAt + 480) paused.look(scene);
        if (resumedAt > 0 && frame > resumedAt + 30 && frame < resumedAt + 130) after.look(scene);
    };
    WindowsRun run("on Show_MenuWindow +30 click menu.start\n+120 click hud.pause\n"
                   "on Show_GamePuaseWindow +500 click pause.continue\n+300 quit\n",
                   3000, setup);
    ASSERT_GT(pausedAt, 0);
    ASSERT_GT(resumedAt, pausedAt);
    EXPECT_GT(paused.same, 400) << "about seven seconds at the pause window";
    // The first look has nothing to compare with; every later one is unchanged.
    EXPECT_EQ(paused.changed, 1) << "the paused run changed its picture " << paused.changed - 1 << " times";
    EXPECT_GT(after.changed, 80) << "the run moves again";
}

TEST(IdleFrames, ARunChangesThePictureOnEveryFrame) {
    RunSetup setup;
    setup.screen = std::pair<int, int>{360, 640};
    setup.tutorialSeen = true;
    FrameChanges run;
    std::int64_t startAt = -1;
    setup.onFrame = [&](Scene& scene, std::int64_t frame) {
        const GameObject* menu = scene.find("MenuWindow", true);
        if (startAt < 0 && frame > 300 && !(menu && menu->activeInHierarchy())) startAt = frame;
        if (startAt > 0 && frame > startAt + 60 && frame < startAt + 360) run.look(scene);
    };
    WindowsRun game("on Show_MenuWindow +30 click menu.start\n+500 quit\n", 2000, setup);
    // The road scrolls and the car's exhaust drifts: at most a few frames repeat.
    EXPECT_GT(run.changed, 240) << run.same << " frames repeated the one before";
}

} // namespace
} // namespace kd::test
