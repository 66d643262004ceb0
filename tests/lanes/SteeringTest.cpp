// Steering from a reset by the arrow keys, the on-screen left/right buttons and the lane touch areas: the
// lane commands sent and where the car ends up.
#include "vehicles/VehicleRun.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using kd::test::FirstInputFrame;
using kd::test::RunStartFrame;
using kd::test::VehicleRun;

// One group with an empty object list, so the road puts nothing in the car's way.
constexpr const char* EmptyRoad = R"({"groups": [{"name": "empty", "objects": []}]})";
// Indexed by lane number, left to right. Lanes lie 1.2 apart and x = 0 falls between lanes 1 and
// 2, which is why a first step goes to 1 or 2.
const float LaneX[4] = {-1.8f, -0.6f, 0.6f, 1.8f};

// One press a step: 'L' / 'R' a step left or right, a digit a touch on that lane.
struct Steering {
    const char* name;
    // Read character by character up to the terminating null.
    const char* presses;
    std::vector<int> lanes; // the lane commands sent, in order
};

void PrintTo(const Steering& s, std::ostream* os) {
    *os << s.name;
}

enum class Device { Keys, Buttons };

void PrintTo(Device device, std::ostream* os) {
    *os << (device == Device::Keys ? "Keys" : "Buttons");
}

// Turns one press into a script command. A digit gives the same lane touch for both devices; a
// character that is neither a digit from 0 to 3 nor 'L' counts as a step right.
std::string command(char press, Device device) {
    if (press >= '0' && press <= '3') return std::string("click lane.") + press;
    const bool left = press == 'L';
    if (device == Device::Keys) return left ? "key left" : "key right";
    return left ? "click hud.left" : "click hud.right";
}

// Collects the lane numbers in the order they were logged, repeats included, so a step against the
// road's edge shows up as a second equal entry.
std::vector<int> lanesSent(const VehicleRun& run) {
    std::vector<int> out;
    for (const auto& line : run.messages("Event_Touch_RoadLine"))
        out.push_back(line["v"].get<int>());
    return out;
}

class SteeringTest : public ::testing::TestWithParam<std::tuple<Steering, Device>> {};

TEST_P(SteeringTest, StepsFromTheLastSteppedLaneAndRepeatTheEdge) {
    const auto& [s, device] = GetParam();
    std::ostringstream script;
    int frame = FirstInputFrame;
    // Presses are 12 frames apart, and frame ends 12 past the last one. "LLL" presses at offsets
    // 0, 12 and 24 and leaves frame at 36, so the run below goes on to offset 56 and the last
    // slide has time to finish.
    for (const char* p = s.presses; *p; ++p, frame += 12)
        script << "at " << frame << ' ' << command(*p, device) << '\n';
    VehicleRun run(EmptyRoad, script.str(), 600);
    run.start();
    run.stepTo(frame + 20);

    EXPECT_EQ(lanesSent(run), s.lanes);
    // The newest probe line, taken long after the last press, shows the car at rest.
    const auto probe = run.game().lines("probe").back();
    EXPECT_FLOAT_EQ(probe["car"]["x"].get<float>(), LaneX[s.lanes.back()])
        << "the car stands in the last lane";
}

// Six press sequences on two devices make twelve tests. In "3L" the touch sends lane 3, yet the
// following step sends 1 and not 2: steps count from the last stepped lane, which a touch leaves
// alone.
INSTANTIATE_TEST_SUITE_P(FromAReset, SteeringTest,
                         ::testing::Combine(::testing::Values(Steering{"LeftGoesToLane1", "L", {1}},
                                                              Steering{"RightGoesToLane2", "R", {2}},
                                                              Steering{"LeftEdgeRepeats", "LLL", {1, 0, 0}},
                                                              Steering{"RightEdgeRepeats", "RRR", {2, 3, 3}},
                                                              Steering{"RightThenLeft", "RL", {2, 1}},
                                                              Steering{
                                                                  "TouchDoesNotMoveTheStep", "3L", {3, 1}}),
                                            ::testing::Values(Device::Keys, Device::Buttons)),
                         [](const auto& testInfo) {
                             // Builds names such as LeftGoesToLane1_Keys. They have to be unique
                             // and free of spaces, as GoogleTest uses them in test names.
                             return std::string(std::get<0>(testInfo.param).name) +
                                    (std::get<1>(testInfo.param) == Device::Keys ? "_Keys" : "_Buttons");
                         });

TEST(SteeringReset, AResetMakesTheNextStepStartOverFromTheMiddle) {
    std::ostringstream script;
    // A "+n" line counts from the line before it, so the keys fall at offsets 5, 17 and 77 from
    // the run's start.
    script << "at " << RunStartFrame + 5 << " key right\n+12 key right\n+60 key left\n";
    VehicleRun run(EmptyRoad, script.str(), 600);
    run.start();
    run.stepTo(RunStartFrame + 40);
    // Sent at offset 40, after both steps right have been logged and before the left key at 77.
    // Moving it outside that gap would change what the test shows.
    run.send(MessageID::Event_GameReset);
    run.stepTo(RunStartFrame + 100);
    EXPECT_EQ(lanesSent(run), (std::vector<int>{2, 3, 1})) << "left after the reset: lane 1, not lane 2";
}

TEST(SteeringKeys, OnlyTheFirstKeyOfAFrameCountsAndUpDownAskForTurboAndFuel) {
    std::ostringstream script;
    // "+0" puts the right key into the same frame as the left one. The up and down arrows follow
    // at offsets 5 + 12 = 17 and 17 + 12 = 29, the frames checked below.
    script << "at " << RunStartFrame + 5 << " key left\n+0 key right\n+12 key up\n+12 key down\n";
    VehicleRun run(EmptyRoad, script.str(), 600);
    run.start();
    run.stepTo(RunStartFrame + 40);
    EXPECT_EQ(lanesSent(run), (std::vector<int>{1})) << "left and right in one frame: only left";
    const auto turbo = run.messages("Event_Input_TurboButton");
    // Stops the test here if nothing was sent, since the next line reads the first entry.
    ASSERT_FALSE(turbo.empty());
    EXPECT_EQ(turbo[0]["f"], RunStartFrame + 17) << "sent in the frame the up arrow went down";
    const auto fullFuel = run.messages("Event_Item_FullFuel");
    ASSERT_FALSE(fullFuel.empty());
    EXPECT_EQ(fullFuel[0]["f"], RunStartFrame + 29);
    EXPECT_TRUE(fullFuel[0]["v"].is_null()) << "the down arrow sends no payload";
}

} // namespace
