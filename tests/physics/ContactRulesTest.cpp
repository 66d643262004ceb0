// What counts as a touch and who hears it: triggers, switching to trigger, layer filtering, shared receivers,
// neighbours that do not touch, the dispatch order and a frozen time scale.
#include "physics/ContactFixture.h"

namespace kd::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using TriggerTest = ContactTest;

TEST_F(TriggerTest, EitherSideATriggerGivesTriggerEntriesToBoth) {
    // The jewel is a trigger in both rounds. One trigger is enough to make the entry a trigger one
    // for both sides.
    for (bool carIsTrigger : {false, true}) {
        SCOPED_TRACE(carIsTrigger ? "both triggers" : "solid car");
        hits.clear();
        GameObject& jewel = box("Jewel", {0.0f, 0.0f}, {0.5f, 0.5f}, 0.0f, true);
        GameObject& car = box("Car", {0.0f, -3.0f}, {1.0f, 2.0f}, 0.0f, carIsTrigger);
        step();
        moveTo(car, {0.2f, -1.0f});
        step();
        EXPECT_THAT(lines(take()), ElementsAre("Jewel trigger Car", "Car trigger Jewel"));
        scene.destroyImmediate(&jewel);
        scene.destroyImmediate(&car);
    }
}

TEST_F(TriggerTest, SolidTurnedTriggerKeepsTheTouchAndReportsTheNextOneAsTrigger) {
    GameObject& traffic = box("Traffic", {0.0f, 0.0f}, {1.0f, 2.0f});
    // The centres are 1.9 apart and the half heights add up to 2, so the boxes overlap by 0.1 from
    // the start.
    GameObject& car = box("Car", {0.0f, -1.9f}, {1.0f, 2.0f});
    // In the car's callback c.collider is the other side, so this turns the traffic into a trigger
    // during dispatch. The entry being delivered stays solid for both.
    car.getComponent<Recorder>()->onSolid = [](const Collision& c) { c.collider->setTrigger(true); };
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Traffic solid Car", "Car solid Traffic"));
    EXPECT_TRUE(colliderOf(traffic).isTrigger());

    step(2);
    EXPECT_THAT(take(), IsEmpty()) << "the ongoing touch is not reported again";
    EXPECT_TRUE(world.touching(colliderOf(car), colliderOf(traffic)));

    // At 2.1 there is a gap of 0.1. The step in between is needed: without it the world would not
    // see the boxes apart, and the return would not count as a new touch.
    moveTo(car, {0.0f, -2.1f}); // apart
    step();
    moveTo(car, {0.0f, -1.9f}); // and back in: the car passes through a trigger
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Traffic trigger Car", "Car trigger Traffic"));

    // The switch back happens during a running touch, so it reports nothing by itself. The boxes
    // must part and meet again before the new kind is heard.
    colliderOf(traffic).setTrigger(false);
    moveTo(car, {0.0f, -2.1f});
    step();
    moveTo(car, {0.0f, -1.9f});
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Traffic solid Car", "Car solid Traffic")) << "solid again";
}

using FilterTest = ContactTest;

