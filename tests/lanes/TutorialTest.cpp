// The first start after installation: the menu's start button shows the tutorial, whose left step steers left
// and whose right step starts the run and steers right.
#include "vehicles/VehicleRun.h"

#include "game/scene/LaneInputBuilder.h"

#include <sstream>

namespace {

using kd::test::RunStartFrame;
using kd::test::VehicleRun;

constexpr const char* EmptyRoad = R"({"groups": [{"name": "empty", "objects": []}]})";

TEST(TutorialTest, LeftStepThenRightStepStartsTheRunInLane2) {
    std::ostringstream script;
    script << "at " << RunStartFrame
           << " click menu.start\n+30 click tutorial.left\n+30 click tutorial.right\n";
    VehicleRun run(EmptyRoad, script.str(), 600);
    kd::GameObject* window = nullptr;
    run.stepTo(RunStartFrame + 20);
    window = run.scene().find(lane_input_names::Tutorial, true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->activeInHierarchy()) << "shown by Show_GameTutorial";
    EXPECT_TRUE(window->find("LeftButton")->activeSelf());
    EXPECT_FALSE(window->find("RightButton")->activeSelf());
    EXPECT_TRUE(run.messages("Call_GameStart").empty()) << "the tutorial, not the run, comes first";

    run.stepTo(RunStartFrame + 45);
    EXPECT_FALSE(window->find("LeftButton")->activeSelf());
    EXPECT_TRUE(window->find("RightButton")->activeSelf());

    run.stepTo(RunStartFrame + 90);
    EXPECT_FALSE(window->activeSelf()) << "hidden by the right step";

    // The right step sends Call_GameStart before Event_TutorialRight, both on its release frame.
    const auto lines = run.game().lines("msg");
    std::vector<std::string> order;
    for (const auto& line : lines) {
        const std::string id = line["id"];
        if (id == "Call_GameStart" || id == "Event_TutorialRight" || id == "Event_TutorialLeft")
            order.push_back(id);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"Event_TutorialLeft", "Call_GameStart", "Event_TutorialRight"}));
    std::vector<int> lanes;
    for (const auto& line : run.messages("Event_Touch_RoadLine"))
        lanes.push_back(line["v"].get<int>());
    EXPECT_EQ(lanes, (std::vector<int>{1, 2}));
    EXPECT_FLOAT_EQ(run.game().lines("probe").back()["car"]["x"].get<float>(), 0.6f);
}

} // namespace
