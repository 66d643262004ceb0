// Chases in the real scene, headless, read from the trace: when and where the first police car comes, the
// jump and the creep shown by the probe, the late lane following, the catch, and police cars wrecked on
// traffic.
#include "police/ChaseRun.h"

#include "engine/physics/BoxCollider.h"
#include "engine/render/Label.h"
#include "game/scene/VehicleBuilder.h"
#include "game/vehicles/GetScore.h"
#include "game/vehicles/NormalCar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using kd::test::ChaseRun;
using kd::test::oneGroup;

constexpr int Fps = ChaseRun::Fps;
constexpr std::int64_t Start = ChaseRun::StartFrame;
const std::string EmptyRoad = oneGroup("empty", "[]");

std::string scriptAt(std::int64_t frame, const std::string& command) {
    return "at " + std::to_string(frame) + " " + command + "\n";
}

float policeLine(const nlohmann::json& probe) {
    return probe["police"]["line"].get<float>();
}
float policeX(const nlohmann::json& probe) {
    return probe["police"]["x"].get<float>();
}

// Where the first police car comes: 2 to 4 s after the start, in the lane touched last, else in the middle.
struct FirstCarCase {
    std::string script;
    float x;
};

void PrintTo(const FirstCarCase& c, std::ostream* os) {
    *os << "comes in at x " << c.x;
}

class FirstPoliceCarTest : public ::testing::TestWithParam<FirstCarCase> {};

TEST_P(FirstPoliceCarTest, ComesTwoToFourSecondsAfterTheStartInTheLastTouchedLane) {
    std::set<std::int64_t> waits;
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        ChaseRun run(EmptyRoad, GetParam().script, seed);
        run.start();
        run.game.step(5 * Fps);
        const std::int64_t first = run.firstPoliceFrame(Start);
        ASSERT_GE(first, 0) << "seed " << seed;
        EXPECT_GE(first - Start, 2 * Fps - 1) << "seed " << seed;
        EXPECT_LE(first - Start, 4 * Fps + 1) << "seed " << seed;
        waits.insert(first - Start);
        const auto probe = *run.probe(first);
        EXPECT_FLOAT_EQ(policeX(probe), GetParam().x) << "seed " << seed;
        EXPECT_LT(policeLine(probe), PoliceLine::SpeedUpMaxPosY) << "it comes from below and jumps";
        EXPECT_TRUE(run.probe(first - 1)->at("police").is_null());
    }
    EXPECT_GT(waits.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lanes, FirstPoliceCarTest,
                         ::testing::Values(FirstCarCase{"", 0.0f},
                                           FirstCarCase{scriptAt(Start + 20, "click lane.0"), -1.8f},
                                           FirstCarCase{scriptAt(Start + 20, "click lane.3") +
                                                            scriptAt(Start + 60, "click lane.1"),
                                                        -0.6f}));

TEST(PoliceChaseTest, JumpsToMinusFivePointThreeAndCreepsToTheCarInFifteenPointNineSeconds) {
    ChaseRun run(EmptyRoad, "");
    // Nothing catches here: the chase alone, as the probe shows the line.
    run.carBody().find(vehicle_names::CarCollider)->getComponent<kd::BoxCollider>()->setEnabled(false);
    run.start();
    run.game.step(25 * Fps);
    const std::int64_t first = run.firstPoliceFrame(Start);
    ASSERT_GE(first, 0);
    std::int64_t jumped = -1, arrived = -1;
    for (std::int64_t f = first; f < run.game.frame(); ++f) {
        const float y = policeLine(*run.probe(f));
        if (jumped < 0 && y >= PoliceLine::JumpPosY - 1e-4f) jumped = f;
        if (arrived < 0 && y >= -1e-4f) arrived = f;
    }
    EXPECT_NEAR(static_cast<double>(jumped - first), 12, 1) << "the jump takes 0.2 s";
    EXPECT_NEAR(static_cast<double>(arrived - jumped), static_cast<double>(std::lround(15.9 * Fps)), 2)
        << "3 s per unit from -5.3";
    // Linear on the way: a third of a unit per second.
    EXPECT_NEAR(policeLine(*run.probe(jumped + 6 * Fps)), PoliceLine::JumpPosY + 2.0f, 0.02f);
    EXPECT_FLOAT_EQ(policeLine(*run.probe(run.game.frame())), 0.0f) << "level with the car, and it stays";
}

