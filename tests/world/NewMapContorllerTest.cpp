// The road scroller: leapfrogging segments, one move per frame, groups during a run, halts and resets.
#include "game/world/NewMapContorller.h"
#include "run/BusFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kd::test::BusWorld;

// Tests the road scroller in a small scene with two stacked segments, a car placed by hand and a
// chosen number of group templates. A test sets the car's height or sends a message, steps the
// frame, then reads back the segment heights and the live children of each segment. Checkpoints
// lie 14 units apart, and passing one sends the lowest segment 28 units up to the top of the list.
// The car has to be placed before the step, because the scroller looks at it during the frame.
struct RoadWorld {
    BusWorld bus;
    kd::GameObject& road;
    kd::GameObject& lower;
    kd::GameObject& upper;
    kd::GameObject& car;
    NewMapContorller& scroller;

    // Members are initialised in declaration order, so the bus has to stay first: all the objects
    // after it are created in its scene.
    explicit RoadWorld(int groupCount = 3, std::uint64_t seed = 7)
        : bus(seed), road(bus.scene().createObject("Road")),
          lower(bus.scene().createObject("RoadSegment0", &road)),
          upper(bus.scene().createObject("RoadSegment1", &road)), car(bus.scene().createObject("KestrinCar")),
          scroller(road.addComponent<NewMapContorller>()) {
        // The lower segment stays at 0, so the heights expected in the tests are all multiples of
        // 14.
        upper.transform().setLocalPosition({0.0f, 14.0f, 0.0f});
        for (int i = 0; i < groupCount; ++i) {
            const std::string name = "Group" + std::to_string(i);
            // The template is stored under "G/Group0" but named "Group0", and the plain name is
            // what a spawned group reports.
            bus.scene().templates().add(
                "G/" + name,
                kd::Template{name, [](kd::GameObject& root) { root.scene().createObject("Item", &root); }});
            scroller.RoadObjectList.push_back(bus.scene().templates().find("G/" + name));
        }
        // Listed bottom to top: the tests take back() as the segment that moved last and front()
        // as the next to move.
        scroller.RoadList = {&lower.transform(), &upper.transform()};
        scroller.KestrinCar = &car.transform();
    }
    void carAt(float y) { car.transform().setPosition({0.0f, y, 0.0f}); }
    /// Segment y, bottom to top as the scroller lists them.
    std::vector<float> ys() const {
        std::vector<float> out;
        for (auto* t : scroller.RoadList)
            out.push_back(t->localPosition().y);
        return out;
    }
    /// The live children of a segment.
    static std::vector<kd::GameObject*> groups(const kd::Transform* segment) {
        std::vector<kd::GameObject*> out;
        // A replaced group stays a child until the end of the frame, so those already marked for
        // destruction are left out.
        for (auto* child : segment->gameObject().children())
            if (!child->destroyRequested()) out.push_back(child);
        return out;
    }
    // The scroller's update comes before the message within this step, so a change of state shows
    // in road movement only from the next frame.
    void deliver(MessageID id) {
        bus.send(id);
        bus.step();
    }
};

TEST(NewMapContorllerTest, IdleRoadLeapfrogsWithoutObjects) {
    RoadWorld world;
    world.carAt(13.9f);
    world.bus.step();
    EXPECT_EQ(world.ys(), (std::vector<float>{0.0f, 14.0f}));
    world.carAt(14.1f);
    world.bus.step();
    EXPECT_EQ(world.ys(), (std::vector<float>{14.0f, 28.0f}));
    EXPECT_EQ(world.scroller.RoadList.back(), &world.lower.transform()) << "the lower segment went on top";
    // The moved segment gets z 0.1 while the one left in place keeps 0.
    EXPECT_FLOAT_EQ(world.lower.transform().localPosition().z, 0.1f);
    EXPECT_FLOAT_EQ(world.upper.transform().localPosition().z, 0.0f);
    EXPECT_TRUE(RoadWorld::groups(&world.lower.transform()).empty());
    // The index counts moves that placed a group, so an idle move leaves it at 0.
    EXPECT_EQ(world.scroller.RoadIndex(), 0);
}

TEST(NewMapContorllerTest, PassingSeveralCheckpointsMovesOneSegmentPerFrame) {
    RoadWorld world;
    world.carAt(60.0f); // four checkpoints (14, 28, 42, 56) behind the car at once
    std::vector<std::vector<float>> seen;
    for (int frame = 0; frame < 6; ++frame) {
        world.bus.step();
        seen.push_back(world.ys());
    }
    // From {0, 14}, each frame lifts the lower segment by 28 and the checkpoint by 14. After four
    // frames the checkpoint is 70, beyond the car at 60, so the last two frames change nothing.
    const std::vector<std::vector<float>> expected{{14, 28}, {28, 42}, {42, 56},
                                                   {56, 70}, {56, 70}, {56, 70}};
    EXPECT_EQ(seen, expected);
    EXPECT_FLOAT_EQ(world.scroller.NextCheckPos(), 70.0f);
}

