// Lane changes as the probe line shows them: the visible car slides at 0.05 s per unit of x (one lane in 0.06
// s) and tilts towards the new lane on the way.
#include "vehicles/VehicleRun.h"

#include <cmath>
#include <string>

namespace {

using kd::test::FirstInputFrame;
using kd::test::RunStartFrame;
using kd::test::VehicleRun;

// A road with nothing on it: lane changes only.
constexpr const char* EmptyRoad = R"({"groups": [{"name": "empty", "objects": []}]})";
constexpr double Frame = 1.0 / 60.0;

struct Change {
    const char* name;
    int from;
    int to;
    double seconds;
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class LaneChangeTest : public ::testing::TestWithParam<Change> {};

const float LaneX[4] = {-1.8f, -0.6f, 0.6f, 1.8f};

// The car first settles in `from` by a lane touch, then a second touch sends it to `to` at frame `at`.
TEST_P(LaneChangeTest, SlidesAtTheLanePaceAndTiltsTowardsTheNewLane) {
    const Change& c = GetParam();
    const int at = FirstInputFrame + 30;
    const std::string script = "at " + std::to_string(FirstInputFrame) + " click lane." +
                               std::to_string(c.from) + "\nat " + std::to_string(at) + " click lane." +
                               std::to_string(c.to) + "\n";
    VehicleRun run(EmptyRoad, script, 400);
    run.start();
    run.stepTo(at + 30);

    const auto touches = run.messages("Event_Touch_RoadLine");
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[1]["f"], at);
    EXPECT_EQ(touches[1]["v"], c.to);

    // Delivered one frame after the touch; each probe is taken after the frame's tweens.
    const float x0 = LaneX[c.from], x1 = LaneX[c.to];
    EXPECT_FLOAT_EQ(run.probeAt(at)["car"]["x"].get<float>(), x0)
        << "nothing moves in the frame of the touch";
    const float first = run.probeAt(at + 1)["car"]["x"].get<float>();
    const double measured = Frame * std::abs(x1 - x0) / std::abs(first - x0);
    EXPECT_NEAR(measured, c.seconds, 1e-4) << "duration from the first frame's share of the way";

    const int frames = static_cast<int>(std::ceil(c.seconds / Frame - 1e-9));
    for (int i = 1; i < frames; ++i) {
        const float x = run.probeAt(at + i)["car"]["x"].get<float>();
        EXPECT_NEAR(x, x0 + (x1 - x0) * static_cast<float>(i * Frame / c.seconds), 1e-4f) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(run.probeAt(at + frames)["car"]["x"].get<float>(), x1) << "arrived on the lane centre";

    // Moving left tilts counter-clockwise (+35), moving right clockwise (-35); upright again at the end.
    const float tilt = x1 < x0 ? 35.0f : -35.0f;
    float peak = 0.0f;
    for (int i = 1; i <= frames + 1; ++i) {
        const float rot = run.probeAt(at + i)["car"]["rot"].get<float>();
        const float signedRot = rot > 180.0f ? rot - 360.0f : rot;
        EXPECT_LE(std::abs(signedRot), 35.0f + 1e-3f);
        if (std::abs(signedRot) > std::abs(peak)) peak = signedRot;
    }
    EXPECT_NEAR(run.probeAt(at + 1)["car"]["rot"].get<float>(),
                tilt * static_cast<float>(Frame / (0.9 * c.seconds)), 1e-3f);
    EXPECT_FLOAT_EQ(peak, tilt);
    EXPECT_FLOAT_EQ(run.probeAt(at + frames + 3)["car"]["rot"].get<float>(), 0.0f);
    EXPECT_FLOAT_EQ(run.probeAt(at + frames + 3)["car"]["shift"].get<float>(), 0.0f) << "no turbo shift";
}

INSTANTIATE_TEST_SUITE_P(Lanes, LaneChangeTest,
                         ::testing::Values(Change{"OneLaneRight", 1, 2, 0.06},
                                           Change{"OneLaneLeft", 3, 2, 0.06},
                                           Change{"TwoLanesLeft", 3, 1, 0.12},
                                           Change{"WholeRoadRight", 0, 3, 0.18}));

TEST(LaneChangeFromStart, InnerLanesAreHalfALaneAwayFromTheStart) {
    const std::string script = "at " + std::to_string(RunStartFrame + 10) + " key left\n";
    VehicleRun run(EmptyRoad, script, 400);
    run.start();
    run.stepTo(RunStartFrame + 20);
    const int at = RunStartFrame + 10;
    EXPECT_FLOAT_EQ(run.probeAt(at)["car"]["x"].get<float>(), 0.0f) << "the car starts between lanes 1 and 2";
    // 0.6 units: 0.03 s, two frames.
    EXPECT_NEAR(run.probeAt(at + 1)["car"]["x"].get<float>(), -0.6f * static_cast<float>(Frame / 0.03),
                1e-4f);
    EXPECT_FLOAT_EQ(run.probeAt(at + 2)["car"]["x"].get<float>(), -0.6f);
}

} // namespace
