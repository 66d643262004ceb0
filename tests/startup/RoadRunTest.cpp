// The road in the real scene, headless: segments leapfrog under the moving car root (shown by the probe
// line), groups come with moved segments during a run, a reset clears them, and --road-groups replaces the
// groups.
#include "startup/HeadlessGame.h"
#include "support/TempFolder.h"

#include "engine/scene/Scene.h"
#include "game/core/MessageManager.h"
#include "game/scene/SceneNames.h"
#include "game/world/RoadGroups.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using kd::test::HeadlessGame;
using kd::test::headlessOptions;

// The live children of a segment: the group it carries.
std::vector<kd::GameObject*> carried(kd::GameObject& segment) {
    std::vector<kd::GameObject*> out;
    for (auto* child : segment.children())
        if (!child->destroyRequested()) out.push_back(child);
    return out;
}

struct RoadRun {
    HeadlessGame game;
    kd::GameObject& car;
    kd::GameObject* segments[2];

    explicit RoadRun(kd::app::Options options)
        : game(std::move(options)), car(*game.scene().find(scene_names::KestrinCar, true)),
          segments{game.scene().find(scene_names::RoadSegment0, true),
                   game.scene().find(scene_names::RoadSegment1, true)} {
        game.step(100); // past Event_Game_Init: the play field and its scroller are up
    }
    void send(MessageID id) { MessageManager::Instance()->Send(id, nullptr); }
    /// The car root's world y; the car moves it, or this test does while the scene has no car component.
    void carTo(float y) { car.transform().setPosition({0.0f, y, 0.0f}); }
    static std::vector<float> road(const nlohmann::json& probe) {
        return probe["road"].get<std::vector<float>>();
    }
};

kd::app::Options probing(std::int64_t frames) {
    auto options = headlessOptions(frames);
    options.probeEvery = 1;
    return options;
}

// Pickups only: the car driving straight up the middle is never caught, so the run never halts.
const char* PickupGroups = R"({"groups": [
    {"name": "left jewels", "objects": [{"type": "jewel", "lane": 0, "y": 3}, {"type": "jewel", "lane": 0, "y": 6}]},
    {"name": "right fuel", "objects": [{"type": "fuel", "lane": 3, "y": 9}]},
    {"name": "star", "objects": [{"type": "invincibility", "lane": 1, "y": 12}]}]})";

TEST(RoadRunTest, SegmentsLeapfrogOnePerFrameWithAGroupEachDuringARun) {
    const kd::test::TempFile groups("kd-road-groups-pickups.json", PickupGroups);
    auto options = probing(2000);
    options.roadGroups = groups.path();
    RoadRun run(options);
    run.send(MessageID::Call_GameStart);
    run.game.step();
    const std::size_t firstProbe = run.game.lines("probe").size();

    // A fast car (four times the normal speed) passes a checkpoint every 0.7 s; a jump of three segment
    // lengths in one frame is worked off one segment per frame.
    float y = 0.0f;
    int moves = 0;
    for (int frame = 0; frame < 300; ++frame) {
        y += (frame == 150 ? 42.0f : 20.0f / 60.0f);
        run.carTo(y);
        const float topBefore = std::max(run.segments[0]->transform().localPosition().y,
                                         run.segments[1]->transform().localPosition().y);
        run.game.step();
        for (kd::GameObject* segment : run.segments) {
            if (segment->transform().localPosition().y > topBefore) {
                ++moves;
                const auto held = carried(*segment);
                ASSERT_EQ(held.size(), 1u) << "frame " << run.game.frame();
                EXPECT_EQ(held[0]->transform().localPosition(), (kd::Vec3{0.0f, 0.0f, 0.0f}));
                EXPECT_FALSE(held[0]->children().empty()) << "a group holds its road objects";
            }
        }
    }
    EXPECT_EQ(moves, 10) << "the car reached y 142: checkpoints 14 to 140 are behind it";

    const auto probes = run.game.lines("probe");
    ASSERT_GT(probes.size(), firstProbe + 299);
    for (std::size_t i = firstProbe; i < probes.size(); ++i) {
        const auto road = RoadRun::road(probes[i]);
        ASSERT_EQ(road.size(), 2u);
        EXPECT_FLOAT_EQ(road[1] - road[0], 14.0f)
            << "bottom to top, one segment apart, frame " << probes[i]["f"];
        const auto before = RoadRun::road(probes[i - 1]);
        EXPECT_TRUE(road == before || road[0] == before[1])
            << "at most one segment moved, frame " << probes[i]["f"];
        EXPECT_LE(road[0], probes[i]["car"]["y"].get<float>() + 1e-3f) << "the car is never below the road";
    }

    // A reset clears the groups and puts the segments back at 0 and 14, as the probe shows.
    run.carTo(0.0f);
    run.send(MessageID::Event_GameReset);
    run.game.step(2);
    EXPECT_EQ(RoadRun::road(run.game.lines("probe").back()), (std::vector<float>{0.0f, 14.0f}));
    for (kd::GameObject* segment : run.segments)
        EXPECT_TRUE(carried(*segment).empty());
}

TEST(RoadRunTest, ProbeLineCarriesEveryField) {
    RoadRun run(probing(200));
    const auto probe = run.game.lines("probe").back();
    for (const char* key : {"t", "timescale", "car", "police", "road", "fuel", "score"})
        EXPECT_TRUE(probe.contains(key)) << key;
    for (const char* key : {"y", "x", "shift", "rot"})
        EXPECT_TRUE(probe["car"].contains(key)) << key;
    EXPECT_NEAR(probe["t"].get<double>(), 100.0 / 60.0, 1e-6);
    EXPECT_EQ(probe["timescale"], 1.0);
}

TEST(RoadRunTest, RoadGroupsOptionReplacesTheShippedGroups) {
    const kd::test::TempFile file(
        "kd-road-groups-solo.json",
        R"({"groups": [{"name": "solo", "objects": [{"type": "jewel", "lane": 2, "y": 7}]}]})");
    auto options = probing(600);
    options.roadGroups = file.path();
    RoadRun run(options);
    run.send(MessageID::Call_GameStart);
    run.game.step();
    for (int move = 1; move <= 3; ++move) {
        run.carTo(14.0f * static_cast<float>(move) + 0.5f);
        run.game.step(2);
    }
    for (kd::GameObject* segment : run.segments) {
        const auto groups = carried(*segment);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0]->name(), "solo");
        ASSERT_EQ(groups[0]->children().size(), 1u);
        EXPECT_EQ(groups[0]->children()[0]->transform().localPosition().x, 0.6f);
    }
}

TEST(RoadRunTest, ARefusedRoadGroupsFileStopsTheStart) {
    const kd::test::TempFile file(
        "kd-road-groups-bad.json",
        R"({"groups": [{"name": "bad", "objects": [{"type": "jewel", "lane": 4, "y": 7}]}]})");
    auto options = headlessOptions(10);
    options.roadGroups = file.path();
    try {
        HeadlessGame game(options);
        FAIL() << "the file was taken";
    } catch (const kd::RoadGroupsError& e) {
        EXPECT_NE(std::string(e.what()).find("kd-road-groups-bad.json"), std::string::npos) << e.what();
        EXPECT_EQ(e.group(), 0u);
        EXPECT_EQ(e.object(), 0u);
    }
}

} // namespace
