// Timed routines: frame waits, scaled and real seconds, stopping by handle, by owner and with the owner.
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

// Starts coroutines on an empty component, steps the world by whole frames and reads from counters
// and recorded frame numbers when each coroutine resumed. The routines write through plain
// pointers into locals of the test, so those locals must live for as long as a routine can still
// resume. The scene's routine count is the check that finished, stopped and failed routines have
// all been let go.
struct Host : kd::Component {};

kd::Routine countFrames(int* counter, int frames) {
    for (int i = 0; i < frames; ++i) {
        ++*counter;
        co_await kd::nextFrame();
    }
    // Runs in the frame after the last wait, so a full run leaves the counter at frames + 1: with
    // 3 frames it reads 1 at the start, 3 after two steps and 4 when done.
    ++*counter;
}

kd::Routine stamp(std::vector<std::int64_t>* out, const kd::Clock* clock, double seconds, bool real) {
    if (real) {
        co_await kd::waitRealSeconds(seconds);
    } else {
        co_await kd::waitSeconds(seconds);
    }
    out->push_back(clock->frame());
}

TEST(RoutineTest, RunsToItsFirstWaitAtOnceThenOnceAFrame) {
    TestWorld world;
    auto& host = world.scene->createObject("h").addComponent<Host>();
    int counter = 0;
    auto handle = host.startRoutine(countFrames(&counter, 3));
    EXPECT_EQ(counter, 1);
    world.step(2);
    EXPECT_EQ(counter, 3);
    EXPECT_TRUE(world.scene->routines().running(handle));
    world.step();
    EXPECT_EQ(counter, 4);
    EXPECT_FALSE(world.scene->routines().running(handle));
    EXPECT_EQ(world.scene->routines().count(), 0u);
}

TEST(RoutineTest, ScaledWaitsStandStillAtTimeScaleZeroWhileRealWaitsGoOn) {
    TestWorld world;
    auto& host = world.scene->createObject("h").addComponent<Host>();
    std::vector<std::int64_t> scaled, real;
    const kd::Clock* clock = &world.scene->clock();
    host.startRoutine(stamp(&scaled, clock, 1.5, false));
    host.startRoutine(stamp(&real, clock, 1.5, true));
    world.step(30);
    world.scene->clock().setTimeScale(0.0f);
    world.step(120);
    ASSERT_EQ(real.size(), 1u);
    EXPECT_EQ(real[0], 89) << "1.5 s of real time is 90 frames of 1/60 s";
    EXPECT_TRUE(scaled.empty());
    world.scene->clock().setTimeScale(1.0f);
    world.step(60);
    ASSERT_EQ(scaled.size(), 1u);
    // 30 frames before the pause, 120 during it and 60 after make 210; frames count from 0, so the
    // last is 209.
    EXPECT_EQ(scaled[0], 209);
}

TEST(RoutineTest, StopByHandleByOwnerAndWithTheOwner) {
    TestWorld world;
    auto& a = world.scene->createObject("a").addComponent<Host>();
    auto& bObject = world.scene->createObject("b");
    auto& b = bObject.addComponent<Host>();
    int one = 0, two = 0, three = 0;
    auto h1 = a.startRoutine(countFrames(&one, 100));
    a.startRoutine(countFrames(&two, 100));
    b.startRoutine(countFrames(&three, 100));
    world.step();
    a.stopRoutine(h1);
    world.step();
    EXPECT_EQ(one, 2);
    EXPECT_EQ(two, 3);
    a.stopAllRoutines();
    world.scene->destroy(&bObject);
    world.step(3);
    EXPECT_EQ(two, 3);
    // Starts at 1 and reaches 3 in two steps; the frame that destroys the owner still resumes it
    // once.
    EXPECT_EQ(three, 4) << "the owner's destruction at the end of the frame stops its routine";
    EXPECT_EQ(world.scene->routines().count(), 0u);
}

TEST(RoutineTest, ARoutineMayStopItselfAndAFailureIsLogged) {
    TestWorld world;
    auto& host = world.scene->createObject("h").addComponent<Host>();
    struct Ctx {
        Host* host;
        int runs = 0;
    } ctx{&host};
    // The context comes in as a parameter because a coroutine copies its parameters into its own
    // frame, while captures would stay behind in the lambda object.
    auto selfStopper = [](Ctx* c) -> kd::Routine {
        for (;;) {
            ++c->runs;
            // The routine is still executing here, so the call returns into it and it goes on to
            // the next wait, from which it is not resumed.
            if (c->runs == 2) c->host->stopAllRoutines();
            co_await kd::nextFrame();
        }
    };
    auto failing = []() -> kd::Routine {
        // The wait moves the exception out of startRoutine and into a step.
        co_await kd::nextFrame();
        throw std::runtime_error("broken step");
    };
    host.startRoutine(selfStopper(&ctx));
    auto& other = world.scene->createObject("o").addComponent<Host>();
    other.startRoutine(failing());
    world.step(5);
    EXPECT_EQ(ctx.runs, 2);
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "broken step"), 1);
    EXPECT_EQ(world.scene->routines().count(), 0u);
}

} // namespace