TEST_F(FilterTest, MasksMustAcceptEachOthersLayer) {
    struct Case {
        const char* name;
        int carLayer, trafficLayer;
        std::uint32_t carMask, trafficMask;
        bool touches;
    };
    // Bit n of a mask stands for layer n, so ~(1u << 2) accepts everything but layer 2. One
    // refusing side is enough to prevent the touch. The last case uses the top bit, which is why
    // the shifts are unsigned.
    const Case cases[] = {
        {"defaults", 0, 0, Collider::AllLayers, Collider::AllLayers, true},
        {"car ignores layer 2", 1, 2, ~(1u << 2), Collider::AllLayers, false},
        {"traffic ignores layer 1", 1, 2, Collider::AllLayers, ~(1u << 1), false},
        {"both accept each other only", 1, 2, 1u << 2, 1u << 1, true},
        {"layer 31", 31, 0, 1u, 1u << 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& traffic = box("Traffic", {0.0f, 0.0f});
        GameObject& car = box("Car", {0.0f, 0.9f});
        traffic.setLayer(c.trafficLayer);
        car.setLayer(c.carLayer);
        colliderOf(traffic).setCollisionMask(c.trafficMask);
        colliderOf(car).setCollisionMask(c.carMask);
        step();
        // A touch gives two hits, one for each side's recorder.
        EXPECT_EQ(take().size(), c.touches ? 2u : 0u);
        scene.destroyImmediate(&traffic);
        scene.destroyImmediate(&car);
    }
}

TEST_F(FilterTest, ChangesApplyOnTheNextStepWhileTheBoxesOverlap) {
    GameObject& traffic = box("Traffic", {0.0f, 0.0f});
    GameObject& car = box("Car", {0.0f, 0.9f});
    // The boxes overlap by 0.1 from the start and do not move in this test, so each change seen
    // below comes from masks and layers alone.
    colliderOf(car).setCollisionMask(~(1u << 3));
    traffic.setLayer(3);
    step(2);
    EXPECT_THAT(take(), IsEmpty());

    colliderOf(car).setCollisionMask(Collider::AllLayers);
    step();
    EXPECT_EQ(take().size(), 2u) << "allowed again: the overlap begins at once";

    // This takes a running touch away: the car moves to a layer that the traffic then refuses.
    // After the step the pair no longer touches, so going back to layer 0 begins a new touch.
    car.setLayer(5);
    colliderOf(traffic).setCollisionMask(~(1u << 5));
    step();
    EXPECT_FALSE(world.touching(colliderOf(car), colliderOf(traffic)));
    car.setLayer(0);
    step();
    EXPECT_EQ(take().size(), 2u) << "a layer change is picked up too";
}

TEST_F(FilterTest, AttachedObjectHearsChildContactsAndItsOwnCollidersNeverTouch) {
    // A car root with a solid body and a trigger on children, both reporting to the root.
    GameObject& root = scene.createObject("CarRoot");
    root.addComponent<Recorder>(hits);
    GameObject& body = box("Body", {0.0f, 0.0f}, {1.0f, 2.0f});
    GameObject& sensor = box("Sensor", {0.0f, 0.0f}, {1.2f, 2.2f}, 0.0f, true);
    body.setParent(&root);
    sensor.setParent(&root);
    // Both colliders now report to the root as well as to their own objects. Sharing that receiver
    // is what keeps body and sensor from touching, although they overlap completely.
    colliderOf(body).setAttachedObject(&root);
    colliderOf(sensor).setAttachedObject(&root);
    step(2);
    EXPECT_THAT(take(), IsEmpty()) << "colliders of one receiver do not touch";

    GameObject& traffic = box("Traffic", {0.0f, 5.0f}, {1.0f, 2.0f});
    step();
    // Moving the root carries both children. The body's top reaches 4.1 and the sensor's 4.2,
    // while the traffic starts at 4, so both touches begin in the same step.
    root.transform().setPosition({0.0f, 3.1f, 0.0f});
    step();
    // The body's touch comes first because it registered before the sensor. Within a touch the
    // collider's own object hears first, then the root, then the other side. The traffic is told
    // of the child that was hit and not of the root.
    EXPECT_THAT(lines(take()),
                ElementsAre("Body solid Traffic", "CarRoot solid Traffic", "Traffic solid Body",
                            "Sensor trigger Traffic", "CarRoot trigger Traffic", "Traffic trigger Sensor"));
    (void)traffic;
}

using NeighbourTest = ContactTest;

TEST_F(NeighbourTest, BoxesApartByLessThanTheSkinDoNotTouch) {
    struct Case {
        float gap; // between the car's right side and the neighbour's left side; negative overlaps
        bool neighbourIsTrigger;
        bool touches;
    };
    // Box2D surrounds polygons with a thin skin, which could make near neighbours count as
    // touching. Gaps of 0.005 and 0.0005 must stay silent, while an overlap of 0.005 must be
    // reported, for solid boxes and triggers alike.
    const Case cases[] = {{0.005f, false, false}, {0.0005f, false, false}, {-0.005f, false, true},
                          {0.005f, true, false},  {0.0005f, true, false},  {-0.005f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "gap " << c.gap << (c.neighbourIsTrigger ? " trigger" : " solid"));
        GameObject& car = box("Car", {0.0f, -3.0f}, {1.0f, 2.0f});
        GameObject& neighbour =
            box("Neighbour", {1.0f + c.gap, 0.3f}, {1.0f, 2.0f}, 0.0f, c.neighbourIsTrigger);
        step();
        // The car's right side is at 0.5 and the neighbour's left side at 0.5 plus the gap, so
        // only the gap decides the result.
        moveTo(car, {0.0f, 0.0f}); // drives up beside it
        step(2);
        EXPECT_EQ(take().size(), c.touches ? 2u : 0u);
        EXPECT_EQ(world.touching(colliderOf(car), colliderOf(neighbour)), c.touches);
        scene.destroyImmediate(&car);
        scene.destroyImmediate(&neighbour);
    }
}

using OrderTest = ContactTest;

TEST_F(OrderTest, TouchesGoByRegistrationOfTheirCollidersWhateverBox2DFindsFirst) {
    // Registered in the order A, B, C, D; the touches A-C, A-D and B-D begin in one step.
    GameObject& a = box("A", {0.0f, 10.0f});
    GameObject& b = box("B", {20.0f, 10.0f});
    GameObject& c = box("C", {40.0f, 10.0f});
    GameObject& d = box("D", {60.0f, 10.0f});
    a.addComponent<Recorder>(hits, "second");
    step();
    // The boxes are moved in reverse order so that the order of movement cannot produce the
    // expected result. A spans 0 to 1, B 1.8 to 2.8, C -0.9 to 0.1 and D 0.9 to 1.9, which gives
    // three overlaps of 0.1 and no others.
    moveTo(d, {1.4f, 0.0f});
    moveTo(c, {-0.4f, 0.0f});
    moveTo(b, {2.3f, 0.0f});
    moveTo(a, {0.5f, 0.0f});
    step();
    // Touches are sorted by the earlier collider and then by the later one, so A-C and A-D precede
    // B-D. Both recorders on A hear a touch before the other side does.
    EXPECT_THAT(lines(take()), ElementsAre("A solid C", "A/second solid C", "C solid A", "A solid D",
                                           "A/second solid D", "D solid A", "B solid D", "D solid B"));
}

TEST_F(OrderTest, AColliderReEnabledKeepsItsRank) {
    GameObject& a = box("A", {0.0f, 10.0f});
    GameObject& b = box("B", {0.0f, 0.0f});
    // If enabling gave A a new rank, it would come after B and the two lines below would swap.
    colliderOf(a).setEnabled(false);
    colliderOf(a).setEnabled(true);
    moveTo(a, {0.0f, 0.5f});
    step();
    EXPECT_THAT(lines(take()), ElementsAre("A solid B", "B solid A"));
    (void)b;
}

using FrozenTimeTest = ContactTest;

TEST_F(FrozenTimeTest, NoTouchBeginsWhileTheTimeScaleIsZero) {
    GameObject& traffic = box("Traffic", {0.0f, 0.0f}, {1.0f, 2.0f});
    GameObject& jewel = box("Jewel", {0.0f, 4.0f}, {0.5f, 0.5f}, 0.0f, true);
    GameObject& car = box("Car", {0.0f, -1.9f}, {1.0f, 2.0f});
    step();
    EXPECT_EQ(take().size(), 2u) << "the catch";

    scene.clock().setTimeScale(0.0f);
    step();
    // The car leaves the traffic and crosses the jewel while time stands still. Neither the
    // crossing nor the separation may be reported later.
    moveTo(car, {0.0f, 4.0f}); // onto the jewel and off again while frozen
    step(2);
    moveTo(car, {3.0f, 0.0f});
    step(2);
    // This box overlaps the car by 0.1 and is still there when time runs again, so it is the one
    // touch that has to begin then.
    GameObject& other = box("Other", {3.0f, 1.9f}, {1.0f, 2.0f}); // appears on the car and stays
    step(2);
    EXPECT_THAT(take(), IsEmpty());

    scene.clock().setTimeScale(1.0f);
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Car solid Other", "Other solid Car"))
        << "only what still overlaps when time runs again, once";
    // Two more steps show that the delayed touch is delivered once and not on every step.
    step(2);
    EXPECT_THAT(take(), IsEmpty());
    // The separation from the traffic happened during the freeze, and the world must know of it
    // afterwards.
    EXPECT_FALSE(world.touching(colliderOf(car), colliderOf(traffic)));
    (void)jewel;
    (void)other;
}

TEST_F(FrozenTimeTest, ATouchFromBeforeTheFreezeIsNotReplayed) {
    box("Traffic", {0.0f, 0.0f}, {1.0f, 2.0f});
    box("Car", {0.0f, -1.9f}, {1.0f, 2.0f});
    step();
    ASSERT_EQ(take().size(), 2u);
    scene.clock().setTimeScale(0.0f);
    // The boxes overlap throughout the freeze, so the touch that began before it simply goes on,
    // and running time again must not count it as new.
    step(3);
    scene.clock().setTimeScale(1.0f);
    step(2);
    EXPECT_THAT(take(), IsEmpty());
}

} // namespace
} // namespace kd::test
