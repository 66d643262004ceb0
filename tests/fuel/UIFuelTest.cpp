// The fuel gauge and the turbo button through the bus: filling, the turbo that a full gauge starts, its
// lengthening by fuel, its end, the silent end on a reset, and when the button shows.
#include "fuel/FuelWorld.h"

#include "engine/ui/Button.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kd::test::FuelWorld;

// Sends fuel, reset and turbo messages over the bus to a real gauge and checks the messages it
// sends back, its counter and its bar. A turbo starts in two stages: the full gauge sends a
// request, and only when that request arrives does the turbo begin, so tests step once more
// between the two. From then on the bar shows the time left instead of the fuel, its full length
// standing for 5 s. Durations are checked in frames with a tolerance of 2.
constexpr int Fps = 60;

void addFuel(FuelWorld& world, int pickups) {
    // All pickups are sent before the one step, so they arrive in the same frame.
    for (int i = 0; i < pickups; ++i)
        world.send(MessageID::Event_Item_Fuel);
    world.step();
}

// Fills the gauge with five pickups and steps until the turbo has started; returns the frames since the
// fifth.
std::optional<int> startTurbo(FuelWorld& world) {
    for (int i = 0; i < 5; ++i)
        world.deliver(MessageID::Event_Item_Fuel);
    // The result is empty if no turbo starts within ten frames. An empty optional is not greater
    // than 0, so the callers' ASSERT_GT catches that too.
    return world.stepUntil([&] { return world.gauge->Turbo(); }, 10);
}

TEST(UIFuelTest, FourPickupsFillFourFifthsAndTheFifthStartsAFiveSecondTurbo) {
    FuelWorld world;
    for (int i = 1; i <= 4; ++i) {
        world.deliver(MessageID::Event_Item_Fuel);
        // The bar moves to its new level over several frames; half a second lets it settle before
        // it is read.
        world.step(Fps / 2);
        EXPECT_NEAR(world.fill(), static_cast<float>(i) * 0.2f, 1e-4f);
        EXPECT_NEAR(world.probe->Fuel(), static_cast<float>(i) * 0.2f, 1e-4f) << "the probe reads the bar";
    }
    EXPECT_EQ(world.sentCount("Event_Input_TurboButton"), 0);
    EXPECT_FALSE(world.gauge->Turbo());

    world.deliver(MessageID::Event_Item_Fuel);
    EXPECT_EQ(world.sentCount("Event_Input_TurboButton"), 1) << "a full gauge asks for the turbo itself";
    EXPECT_EQ(world.sentCount("Event_Start_Turbo"), 0) << "the turbo starts when that request arrives";
    world.step();
    ASSERT_EQ(world.sentCount("Event_Start_Turbo"), 1);
    EXPECT_EQ(*world.lastPayload("Event_Start_Turbo"), 5.0);
    EXPECT_TRUE(world.gauge->Turbo());
    // The charge is spent when the turbo starts, although the bar is still full.
    EXPECT_EQ(world.gauge->Fuel(), 0);
    EXPECT_NEAR(world.fill(), 1.0f, 1.0f / (5 * Fps) + 1e-4f) << "full, one frame into the drain";

    // The bar drains linearly over 5 s; the frame is stretched to twice its height meanwhile.
    world.step(Fps);
    EXPECT_NEAR(world.fill(), 0.8f, 0.01f);
    EXPECT_FLOAT_EQ(world.frameScaleY(), 2.0f);
    const std::optional<int> rest = world.stepUntilSent("Event_End_Turbo", 10 * Fps);
    ASSERT_TRUE(rest);
    // The 60 frames stepped above belong to the turbo as well: 60 + about 240 make 300.
    EXPECT_NEAR(Fps + *rest, 5 * Fps, 2);
    EXPECT_FALSE(world.gauge->Turbo());
    // Gives the frame time to shrink back to its normal height.
    world.step(Fps / 2);
    EXPECT_FLOAT_EQ(world.fill(), 0.0f);
    EXPECT_FLOAT_EQ(world.frameScaleY(), 1.0f);
    EXPECT_EQ(world.sentCount("Event_Full_Fuel"), 0) << "the gauge never announces a full charge";
}

TEST(UIFuelTest, OneFullFuelFillsTheGaugeAndStartsTheTurbo) {
    FuelWorld world;
    world.deliver(MessageID::Event_Item_FullFuel);
    world.step();
    EXPECT_EQ(world.sentCount("Event_Start_Turbo"), 1);
    EXPECT_EQ(*world.lastPayload("Event_Start_Turbo"), 5.0);
}

