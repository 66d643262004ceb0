// The car meets traffic in the real scene: stopped by a traffic car it is caught (and a continue drives
// through it), while invincible it smashes traffic off the road, and a lane change that ends beside traffic
// is no contact.
#include "vehicles/VehicleRun.h"

#include "support/StepUntil.h"

#include "engine/physics/BoxCollider.h"
#include "engine/render/Label.h"
#include "game/scene/VehicleBuilder.h"
#include "game/vehicles/NewKestrinCar.h"
#include "game/vehicles/NormalCar.h"

#include <cmath>
#include <sstream>

namespace {

using kd::test::RunStartFrame;
using kd::test::VehicleRun;

// One traffic car in lane 1 at y 34 (on the first group's segment at 28), driving up.
constexpr const char* TrafficAhead = R"({"groups": [{"name": "ahead", "objects": [
    {"type": "traffic", "lane": 1, "y": 6}]}]})";

std::string inLane1() {
    std::ostringstream script;
    script << "at " << RunStartFrame + 5 << " key left\n";
    return script.str();
}

NormalCar* firstTraffic(kd::Scene& scene) {
    return scene.findComponent<NormalCar>(false);
}

/// Steps until `message` has been sent at all (now or in a frame to come), at most `frames` frames.
std::optional<int> stepUntilEverSent(VehicleRun& run, const std::string& message, int frames) {
    return run.stepUntil([&] { return !run.messages(message).empty(); }, frames);
}

TEST(TrafficContactTest, StoppedByTrafficTheCarIsCaughtAtTheContactPoint) {
    VehicleRun run(TrafficAhead, inLane1(), 3000);
    run.start();
    ASSERT_TRUE(stepUntilEverSent(run, "Event_CatchBoss", 1500));
    const auto catchLine = run.messages("Event_CatchBoss")[0];
    EXPECT_TRUE(catchLine["v"].is_null());

    NormalCar* traffic = firstTraffic(run.scene());
    ASSERT_NE(traffic, nullptr);
    EXPECT_TRUE(traffic->gameObject().getComponent<kd::BoxCollider>()->isTrigger()) << "it no longer blocks";

    // The crash burst shows where the car's nose met the traffic car's tail.
    kd::GameObject* crash = run.car().find(vehicle_names::Crash);
    ASSERT_NE(crash, nullptr);
    EXPECT_TRUE(crash->activeSelf());
    const kd::Vec3 p = crash->transform().position();
    const float nose = run.car().transform().position().y + 0.74f;
    const float tail = traffic->transform().position().y -
                       traffic->gameObject().getComponent<kd::BoxCollider>()->size().y / 2;
    EXPECT_NEAR(p.x, -0.6f, 0.45f) << "within the overlap of the two cars";
    EXPECT_GE(p.y, tail - 1e-3f);
    EXPECT_LE(p.y, nose + 1e-3f);
    EXPECT_LT(nose - tail, 0.2f) << "caught at the first touch";

    // The run controller freezes the run: the car stands still from then on.
    run.game().step(5);
    EXPECT_EQ(run.game().lines("timescale").back()["v"], 0.0);
    const float frozenY = run.car().transform().position().y;
    run.game().step(30);
    EXPECT_FLOAT_EQ(run.car().transform().position().y, frozenY);
    EXPECT_EQ(run.messages("Event_CatchBoss").size(), 1u);
}

TEST(TrafficContactTest, AContinueDrivesThroughTheTrafficCarThatStoppedTheCar) {
    VehicleRun run(TrafficAhead, inLane1(), 3000);
    run.start();
    ASSERT_TRUE(stepUntilEverSent(run, "Event_CatchBoss", 1500));
    run.game().step(10);
    // As the continue window does when a continue is taken.
    run.scene().clock().setTimeScale(1.0f);
    run.send(MessageID::Hide_GameConitnueWindow, true);
    run.send(MessageID::Call_GameContinue);
    const std::size_t fullFuelBefore = run.messages("Event_Item_FullFuel").size();
    run.game().step(60);

    const auto fullFuel = run.messages("Event_Item_FullFuel");
    ASSERT_GT(fullFuel.size(), fullFuelBefore) << "the continue refills the gauge";
    EXPECT_TRUE(fullFuel[fullFuelBefore]["v"].is_null());
    EXPECT_EQ(run.messages("Event_CatchBoss").size(), 1u) << "the trigger no longer stops the car";
    EXPECT_FALSE(run.car().find(vehicle_names::Crash)->activeSelf());
    EXPECT_FLOAT_EQ(run.game().lines("probe").back()["car"]["x"].get<float>(), -0.6f) << "still in lane 1";
}