TEST(NewMapContorllerTest, DuringARunEachMovedSegmentGetsOneGroupAtItsOrigin) {
    RoadWorld world;
    world.deliver(MessageID::Call_GameStart);
    EXPECT_TRUE(RoadWorld::groups(&world.lower.transform()).empty()) << "the first two segments start empty";
    EXPECT_TRUE(RoadWorld::groups(&world.upper.transform()).empty());
    std::set<std::string> names;
    for (int move = 1; move <= 12; ++move) {
        // Move 1 puts the car at 14.5, just past checkpoint 14, and the lower segment goes from 0
        // to 28, which is 14 * (1 + 1). The half unit never reaches the following checkpoint, so
        // there is one move per pass.
        world.carAt(14.0f * static_cast<float>(move) + 0.5f);
        world.bus.step();
        const kd::Transform* moved = world.scroller.RoadList.back();
        ASSERT_FLOAT_EQ(moved->localPosition().y, 14.0f * static_cast<float>(move + 1));
        const auto carried = RoadWorld::groups(moved);
        ASSERT_EQ(carried.size(), 1u) << "the old group goes before the new one comes";
        EXPECT_EQ(carried[0]->transform().localPosition(), (kd::Vec3{0.0f, 0.0f, 0.0f}));
        EXPECT_FLOAT_EQ(carried[0]->transform().position().y, 14.0f * static_cast<float>(move + 1));
        names.insert(carried[0]->name());
        world.bus.step(); // the replaced group is destroyed at the end of the frame
    }
    EXPECT_EQ(world.scroller.RoadIndex(), 12);
    // The set drops repeats, so a size of 3 means each registered name appeared at least once, in
    // whatever order.
    EXPECT_EQ(names.size(), 3u) << "over twelve moves every one of three groups comes up";
}

// From the second move on, the other segment still carries a copy of Group0, and the moved one
// must get its own all the same.
TEST(NewMapContorllerTest, WithOneGroupEveryMovedSegmentCarriesIt) {
    RoadWorld world(1);
    world.deliver(MessageID::Call_GameStart);
    for (int move = 1; move <= 4; ++move) {
        world.carAt(14.0f * static_cast<float>(move) + 0.5f);
        world.bus.step();
        const auto carried = RoadWorld::groups(world.scroller.RoadList.back());
        ASSERT_EQ(carried.size(), 1u);
        EXPECT_EQ(carried[0]->name(), "Group0");
    }
}

TEST(NewMapContorllerTest, CatchHaltsTheRoadAndAContinueResumesFromTheSameCheckpoint) {
    // Both messages must halt the road in the same way, so each one runs the whole scenario in a
    // fresh world.
    for (const MessageID halt : {MessageID::Event_GameConitnue, MessageID::Event_GameOver}) {
        SCOPED_TRACE(MessageIDName(halt));
        RoadWorld world;
        world.deliver(MessageID::Call_GameStart);
        world.carAt(14.5f);
        world.bus.step();
        world.deliver(halt);
        // The car is now past checkpoint 28, so only the halt keeps the segments still for these
        // three frames.
        world.carAt(40.0f);
        world.bus.step(3);
        EXPECT_EQ(world.ys(), (std::vector<float>{14.0f, 28.0f}));
        world.deliver(MessageID::Call_GameContinue); // checks resume in the next frame
        world.bus.step();
        // One move shows that checkpoint 28 survived the halt; the next is 42, still ahead of the
        // car at 40.
        EXPECT_EQ(world.ys(), (std::vector<float>{28.0f, 42.0f}));
        EXPECT_EQ(RoadWorld::groups(world.scroller.RoadList.back()).size(), 1u)
            << "a continued run gets groups";
        // The front segment was filled by the move before the halt, so its group has lasted
        // through both halt and continue.
        EXPECT_EQ(RoadWorld::groups(world.scroller.RoadList.front()).size(), 1u)
            << "and keeps the ones it had";
    }
}

TEST(NewMapContorllerTest, ResetClearsTheGroupsAndPutsTheSegmentsBack) {
    RoadWorld world;
    world.deliver(MessageID::Call_GameStart);
    for (int move = 1; move <= 3; ++move) {
        world.carAt(14.0f * static_cast<float>(move) + 0.5f);
        world.bus.step();
    }
    // Left at 42.5, the car would be past the restored checkpoint of 14 and the next step would
    // move the road again.
    world.carAt(0.0f); // the car goes back to the origin on the same reset
    world.deliver(MessageID::Event_GameReset);
    world.bus.step();
    EXPECT_EQ(world.ys(), (std::vector<float>{0.0f, 14.0f}));
    for (const auto* segment : world.scroller.RoadList)
        EXPECT_TRUE(RoadWorld::groups(segment).empty());
    EXPECT_FALSE(world.scroller.GameStart());
    EXPECT_FLOAT_EQ(world.scroller.NextCheckPos(), 14.0f);
    EXPECT_EQ(world.scroller.RoadIndex(), 3) << "the count of groups is never reset";

    // Idle again: a move carries nothing until the next run starts.
    world.carAt(14.5f);
    // The car passes checkpoint 14 again, so a segment does move here, but without a group.
    world.bus.step();
    EXPECT_TRUE(RoadWorld::groups(world.scroller.RoadList.back()).empty());
}

TEST(NewMapContorllerTest, ResetInTheFrameOfAMoveStillClearsTheNewGroup) {
    RoadWorld world;
    world.deliver(MessageID::Call_GameStart);
    for (int move = 1; move <= 2; ++move) {
        world.carAt(14.0f * static_cast<float>(move) + 0.5f);
        world.bus.step();
    }
    // The third move replaces the first group in the update; the reset arrives later in the same frame,
    // while the replaced group is still waiting for the end of the frame.
    world.carAt(42.5f);
    // Sent before the step, so the third move and the reset fall into one frame.
    world.bus.send(MessageID::Event_GameReset);
    world.bus.step();
    world.bus.step();
    // At the reset one segment holds two children, the replaced group and its successor, and both
    // must go. Heights are not checked, because the car still stands past the restored checkpoint
    // and the idle road goes on moving.
    for (const auto* segment : world.scroller.RoadList)
        EXPECT_TRUE(RoadWorld::groups(segment).empty());
}

} // namespace
