// The police line through the bus: when police cars come, how the line jumps, creeps, speeds up, drops back
// in a turbo and after a crash, and how catches, continues and resets leave it.
#include "police/PoliceWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using kd::test::PoliceWorld;

// Drives the line through PoliceWorld by delivering messages and stepping frames, then reads its
// height, its pace and the car in play. A start opens a random wait, the wait ends in a car
// parented to the line, and that car's presence makes police time run and the line approach.
// Turbo, crash, catch, continue and reset each break into this cycle at a chosen point. Every test
// builds its own world, so no pace or lane carries over, and timings are checked in frames at 60
// per second.
constexpr int Fps = 60;
// A wait of 2 to 4 s, give or take the frame the message is delivered in and the frame the wait ends in.
constexpr int EarliestCar = 2 * Fps - 1;
constexpr int LatestCar = 4 * Fps + 2;

// Starts a run and steps until the first police car is there; returns the frames that took.
std::optional<int> startAndAwaitCar(PoliceWorld& world) {
    world.deliver(MessageID::Call_GameStart);
    // Counting begins once the start message has been delivered. The result is empty if no car
    // came within the limit, so a caller that needs the car has to check it before using police().
    return world.stepUntil([&] { return world.police() != nullptr; });
}

TEST(PoliceLineTest, FirstCarComesTwoToFourSecondsAfterTheStartAtTheLineOrigin) {
    std::set<int> waits;
    // Each seed gets a fresh world, so the waits differ only through the seed.
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        PoliceWorld world(seed);
        EXPECT_FLOAT_EQ(world.lineY(), PoliceLine::StarPosY);
        const std::optional<int> wait = startAndAwaitCar(world);
        ASSERT_TRUE(wait) << "seed " << seed;
        EXPECT_GE(*wait, EarliestCar) << "seed " << seed;
        EXPECT_LE(*wait, LatestCar) << "seed " << seed;
        waits.insert(*wait);
        kd::GameObject& car = world.police()->gameObject();
        EXPECT_EQ(car.parent(), &world.line->gameObject());
        EXPECT_EQ(car.transform().localPosition(), (kd::Vec3{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(world.sentCount("Event_MoveReady_Police"), 1);
    }
    // At least four different waits among eight seeds: a few may coincide, but a constant wait
    // fails.
    EXPECT_GT(waits.size(), 3u) << "the wait is drawn anew for each run";
}

TEST(PoliceLineTest, NoCarIsSentBeforeTheRunStarts) {
    PoliceWorld world;
    // Six seconds is longer than the longest wait of four, so a car wrongly scheduled without a
    // start would have shown up by now.
    world.step(6 * Fps);
    EXPECT_EQ(world.police(), nullptr);
    EXPECT_FLOAT_EQ(world.lineY(), PoliceLine::StarPosY);
    EXPECT_FLOAT_EQ(world.line->CheckSpeedUpTime(), PoliceLine::BaseSpeedUpTime)
        << "no police time without police";
}

TEST(PoliceLineTest, JumpsToMinusFivePointThreeThenCreepsToTheCarInFifteenPointNineSeconds) {
    PoliceWorld world;
    startAndAwaitCar(world);
    // The jump: 0.2 s from -7.3 to -5.3.
    const std::optional<int> jump =
        world.stepUntil([&] { return world.lineY() >= PoliceLine::JumpPosY - 1e-4f; });
    ASSERT_TRUE(jump);
    EXPECT_NEAR(*jump, 12, 1);
    // The creep: linear, 3 s per unit, fixed when it starts although the pace speeds up at 10 s of police
    // time.
    world.step(9 * Fps);
    // -5.3 + 9 / 3 = -2.3 after nine seconds of creep.
    EXPECT_NEAR(world.lineY(), PoliceLine::JumpPosY + 9.0f / 3.0f, 0.02f);
    EXPECT_FLOAT_EQ(world.line->SpeedRate(), 3.0f);
    world.step(Fps + 1);
    EXPECT_FLOAT_EQ(world.line->SpeedRate(), 2.5f) << "10 s of police time";
    const std::optional<int> rest =
        world.stepUntil([&] { return world.lineY() >= PoliceLine::FronMoveY - 1e-4f; });
    ASSERT_TRUE(rest);
    // The whole creep is 5.3 * 3 = 15.9 s, or 954 frames, of which 601 were stepped above, leaving
    // about 353. Had the creep switched to the 2.5 pace on the way, it would arrive about a second
    // early and fail here.
    EXPECT_NEAR(9 * Fps + Fps + 1 + *rest, static_cast<int>(std::lround(15.9 * Fps)), 2);
    world.step(Fps);
    EXPECT_FLOAT_EQ(world.lineY(), 0.0f) << "it stays level with the car";
}

TEST(PoliceLineTest, PaceDropsHalfASecondEveryTenSecondsOfPoliceTimeDownToHalfASecond) {
    PoliceWorld world;
    startAndAwaitCar(world);
    const float expected[] = {3.0f, 2.5f, 2.0f, 1.5f, 1.0f, 0.5f, 0.5f, 0.5f};
    for (int tens = 0; tens < 8; ++tens) {
        // The first step is a second shorter, so readings fall at 9, 19, 29 s and so on, well away
        // from the ten-second marks where a frame of rounding could change the pace.
        world.step(tens == 0 ? 9 * Fps : 10 * Fps);
        EXPECT_FLOAT_EQ(world.line->SpeedRate(), expected[tens])
            << "after " << tens * 10 + 9 << " s of police";
    }
}

// The approach after a turbo starts with the jump and then creeps at the pace police time has earned.
struct ApproachCase {
    float pace;
    double seconds; // from -5.3 to 0
};

void PrintTo(const ApproachCase& c, std::ostream* os) {
    *os << "pace " << c.pace;
}

class PoliceApproachTest : public ::testing::TestWithParam<ApproachCase> {};

// The turbo holds the line back while police time goes on, so each pace can be reached without the
// line arriving first. Only then does the turbo end and the measured approach begin.
TEST_P(PoliceApproachTest, CreepFromTheJumpLastsFivePointThreeTimesThePace) {
    const ApproachCase c = GetParam();
    PoliceWorld world;
    startAndAwaitCar(world);
    world.deliver(MessageID::Event_Start_Turbo, 5.0f);
    ASSERT_TRUE(world.stepUntil([&] { return world.line->SpeedRate() <= c.pace + 1e-4f; }, 80 * Fps));
    ASSERT_TRUE(world.stepUntil([&] { return world.lineY() <= PoliceLine::StarPosY + 1e-4f; }, 10 * Fps));
    world.deliver(MessageID::Event_End_Turbo);
    ASSERT_TRUE(world.stepUntil([&] { return world.lineY() >= PoliceLine::JumpPosY - 1e-4f; }, Fps));
    const float pace = world.line->SpeedRate();
    // The creep's duration is fixed when it starts, so the pace must still be the wanted one after
    // the jump.
    ASSERT_FLOAT_EQ(pace, c.pace);
    const std::optional<int> frames = world.stepUntil([&] { return world.lineY() >= -1e-4f; }, 20 * Fps);
    ASSERT_TRUE(frames);
    // For pace 2.5 this is 5.3 * 2.5 = 13.25 s, or 795 frames.
    EXPECT_NEAR(*frames, static_cast<int>(std::lround(c.seconds * Fps)), 2);
}

INSTANTIATE_TEST_SUITE_P(Paces, PoliceApproachTest,
                         ::testing::Values(ApproachCase{2.5f, 13.25}, ApproachCase{2.0f, 10.6},
                                           ApproachCase{1.5f, 7.95}, ApproachCase{1.0f, 5.3},
                                           ApproachCase{0.5f, 2.65}));

TEST(PoliceLineTest, TurboSendsTheLineBackAtOneSecondPerUnitAndItComesBackFromThere) {
    PoliceWorld world;
    startAndAwaitCar(world);
    world.step(3 * Fps);
    // About -4.4 here: 0.2 s of jump to -5.3, then 2.8 s of creep at a third of a unit per second.
    // The way back to -7.3 thus takes just under three seconds, and the four stepped below cover
    // it.
    const float before = world.lineY();
    world.deliver(MessageID::Event_Start_Turbo, 5.0f);
    EXPECT_TRUE(world.line->TurboMode());
    world.step(Fps);
    EXPECT_NEAR(world.lineY(), before - 1.0f, 0.03f);
    world.step(3 * Fps);
    EXPECT_NEAR(world.lineY(), PoliceLine::StarPosY, 1e-4f) << "it waits at -7.3";
    ASSERT_NE(world.police(), nullptr) << "the car stays in the line";
    // From -7.3 (below -5.5) it jumps first, then creeps.
    world.deliver(MessageID::Event_End_Turbo);
    world.step(12);
    EXPECT_NEAR(world.lineY(), PoliceLine::JumpPosY, 0.01f);
}

TEST(PoliceLineTest, TurboWithoutACarOnlyDelaysTheNextCarUntilItEnds) {
    PoliceWorld world;
    world.deliver(MessageID::Call_GameStart);
    world.deliver(MessageID::Event_Start_Turbo, 5.0f);
    // Outlasts the longest wait, so the car pending from the start has come due during the turbo.
    world.step(6 * Fps);
    EXPECT_EQ(world.police(), nullptr) << "the pending wait ran out and made nothing";
    world.deliver(MessageID::Event_End_Turbo);
    const std::optional<int> wait = world.stepUntil([&] { return world.police() != nullptr; });
    ASSERT_TRUE(wait);
    // A full new wait is drawn when the turbo ends; the time spent in the turbo does not count
    // towards it.
    EXPECT_GE(*wait, EarliestCar);
    EXPECT_LE(*wait, LatestCar);
}

TEST(PoliceLineTest, ACrashDropsTheLineBackAndSendsTheNextCarKeepingThePace) {
    PoliceWorld world;
    startAndAwaitCar(world);
    world.step(11 * Fps);
    ASSERT_FLOAT_EQ(world.line->SpeedRate(), 2.5f);
    kd::GameObject* first = &world.police()->gameObject();
    world.deliver(MessageID::Event_Collision_Police);
    EXPECT_EQ(world.police(), nullptr);
    EXPECT_FLOAT_EQ(world.lineY(), PoliceLine::StarPosY);
    // Unlike a continue, which returns the pace to 3.0, a crash keeps what police time has earned.
    EXPECT_FLOAT_EQ(world.line->SpeedRate(), 2.5f);
    EXPECT_EQ(world.sentCount("Event_Reset_Police"), 2);
    const std::optional<int> wait = world.stepUntil([&] { return world.police() != nullptr; });
    ASSERT_TRUE(wait);
    EXPECT_GE(*wait, EarliestCar);
    EXPECT_LE(*wait, LatestCar);
    EXPECT_NE(&world.police()->gameObject(), first);
}

TEST(PoliceLineTest, ACatchFreezesTheLineAndAContinueStartsItOver) {
    PoliceWorld world;
    startAndAwaitCar(world);
    world.step(11 * Fps);
    world.deliver(MessageID::Event_GameConitnue, true);
    // Read after the message is delivered, so movement up to that frame is not mistaken for a
    // failed freeze.
    const float frozen = world.lineY();
    world.step(2 * Fps);
    EXPECT_FLOAT_EQ(world.lineY(), frozen);

    // The reference turns false once the object is destroyed, which a plain pointer could not
    // show.
    kd::Ref<kd::GameObject> old(&world.police()->gameObject());
    world.deliver(MessageID::Call_GameContinue);
    world.step();
    EXPECT_FALSE(old) << "the police car in play has left";
    EXPECT_FLOAT_EQ(world.lineY(), PoliceLine::StarPosY);
    EXPECT_FLOAT_EQ(world.line->SpeedRate(), 3.0f);
    const std::optional<int> wait = world.stepUntil([&] { return world.police() != nullptr; });
    ASSERT_TRUE(wait);
    // One frame of the new wait was already spent in the step after the continue, so the shortest
    // count is 118 instead of 119.
    EXPECT_GE(*wait, EarliestCar - 1);
    EXPECT_LE(*wait, LatestCar);
}

TEST(PoliceLineTest, ACatchCancelsAPendingCar) {
    PoliceWorld world;
    world.deliver(MessageID::Call_GameStart);
    // One second in, the car is still pending, since the shortest wait is two.
    world.step(Fps);
    world.deliver(MessageID::Event_GameConitnue, true);
    world.step(6 * Fps);
    EXPECT_EQ(world.police(), nullptr);
}

TEST(PoliceLineTest, AResetDuringATurboLeavesTurboModeSoTheNextRunSendsItsCar) {
    PoliceWorld world;
    // Gives the reset a lane to forget: were lane 3 kept, the next car would come in at x 1.8 and
    // not in the middle.
    world.deliver(MessageID::Event_Touch_RoadLine, 3);
    startAndAwaitCar(world);
    world.deliver(MessageID::Event_Start_Turbo, 5.0f);
    world.step(Fps);
    world.deliver(MessageID::Event_GameReset);
    world.step();
    EXPECT_FALSE(world.line->TurboMode());
    EXPECT_EQ(world.police(), nullptr) << "the police car has destroyed itself";
    EXPECT_EQ(world.line->CurrentKestrinLine(), -1);
    // Doubles as the check on turbo mode, because no car is sent while it is on.
    const std::optional<int> wait = startAndAwaitCar(world);
    ASSERT_TRUE(wait);
    EXPECT_GE(*wait, EarliestCar);
    EXPECT_LE(*wait, LatestCar);
    EXPECT_FLOAT_EQ(world.police()->transform().localPosition().x, 0.0f) << "no lane commanded in this run";
}

} // namespace