TEST(UIFuelTest, FuelArrivingWhileTheFullGaugeWaitsForItsTurboIsDropped) {
    FuelWorld world;
    addFuel(world, 6);
    // Five of the six fill the gauge and trigger the request; the sixth meets a full gauge and is
    // not kept for later.
    EXPECT_EQ(world.gauge->Fuel(), 5);
    EXPECT_EQ(world.sentCount("Event_Input_TurboButton"), 1);
    world.step();
    EXPECT_EQ(*world.lastPayload("Event_Start_Turbo"), 5.0);
    // An update here would mean that the sixth pickup had lengthened the turbo.
    EXPECT_EQ(world.sentCount("Event_Update_Turbo"), 0);
}

TEST(UIFuelTest, ATurboRequestBelowFullChangesNothing) {
    FuelWorld world;
    addFuel(world, 3);
    // The gauge checks its charge when the request arrives, so a request alone cannot start a
    // turbo at 3 of 5.
    world.deliver(MessageID::Event_Input_TurboButton);
    world.step(Fps);
    EXPECT_EQ(world.sentCount("Event_Start_Turbo"), 0);
    EXPECT_EQ(world.gauge->Fuel(), 3);
    EXPECT_NEAR(world.fill(), 0.6f, 1e-4f);
}

TEST(UIFuelTest, AnEndOfTurboFromElsewhereEmptiesAPartlyFilledGauge) {
    FuelWorld world;
    addFuel(world, 3);
    world.step(Fps);
    world.deliver(MessageID::Event_End_Turbo);
    EXPECT_EQ(world.gauge->Fuel(), 0);
    EXPECT_FLOAT_EQ(world.fill(), 0.0f);
    // If the first three had survived, these four would bring the gauge past five and start a
    // turbo.
    addFuel(world, 4);
    world.step(Fps);
    EXPECT_EQ(world.sentCount("Event_Start_Turbo"), 0) << "four more fill it to 0.8 only";
}

// Fuel during a turbo: the whole seconds left, rounded up, plus the fuel, at most five.
struct ExtensionCase {
    float secondsLeft;
    MessageID fuel;
    float turboTime;
};

// GoogleTest finds this by its name and prints the case in words instead of as raw bytes.
void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << MessageIDName(c.fuel) << " with " << c.secondsLeft << " s left";
}

class FuelExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(FuelExtensionTest, FuelDuringATurboSetsTheTurboTime) {
    const ExtensionCase c = GetParam();
    FuelWorld world;
    ASSERT_GT(startTurbo(world), 0);
    // Sent one frame before the bar shows `secondsLeft`, so that it arrives there.
    ASSERT_GT(world.stepUntil([&] { return world.fill() * 5.0f <= c.secondsLeft + 1.0f / Fps + 1e-4f; }), 0);
    world.deliver(c.fuel);
    EXPECT_EQ(*world.lastPayload("Event_Update_Turbo"), c.turboTime);
    // During a lengthened turbo the counter holds the new time in whole seconds; after a plain
    // start it reads 0.
    EXPECT_EQ(world.gauge->Fuel(), static_cast<int>(c.turboTime));

    // The bar refills to turboTime / 5 in 0.2 s, then drains over turboTime seconds.
    world.step(12);
    EXPECT_NEAR(world.fill(), c.turboTime / 5.0f, 0.01f);
    const std::optional<int> frames = world.stepUntilSent("Event_End_Turbo", 10 * Fps);
    ASSERT_TRUE(frames);
    // For a turbo time of 4 this is (0.2 + 4) * 60 = 252 frames, of which 12 were stepped above.
    EXPECT_NEAR(static_cast<double>(12 + *frames),
                static_cast<double>(std::lround((0.2 + c.turboTime) * Fps)), 2);
    EXPECT_EQ(world.sentCount("Event_Start_Turbo"), 1) << "the same turbo, lengthened";
}

INSTANTIATE_TEST_SUITE_P(Extensions, FuelExtensionTest,
                         ::testing::Values(ExtensionCase{2.3f, MessageID::Event_Item_Fuel, 4.0f},
                                           ExtensionCase{4.5f, MessageID::Event_Item_Fuel, 5.0f},
                                           ExtensionCase{0.5f, MessageID::Event_Item_Fuel, 2.0f},
                                           ExtensionCase{2.3f, MessageID::Event_Item_FullFuel, 5.0f}));

