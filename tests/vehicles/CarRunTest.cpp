// The car's forward motion in the real scene: the speed rate it announces after every change and the speed
// the probe line shows, and the distance bonus pop-up.
#include "vehicles/VehicleRun.h"

#include "engine/render/Label.h"
#include "game/scene/VehicleBuilder.h"

namespace {

using kd::test::RunStartFrame;
using kd::test::VehicleRun;

// Plays the game scene on a road without objects and reads the results from its recorded probe
// lines, its bus messages and the car's object tree. Each test starts the run, steps to a frame
// counted from `RunStartFrame`, sends a message and steps on before checking. Speeds are derived
// from positions in the probe, so they show how the car really moved and not just the rate it
// announced.
constexpr const char* EmptyRoad = R"({"groups": [{"name": "empty", "objects": []}]})";

float speedAt(const VehicleRun& run, std::int64_t frame) {
    // The speed is the way covered in one frame times 60 frames a second: 5 units a second show up
    // as a step of about 0.083. Both this frame and the one before it need a probe line.
    const float y1 = run.probeAt(frame)["car"]["y"].get<float>(),
                y0 = run.probeAt(frame - 1)["car"]["y"].get<float>();
    return (y1 - y0) * 60.0f;
}

TEST(CarRunTest, SpeedRateIsAnnouncedAfterEveryChange) {
    VehicleRun run(EmptyRoad, "", 1000);
    run.start();
    struct Step {
        MessageID send;
        float rate;
    };
    // The last two steps both give 5, so an announcement is expected even when the rate stays the
    // same.
    const Step steps[] = {{MessageID::Event_Start_Turbo, 10.0f},
                          {MessageID::Event_End_Turbo, 5.0f},
                          {MessageID::Event_Start_Turbo, 10.0f},
                          {MessageID::Event_GameReset, 5.0f},
                          {MessageID::Call_GameStart, 5.0f}};
    run.stepTo(RunStartFrame + 10);
    EXPECT_NEAR(speedAt(run, RunStartFrame + 10), 5.0f, 1e-3f);
    std::vector<float> expected{5.0f, 5.0f}; // the reset and the start of start()
    for (const Step& s : steps) {
        MessagePayload payload; // built apart: GCC 12 misreads a conditional of two variant temporaries
        if (s.send == MessageID::Event_Start_Turbo) payload = 5.0f;
        run.send(s.send, payload);
        run.game().step(20);
        expected.push_back(s.rate);
        EXPECT_NEAR(speedAt(run, run.game().frame()), s.rate, 1e-3f);
    }
    std::vector<float> announced;
    for (const auto& line : run.messages("Event_Update_SpeedRate"))
        announced.push_back(line["v"].get<float>());
    // Compares the whole list in order: two entries from the start and one for each step, seven in
    // all. A missing or doubled announcement fails here.
    EXPECT_EQ(announced, expected);
}

TEST(CarRunTest, TurboPullsTheVisibleCarAheadAndBack) {
    VehicleRun run(EmptyRoad, "", 1000);
    run.start();
    run.stepTo(RunStartFrame + 5);
    run.send(MessageID::Event_Start_Turbo, 5.0f);
    // 40 frames are 0.67 s, past the 0.5 s the car needs to pull ahead.
    run.game().step(40);
    EXPECT_FLOAT_EQ(run.game().lines("probe").back()["car"]["shift"].get<float>(), 1.0f)
        << "one unit ahead after 0.5 s";
    kd::GameObject* glow = run.car().find("LeftRightMoveCar/CarGlow");
    ASSERT_NE(glow, nullptr);
    EXPECT_TRUE(glow->activeSelf());
    EXPECT_TRUE(run.car().find("LeftRightMoveCar/TurboEffect")->activeSelf());
    EXPECT_FALSE(run.car().find("LeftRightMoveCar/ExhaustEffect")->activeSelf());

    run.send(MessageID::Event_End_Turbo);
    // 70 frames are about 1.17 s, past the 1 s drop back.
    run.game().step(70);
    EXPECT_FLOAT_EQ(run.game().lines("probe").back()["car"]["shift"].get<float>(), 0.0f) << "back after 1 s";
    EXPECT_FALSE(glow->activeSelf());
    EXPECT_TRUE(run.car().find("LeftRightMoveCar/ExhaustEffect")->activeSelf());
}

TEST(CarRunTest, EveryHundredMetresAHundredFloatsAboveTheCarForOneSecond) {
    VehicleRun run(EmptyRoad, "", 2000);
    run.start();
    run.stepTo(RunStartFrame + 5);
    run.send(MessageID::Event_Get_DIstanceScore, 100);
    run.game().step(2);
    kd::GameObject* anchor = run.car().find(std::string("LeftRightMoveCar/") + vehicle_names::Distance);
    ASSERT_NE(anchor, nullptr);
    ASSERT_EQ(anchor->children().size(), 1u);
    // The reference turns false once the object is destroyed, so it can still be tested after the
    // removal, where a plain pointer would dangle.
    kd::Ref<kd::GameObject> popUp = anchor->children()[0];
    EXPECT_EQ(popUp->name(), "GetScore04");
    EXPECT_EQ(popUp->getComponent<kd::Label>()->text(), "100");
    EXPECT_EQ(popUp->transform().localPosition(), (kd::Vec3{0.0f, 0.6f, 0.0f}));
    // Together with the two frames above this makes 59, one short of a second; the next two pass
    // it.
    run.game().step(57);
    EXPECT_TRUE(popUp) << "still there just under 1 s later";
    run.game().step(2);
    EXPECT_FALSE(popUp) << "removed 1 s after it was made";
}

} // namespace
