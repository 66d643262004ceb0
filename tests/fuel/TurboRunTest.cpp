// Turbos in the real scene, headless, read from the trace: five fuel pickups on the road start a 5 s turbo
// that sends the police line back; fuel during a turbo lengthens it; a reset ends it silently; a continue
// refills the gauge and starts one.
#include "police/ChaseRun.h"

#include "engine/scene/Scene.h"
#include "game/hud/UIFuel.h"
#include "game/scene/FuelBuilder.h"
#include "game/vehicles/NewKestrinCar.h"

#include <gtest/gtest.h>

namespace {

using kd::test::ChaseRun;
using kd::test::oneGroup;

constexpr int Fps = ChaseRun::Fps;
constexpr std::int64_t Start = ChaseRun::StartFrame;

// Five fuel cans down lane 1 on every road piece.
const std::string FuelInLane1 =
    oneGroup("fuel", R"([{"type": "fuel", "lane": 1, "y": 1.5}, {"type": "fuel", "lane": 1, "y": 4},
    {"type": "fuel", "lane": 1, "y": 6.5}, {"type": "fuel", "lane": 1, "y": 9}, {"type": "fuel", "lane": 1, "y": 11.5}])");
// Into lane 1 after the start; out of it as soon as the turbo starts, so that the next cans are left alone.
const std::string FuelScript =
    "at " + std::to_string(Start + 60) + " click lane.1\non Event_Start_Turbo +1 click lane.2\n";

float fuel(const nlohmann::json& probe) {
    return probe["fuel"].get<float>();
}

// A run that has picked up five cans; returns the frame of Event_Start_Turbo.
std::int64_t runToTurbo(ChaseRun& run) {
    run.start();
    if (!run.stepUntil([&] { return run.sentCount("Event_Start_Turbo") > 0; }, 15 * Fps)) return -1;
    return run.messageFrames("Event_Start_Turbo").front();
}

TEST(TurboRunTest, FiveFuelPickupsStartAFiveSecondTurboAndThePoliceDropsBack) {
    ChaseRun run(FuelInLane1, FuelScript);
    const std::int64_t started = runToTurbo(run);
    ASSERT_GE(started, 0);
    run.game.step(7 * Fps);

    const auto pickups = run.messages("Event_Item_Fuel");
    ASSERT_GE(pickups.size(), 5u);
    EXPECT_EQ(pickups[0]["v"], "car");
    const std::int64_t fifth = pickups[4]["f"].get<std::int64_t>();
    EXPECT_NEAR(fuel(*run.probe(fifth)), 0.8f, 1e-3f) << "four cans fill four fifths";
    EXPECT_EQ(run.messageFrames("Event_Input_TurboButton").front(), fifth + 1);
    EXPECT_EQ(started, fifth + 2);
    EXPECT_EQ(run.messages("Event_Start_Turbo").front()["v"], 5.0);
    EXPECT_EQ(run.sentCount("Event_Update_Turbo"), 0) << "no can was taken during the turbo";

    // The turbo lasts 5 s.
    const auto ends = run.messageFrames("Event_End_Turbo");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(static_cast<double>(ends[0] - started), 5 * Fps, 2);
    EXPECT_GT(fuel(*run.probe(started + Fps)), 0.75f);
    EXPECT_LT(fuel(*run.probe(started + Fps)), 0.85f);

    // The police line drops back at 1 s per unit to -7.3 and waits there until the turbo ends.
    const auto atStart = *run.probe(started + 1);
    ASSERT_FALSE(atStart["police"].is_null()) << "a police car was chasing";
    const float y0 = atStart["police"]["line"].get<float>();
    const float y1 = (*run.probe(started + 1 + Fps))["police"]["line"].get<float>();
    EXPECT_NEAR(y0 - y1, 1.0f, 0.03f);
    const auto beforeEnd = *run.probe(ends[0]);
    EXPECT_NEAR(beforeEnd["police"]["line"].get<float>(), PoliceLine::StarPosY, 1e-3f);
    // Then it comes back: the jump to -5.3 first.
    EXPECT_NEAR((*run.probe(ends[0] + 1 + 12))["police"]["line"].get<float>(), PoliceLine::JumpPosY, 0.02f);
    EXPECT_EQ(fuel(*run.probe(ends[0] + 2)), 0.0f);
}