TEST(PoliceChaseTest, ThreeLaneTouchesWithinTheDelayGiveOneChangeToTheLast) {
    // The police car is there by 4 s; the touches come 5 s after the start, 4 frames apart.
    const std::int64_t t = Start + 5 * Fps;
    ChaseRun run(EmptyRoad, scriptAt(t, "click lane.2") + scriptAt(t + 4, "click lane.3") +
                                scriptAt(t + 8, "click lane.1"));
    run.start();
    run.game.step(7 * Fps);
    const auto touches = run.messages("Event_Touch_RoadLine");
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches.back()["v"], 1);
    const std::int64_t firstTouch = touches.front()["f"].get<std::int64_t>() + 1; // delivered a frame later

    // In the middle until 0.2 s after the first touch, then straight left to lane 1, never towards 2 or 3.
    for (std::int64_t f = Start + 4 * Fps + 2; f < firstTouch + 12; ++f)
        ASSERT_FLOAT_EQ(policeX(*run.probe(f)), 0.0f) << "frame " << f;
    float last = 0.0f;
    for (std::int64_t f = firstTouch + 12; f <= run.game.frame(); ++f) {
        const float x = policeX(*run.probe(f));
        EXPECT_LE(x, last + 1e-5f) << "frame " << f;
        last = x;
    }
    EXPECT_FLOAT_EQ(last, -0.6f);
    EXPECT_LE(std::abs(policeX(*run.probe(firstTouch + 12 + 4)) + 0.6f), 1e-4f) << "0.06 s for half a lane";
}

TEST(PoliceChaseTest, APoliceCarReachingTheCarInItsLaneCatchesIt) {
    ChaseRun run(EmptyRoad, scriptAt(Start + 60, "click lane.3"));
    run.start();
    const std::optional<int> frames =
        run.stepUntil([&] { return run.sentCount("Event_CatchBoss") > 0; }, 25 * Fps);
    ASSERT_TRUE(frames) << "caught";
    ASSERT_GT(*frames, 0);
    run.game.step(Fps);
    const std::int64_t caught = run.messageFrames("Event_CatchBoss").front();
    const auto events = run.lines("event");
    const bool reported = std::any_of(events.begin(), events.end(), [&](const nlohmann::json& e) {
        return e["f"] == caught && e["cat"] == "Play" && e["act"] == "Play_CrashKestrin_Police" &&
               e["label"] == "";
    });
    EXPECT_TRUE(reported);
    const auto atCatch = *run.probe(caught);
    EXPECT_FLOAT_EQ(policeX(atCatch), 1.8f) << "in the car's lane";
    EXPECT_GT(policeLine(atCatch), -1.9f) << "bumper to bumper";
    // The run stands still: the police car stays where it caught the car.
    const auto later = *run.probe(run.game.frame());
    EXPECT_EQ(later["timescale"], 0.0);
    EXPECT_FLOAT_EQ(policeLine(later), policeLine(*run.probe(caught + 1)));
}

// Puts a traffic car of the road in the police car's lane, just ahead of it and behind the player's car, so
// that the police car runs into it within a few frames. It takes the car farthest up the road, whose road
// piece is recycled last. Returns it, or nullptr while the road holds none.
NormalCar* trafficAheadOfPolice(ChaseRun& run) {
    NewPoliceCar* police = run.police();
    if (!police) return nullptr;
    NormalCar* chosen = nullptr;
    for (NormalCar* traffic : run.game.scene().findComponents<NormalCar>(false)) {
        if (traffic->gameObject().getComponent<kd::BoxCollider>()->isTrigger()) continue;
        if (!chosen || traffic->transform().position().y > chosen->transform().position().y) chosen = traffic;
    }
    if (!chosen) return nullptr;
    const kd::Vec3 p = police->transform().position();
    const float policeFront = p.y + 0.8f;
    const float halfLength = chosen->gameObject().getComponent<kd::BoxCollider>()->size().y / 2.0f;
    chosen->transform().setPosition({p.x, policeFront + 0.3f + halfLength, 0.0f});
    return chosen;
}

// Traffic two lanes left of the player's car, which drives in lane 1.
const std::string TrafficInLane0 = oneGroup("lane0", R"([{"type": "traffic", "lane": 0, "y": 7}])");