TEST(UIFuelTest, WarnsOnceWhenOneSecondOfTurboIsLeftAndAgainAfterALengthening) {
    FuelWorld world;
    ASSERT_GT(startTurbo(world), 0);
    const std::optional<int> warned = world.stepUntilSent("Event_End_Almost_Turbo", 10 * Fps);
    ASSERT_TRUE(warned);
    // One second left of five means 4 s into the turbo, with the bar at a fifth.
    EXPECT_NEAR(*warned, 4 * Fps, 2);
    EXPECT_NEAR(world.fill(), 0.2f, 0.01f);
    world.step(Fps / 2);
    EXPECT_EQ(world.sentCount("Event_End_Almost_Turbo"), 1);
    // Half a second left, one fuel: two seconds more, and a new warning a second before their end.
    world.deliver(MessageID::Event_Item_Fuel);
    const std::optional<int> again = world.stepUntilSent("Event_End_Almost_Turbo", 10 * Fps);
    ASSERT_TRUE(again);
    // 0.2 s of refill, then one second of drain from 2 s down to 1 s: 72 frames.
    EXPECT_NEAR(*again, std::lround(1.2 * Fps), 2);
    world.stepUntilSent("Event_End_Turbo", 10 * Fps);
    EXPECT_EQ(world.sentCount("Event_End_Almost_Turbo"), 2);
}

TEST(UIFuelTest, AResetDuringATurboEndsItWithoutEndOfTurbo) {
    FuelWorld world;
    ASSERT_GT(startTurbo(world), 0);
    world.step(2 * Fps);
    // Makes sure the frame is stretched before the reset, or the height check at the end would
    // prove nothing.
    ASSERT_FLOAT_EQ(world.frameScaleY(), 2.0f);
    world.deliver(MessageID::Event_GameReset);
    EXPECT_FALSE(world.gauge->Turbo());
    EXPECT_FLOAT_EQ(world.fill(), 0.0f);
    // Longer than a whole turbo, so a timer left running by the reset would show up as a warning
    // or an end message.
    world.step(6 * Fps);
    EXPECT_EQ(world.sentCount("Event_End_Turbo"), 0);
    EXPECT_EQ(world.sentCount("Event_End_Almost_Turbo"), 0);
    EXPECT_FLOAT_EQ(world.fill(), 0.0f);
    EXPECT_FLOAT_EQ(world.frameScaleY(), 1.0f) << "the frame is back at its normal height";
}

TEST(UITurboButtonTest, HiddenUntilAFullChargeIsAnnouncedAndAgainWhenTheTurboStarts) {
    FuelWorld world;
    world.step();
    EXPECT_FALSE(world.turboButton->activeSelf()) << "hidden when it first runs";
    world.deliver(MessageID::Event_Full_Fuel);
    EXPECT_TRUE(world.turboButton->activeSelf());
    world.deliver(MessageID::Event_Start_Turbo, 5.0f);
    EXPECT_FALSE(world.turboButton->activeSelf());
    // Shows the button again first, so that the start of the game has something to hide.
    world.deliver(MessageID::Event_Full_Fuel);
    world.deliver(MessageID::Call_GameStart);
    EXPECT_FALSE(world.turboButton->activeSelf());
    for (MessageID id : {MessageID::Event_End_Turbo, MessageID::Call_GameContinue}) {
        // Each round begins with the button shown, whatever the round before did to it.
        world.deliver(MessageID::Event_Full_Fuel);
        world.deliver(id);
        EXPECT_TRUE(world.turboButton->activeSelf()) << "only the start of a run or a turbo hides it";
    }
}

TEST(UITurboButtonTest, APressRequestsTheTurbo) {
    FuelWorld world;
    auto* button = world.turboButton->getComponent<kd::Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->controlName, "hud.turbo");
    addFuel(world, 5);
    world.step(2);
    // The full gauge has already sent a request of its own, so the press is measured as a
    // difference.
    const int before = world.sentCount("Event_Input_TurboButton");
    // Calls the handler directly, without pointer input; the message counts as sent before any
    // step.
    button->onClick();
    EXPECT_EQ(world.sentCount("Event_Input_TurboButton"), before + 1);
}

} // namespace