TEST(TurboRunTest, AFuelPickupWithTwoPointThreeSecondsLeftSetsTheTurboTimeToFour) {
    ChaseRun run(FuelInLane1, FuelScript);
    ASSERT_GE(runToTurbo(run), 0);
    // The car's message for one more can, sent so that it arrives with 2.3 s left on the bar.
    ASSERT_GT(run.stepUntil([&] {
        return run.game.scene().find(fuel_names::FuelGauge)->getComponent<UIFuel>()->Fill() <=
               0.46f + 1.0f / (5 * Fps);
    }),
              0);
    auto* car = run.game.scene().find(scene_names::KestrinCar, true)->getComponent<NewKestrinCar>();
    run.send(MessageID::Event_Item_Fuel, CarPayload{kd::Ref<kd::Component>(car)});
    ASSERT_GT(run.stepUntil([&] { return run.sentCount("Event_End_Turbo") > 0; }, 10 * Fps), 0);

    const auto updates = run.messages("Event_Update_Turbo");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["v"], 4.0);
    const std::int64_t lengthened = updates[0]["f"].get<std::int64_t>();
    EXPECT_NEAR(static_cast<double>(run.messageFrames("Event_End_Turbo").front() - lengthened),
                static_cast<double>(std::lround(4.2 * Fps)), 2)
        << "0.2 s of refill, then 4 s of drain";
    EXPECT_EQ(run.sentCount("Event_Start_Turbo"), 1);
}

TEST(TurboRunTest, AResetDuringATurboEndsItWithoutEndOfTurboAndTheNextRunGetsItsPolice) {
    ChaseRun run(FuelInLane1, FuelScript);
    const std::int64_t started = runToTurbo(run);
    ASSERT_GE(started, 0);
    run.game.step(2 * Fps);
    run.send(MessageID::Event_GameReset);
    run.game.step(7 * Fps);
    EXPECT_EQ(run.sentCount("Event_End_Turbo"), 0);
    const auto after = *run.probe(run.game.frame());
    EXPECT_EQ(fuel(after), 0.0f);
    EXPECT_TRUE(after["police"].is_null());
    EXPECT_FLOAT_EQ(run.game.scene().find(fuel_names::FuelGauge)->transform().localScale().y, 1.0f)
        << "the gauge is back at its normal height";

    const std::int64_t restart = run.game.frame() + 1;
    run.send(MessageID::Call_GameStart);
    run.game.step(5 * Fps);
    const std::int64_t next = run.firstPoliceFrame(restart);
    ASSERT_GE(next, 0) << "the reset left the line out of turbo mode";
    EXPECT_GE(next - restart, 2 * Fps - 1);
    EXPECT_LE(next - restart, 4 * Fps + 1);
    EXPECT_FLOAT_EQ((*run.probe(next))["police"]["x"].get<float>(), 0.0f) << "no lane touched in the new run";
}

TEST(TurboRunTest, AContinueRefillsTheGaugeAndStartsATurbo) {
    const std::string empty = oneGroup("empty", "[]");
    ChaseRun run(empty, "on Show_GameConitnueWindow +90 click continue.free\n");
    run.start();
    ASSERT_GT(run.stepUntil([&] { return run.sentCount("Call_GameContinue") > 0; }, 30 * Fps), 0)
        << "caught by the police and continued";
    run.game.step(10 * Fps);

    const std::int64_t resumed = run.messageFrames("Call_GameContinue").front();
    const auto refill = run.messages("Event_Item_FullFuel");
    ASSERT_EQ(refill.size(), 1u);
    EXPECT_EQ(refill[0]["f"], resumed + 1);
    EXPECT_TRUE(refill[0]["v"].is_null()) << "the continue refill carries no car";
    EXPECT_EQ(run.messageFrames("Event_Input_TurboButton").front(), resumed + 2);
    const auto turbo = run.messages("Event_Start_Turbo");
    ASSERT_EQ(turbo.size(), 1u);
    EXPECT_EQ(turbo[0]["f"], resumed + 3);
    EXPECT_EQ(turbo[0]["v"], 5.0);

    // The catching police car is gone and no other comes while the turbo runs; one comes 2 to 4 s after it.
    const auto ends = run.messageFrames("Event_End_Turbo");
    ASSERT_EQ(ends.size(), 1u);
    for (std::int64_t f = resumed + 2; f <= ends[0]; ++f)
        ASSERT_TRUE(run.probe(f)->at("police").is_null()) << f;
    const std::int64_t next = run.firstPoliceFrame(ends[0]);
    ASSERT_GE(next, 0);
    EXPECT_GE(next - (ends[0] + 1), 2 * Fps - 1);
    EXPECT_LE(next - (ends[0] + 1), 4 * Fps + 1);
}

} // namespace