TEST(TrafficContactTest, InvincibleTheCarSmashesTrafficOffTheRoad) {
    VehicleRun run(TrafficAhead, inLane1(), 3000);
    run.start();
    run.send(MessageID::Event_Start_Turbo, 5.0f);
    ASSERT_TRUE(stepUntilEverSent(run, "Event_Collision_NormalCar", 900));
    EXPECT_TRUE(run.messages("Event_CatchBoss").empty());
    const std::int64_t smashFrame = run.messages("Event_Collision_NormalCar")[0]["f"];

    // Back to the normal speed, so that the road piece holding the traffic car stays while it flies.
    run.send(MessageID::Event_End_Turbo);
    kd::Ref<NormalCar> traffic = firstTraffic(run.scene());
    ASSERT_TRUE(traffic);
    EXPECT_TRUE(traffic->gameObject().getComponent<kd::BoxCollider>()->isTrigger());
    const kd::Vec3 before = traffic->transform().position();

    // The smash is reported to analytics and scores an 80-point pop-up one unit above the traffic car.
    bool reported = false;
    for (const auto& e : run.game().lines("event"))
        reported = reported || (e["act"] == "Play_CrashKestrin_Car" && e["f"] == smashFrame);
    EXPECT_TRUE(reported);
    kd::GameObject* group = traffic->gameObject().parent();
    kd::GameObject* popUp = nullptr;
    for (auto* child : group->children())
        if (child->name() == "GetScore04") popUp = child;
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->getComponent<kd::Label>()->text(), "80");
    EXPECT_NEAR(popUp->transform().position().y, before.y + 1.0f, 1e-3f);
    EXPECT_NE(run.scene().find("Effect_Collision"), nullptr) << "the collision burst plays";

    // Struck from below it flies off to one side, 8 to 12 units up the road, three quarters of a turn
    // clockwise.
    run.game().step(61);
    ASSERT_TRUE(traffic);
    const kd::Vec3 after = traffic->transform().position();
    EXPECT_FLOAT_EQ(std::abs(after.x), 7.0f);
    EXPECT_GE(after.y - before.y, 8.0f - 1e-3f);
    EXPECT_LE(after.y - before.y, 12.0f + 1e-3f);
    EXPECT_FLOAT_EQ(traffic->transform().eulerZ(), -270.0f);
    EXPECT_EQ(run.messages("Event_Collision_NormalCar").size(), 1u) << "a smashed car cannot be struck twice";
}

// The car passes a traffic car in lane 2 from lane 1 and, once beside it, steps right into its side.
TEST(TrafficContactTest, StruckFromTheLeftItFliesToTheRight) {
    constexpr const char* Beside = R"({"groups": [{"name": "beside", "objects": [
        {"type": "traffic", "lane": 2, "y": 3}]}]})";
    VehicleRun run(Beside, inLane1(), 3000);
    run.start();
    run.send(MessageID::Event_Start_Turbo, 5.0f);
    kd::Ref<NormalCar> traffic;
    kd::GameObject* body = run.car().find("LeftRightMoveCar");
    for (int i = 0; i < 900; ++i) {
        run.game().step();
        traffic = firstTraffic(run.scene());
        if (traffic && body->transform().position().y >= traffic->transform().position().y) break;
    }
    ASSERT_TRUE(traffic);
    // The same input path as a script's key step.
    run.game().session().keyDown("right");
    run.game().step();
    run.game().session().keyUp("right");
    ASSERT_TRUE(stepUntilEverSent(run, "Event_Collision_NormalCar", 30));
    run.send(MessageID::Event_End_Turbo);
    run.game().step(61);
    ASSERT_TRUE(traffic);
    EXPECT_FLOAT_EQ(traffic->transform().position().x, 7.0f);
}

// The car weaves between lanes 1 and 2 past traffic standing in lanes 0 and 3: every change ends beside them.
TEST(TrafficContactTest, ALaneChangeEndingBesideTrafficIsNoContact) {
    constexpr const char* Flanks = R"({"groups": [{"name": "flanks", "objects": [
        {"type": "traffic", "lane": 0, "y": 1}, {"type": "traffic", "lane": 3, "y": 1}]}]})";
    std::ostringstream script;
    for (int i = 0; i < 110; ++i)
        script << "at " << RunStartFrame + 5 + 6 * i << (i % 2 == 0 ? " key left\n" : " key right\n");
    VehicleRun run(Flanks, script.str(), 3000);
    run.start();
    // The first group (on the segment at y 28) stays until the car passes y 42.
    std::vector<kd::Ref<NormalCar>> flanks;
    for (int i = 0; i < 900 && run.car().transform().position().y < 41.5f; ++i) {
        run.game().step();
        if (flanks.empty())
            for (NormalCar* t : run.scene().findComponents<NormalCar>(false))
                flanks.emplace_back(t);
    }
    ASSERT_EQ(flanks.size(), 2u);
    const float carY = run.car().transform().position().y;
    for (const auto& t : flanks) {
        ASSERT_TRUE(t);
        EXPECT_GT(carY, t->transform().position().y + 2.0f) << "passed it";
    }
    EXPECT_TRUE(run.messages("Event_CatchBoss").empty());
    EXPECT_TRUE(run.messages("Event_Collision_NormalCar").empty());
    EXPECT_GE(run.messages("Event_Touch_RoadLine").size(), 70u);
}

} // namespace