TEST(PoliceChaseTest, AnInvinciblePoliceCarKnocksTrafficAwayAndStaysInTheLine) {
    ChaseRun run(TrafficInLane0, "");
    run.start();
    run.send(MessageID::Event_Touch_RoadLine, 1);
    ASSERT_GT(run.stepUntil([&] { return run.police() != nullptr; }, 5 * Fps), 0);
    NewPoliceCar* police = run.police();
    ASSERT_TRUE(police->Invincible());
    ASSERT_TRUE(
        run.stepUntil([&] { return !run.game.scene().findComponents<NormalCar>(false).empty(); }, 4 * Fps));
    ASSERT_TRUE(police->Invincible());
    kd::Ref<NormalCar> traffic(trafficAheadOfPolice(run));
    ASSERT_TRUE(traffic);
    ASSERT_GT(run.stepUntil(
                  [&] { return traffic->gameObject().getComponent<kd::BoxCollider>()->isTrigger(); }, Fps),
              0)
        << "knocked away";
    ASSERT_TRUE(police->Invincible());
    run.game.step(Fps);
    EXPECT_GT(std::abs(traffic->transform().position().x), 3.0f) << "off the road";
    EXPECT_TRUE(run.messageFrames("Event_Collision_Police").empty());
    EXPECT_EQ(run.police(), police) << "still the car in play";
    EXPECT_FALSE(police->Wrecked());
}

TEST(PoliceChaseTest, AfterItsThreeSecondsAPoliceCarIsWreckedByTrafficAndTheNextOneComes) {
    ChaseRun run(TrafficInLane0, "");
    run.start();
    run.send(MessageID::Event_Touch_RoadLine, 1);
    ASSERT_GT(run.stepUntil([&] { return run.police() != nullptr; }, 5 * Fps), 0);
    NewPoliceCar* police = run.police();
    ASSERT_GT(run.stepUntil([&] { return !police->Invincible(); }, 4 * Fps), 0);
    kd::Ref<NewPoliceCar> wreck(police);
    kd::Ref<NormalCar> traffic(trafficAheadOfPolice(run));
    ASSERT_TRUE(traffic);
    ASSERT_GT(run.stepUntil([&] { return run.sentCount("Event_Collision_Police") > 0; }, Fps), 0);
    run.game.step();

    // Both messages in one frame, in this order, with the analytics report.
    const auto collision = run.messages("Event_Collision_Police");
    const auto destroy = run.messages("Event_Destroy_Police");
    ASSERT_EQ(collision.size(), 1u);
    ASSERT_EQ(destroy.size(), 1u);
    const std::int64_t crash = collision[0]["f"].get<std::int64_t>();
    EXPECT_EQ(destroy[0]["f"], crash);
    EXPECT_GE(collision[0]["n"].get<int>(), 2) << "the line and the camera";
    EXPECT_GE(destroy[0]["n"].get<int>(), 1) << "the score";
    const auto& lines = run.trace();
    const auto order = std::find_if(lines.begin(), lines.end(), [](const nlohmann::json& l) {
        return l["k"] == "msg" && (l["id"] == "Event_Collision_Police" || l["id"] == "Event_Destroy_Police");
    });
    EXPECT_EQ((*order)["id"], "Event_Collision_Police");
    const auto events = run.lines("event");
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const nlohmann::json& e) {
        return e["f"] == crash && e["act"] == "Play_CrashPolice";
    }));

    // The wreck rides with the traffic car, showing 100 one unit above it.
    ASSERT_TRUE(wreck);
    EXPECT_TRUE(wreck->Wrecked());
    EXPECT_EQ(wreck->gameObject().parent(), &traffic->gameObject());
    const float gap = wreck->transform().position().y - traffic->transform().position().y;
    GetScore* popUp = wreck->gameObject().getComponentInChildren<GetScore>(true);
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->Text()->text(), "100");
    EXPECT_EQ(popUp->transform().localPosition(), (kd::Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(wreck->CollisonEffect->activeSelf());
    run.game.step(Fps);
    ASSERT_TRUE(wreck);
    EXPECT_NEAR(wreck->transform().position().y - traffic->transform().position().y, gap, 1e-3f);
    EXPECT_FALSE(traffic->gameObject().getComponent<kd::BoxCollider>()->isTrigger())
        << "the traffic car drives on";

    // The line dropped back at once and sends the next car 2 to 4 s after the crash arrived.
    EXPECT_FLOAT_EQ(run.line().transform().localPosition().y, PoliceLine::StarPosY);
    run.game.step(4 * Fps);
    const std::int64_t next = run.firstPoliceFrame(crash + 1);
    ASSERT_GE(next, 0);
    EXPECT_GE(next - (crash + 1), 2 * Fps - 1);
    EXPECT_LE(next - (crash + 1), 4 * Fps + 1);
    EXPECT_NE(run.police(), wreck.get());
    EXPECT_FLOAT_EQ(policeX(*run.probe(next)), -0.6f) << "in the lane touched last";
}

} // namespace
