// Colliders joining and leaving: inactive objects, disabled colliders, destruction during dispatch, failing
// callbacks and set-up errors.
#include "physics/ContactFixture.h"

#include <stdexcept>

namespace kd::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using ColliderLifecycleTest = ContactTest;

// Each way of switching off must take the pickup's collider out of the world's count and bring it
// back, whether the switch is on the collider, its object or a parent.
TEST_F(ColliderLifecycleTest, InactiveObjectsAndDisabledCollidersTouchNothingUntilTheyComeBack) {
    enum class Off { Collider, Object, Parent };
    for (Off how : {Off::Collider, Off::Object, Off::Parent}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The holder has no collider. It is there so that the Parent round can switch the pickup
        // off through its ancestor.
        GameObject& holder = scene.createObject("Holder");
        GameObject& pickup = box("Pickup", {0.0f, 0.0f}, {0.5f, 0.5f}, 0.0f, true);
        pickup.setParent(&holder);
        GameObject& car = box("Car", {0.0f, -5.0f});
        auto switchOff = [&](bool off) {
            if (how == Off::Collider) colliderOf(pickup).setEnabled(!off);
            if (how == Off::Object) pickup.setActive(!off);
            if (how == Off::Parent) holder.setActive(!off);
        };
        // The pickup goes off before the first step, so no touch exists yet that could carry over.
        // The count of 1 is the car alone.
        switchOff(true);
        step();
        EXPECT_EQ(world.colliderCount(), 1u);
        moveTo(car, {0.0f, 0.0f});
        step(2);
        EXPECT_THAT(take(), IsEmpty());

        switchOff(false);
        // The collider is counted again at once, without a step, but its touch with the car waits
        // for the next step.
        EXPECT_EQ(world.colliderCount(), 2u);
        step();
        EXPECT_THAT(lines(take()), ElementsAre("Pickup trigger Car", "Car trigger Pickup"))
            << "back in: the overlap is a new touch";
        // Destroying the holder takes its child, the pickup, along. Each round has to end with an
        // empty world, or leftovers would touch the next round's boxes.
        scene.destroyImmediate(&holder);
        scene.destroyImmediate(&car);
        EXPECT_EQ(world.colliderCount(), 0u);
    }
}

TEST_F(ColliderLifecycleTest, ADestroyedColliderLeavesTheWorldAtTheEndOfTheFrame) {
    GameObject& a = box("A", {0.0f, 0.0f});
    GameObject& b = box("B", {0.0f, 5.0f});
    // Only the collider is destroyed. Object A and its recorder live on, so a hit would still be
    // written down if the collider took part.
    scene.destroy(&colliderOf(a));
    step();
    EXPECT_EQ(world.colliderCount(), 1u);
    // The centres are now 0.5 apart and the half heights add up to 1, so the boxes would overlap
    // if A still had its collider.
    moveTo(b, {0.0f, 0.5f});
    step();
    EXPECT_THAT(take(), IsEmpty());
}

TEST_F(ColliderLifecycleTest, ObjectsAskedToBeDestroyedTakePartInNoNewTouch) {
    GameObject& root = scene.createObject("Group");
    GameObject& traffic = box("Traffic", {0.0f, 0.0f});
    traffic.setParent(&root);
    box("Car", {0.0f, 0.9f});
    // The request comes before the step in which Traffic and Car, overlapping by 0.1, would begin
    // to touch. It names only the parent, so it must count for the child as well.
    scene.destroy(&root); // e.g. a road piece recycled in an update
    step();
    EXPECT_THAT(take(), IsEmpty());
    EXPECT_EQ(world.colliderCount(), 1u);
}

using DispatchDestructionTest = ContactTest;

// Two touches begin in one step, Jewel with Car and Fuel with Car. The first callback switches the
// car off, and everything still to be delivered must then be dropped, including what the fuel
// would hear.
TEST_F(DispatchDestructionTest, CallbacksStopForCollidersDestroyedOrSwitchedOffMidDispatch) {
    enum class Act { DestroyNow, DestroyAtFrameEnd, Deactivate, DisableCollider };
    for (Act act : {Act::DestroyNow, Act::DestroyAtFrameEnd, Act::Deactivate, Act::DisableCollider}) {
        SCOPED_TRACE(static_cast<int>(act));
        // The jewel registers first, so its callback runs before the car hears anything.
        GameObject& jewel = box("Jewel", {0.0f, 0.0f}, {0.5f, 0.5f}, 0.0f, true);
        GameObject& fuel = box("Fuel", {0.0f, 0.6f}, {0.5f, 0.5f}, 0.0f, true);
        GameObject& car = box("Car", {0.0f, -5.0f});
        car.addComponent<Recorder>(hits, "second");
        // The reference turns false once the car is destroyed, which lets the test check this
        // without using a dangling pointer.
        Ref<GameObject> carRef(&car);
        // The hook receives the other side's collider, here the car's, so all four acts hit the
        // car while its own callbacks are still pending.
        jewel.getComponent<Recorder>()->onTrigger = [&, act](Collider& other) {
            GameObject& o = other.gameObject();
            if (act == Act::DestroyNow) scene.destroyImmediate(&o);
            if (act == Act::DestroyAtFrameEnd) scene.destroy(&o);
            if (act == Act::Deactivate) o.setActive(false);
            if (act == Act::DisableCollider) other.setEnabled(false);
        };
        step();
        // The car now spans y from -0.3 to 0.7, the jewel reaches up to 0.25 and the fuel starts
        // at 0.35, so both overlap it.
        moveTo(car, {0.0f, 0.2f}); // onto the jewel and the fuel at once
        step();
        EXPECT_THAT(lines(take()), ElementsAre("Jewel trigger Car"))
            << "the car and its touch with the fuel are off";
        // Both ways of destroying are complete when the step returns. In the other two rounds the
        // car still exists and must be removed before the next round.
        if (act == Act::DestroyNow || act == Act::DestroyAtFrameEnd) {
            EXPECT_FALSE(carRef);
        } else {
            scene.destroyImmediate(&car);
        }
        scene.destroyImmediate(&jewel);
        scene.destroyImmediate(&fuel);
    }
}

TEST_F(DispatchDestructionTest, AnObjectDestroyingItselfSilencesItsLaterComponents) {
    GameObject& traffic = box("Traffic", {0.0f, 0.0f});
    GameObject& car = box("Car", {0.0f, -5.0f});
    car.addComponent<Recorder>(hits, "second");
    // The recorder writes its hit before it runs the hook, so "Car solid Traffic" is still listed.
    // The "second" recorder comes later on the same object and hears nothing.
    car.getComponent<Recorder>()->onSolid = [&](const Collision&) { scene.destroy(&car); };
    step();
    moveTo(car, {0.0f, -0.9f});
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Traffic solid Car", "Car solid Traffic"));
    (void)traffic;
}

TEST_F(DispatchDestructionTest, AFailingCallbackIsLoggedAndTheOthersStillHear) {
    std::vector<std::string> errors;
    // The sink keeps error entries only, so other log output cannot change the count checked
    // below.
    scene.log().addSink([&](LogLevel level, const std::string& text) {
        if (level == LogLevel::Error) errors.push_back(text);
    });
    box("Traffic", {0.0f, 0.0f});
    GameObject& car = box("Car", {0.0f, 0.9f});
    // The hit is already recorded when this throws. The exception must not leave step(), and it
    // must not stop the second recorder on the same object.
    car.getComponent<Recorder>()->onSolid = [](const Collision&) { throw std::runtime_error("boom"); };
    car.addComponent<Recorder>(hits, "second");
    step();
    EXPECT_THAT(lines(take()),
                ElementsAre("Traffic solid Car", "Car solid Traffic", "Car/second solid Traffic"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("onCollisionEnter failed: boom"));
}

TEST(ColliderSetupTest, AColliderNeedsTheContactWorld) {
    Scene scene;
    GameObject& o = scene.createObject("Car");
    // A plain try block is used because the message is checked as well as the type. FAIL returns
    // from the test if nothing was thrown.
    try {
        o.addComponent<BoxCollider>();
        FAIL() << "expected an error";
    } catch (const std::logic_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("ContactWorld"));
    }
    EXPECT_THROW(ContactWorld::of(scene), std::logic_error);
}

TEST(ColliderSetupTest, BoxSidesMustBePositive) {
    EXPECT_THROW(BoxCollider({0.0f, 1.0f}), std::invalid_argument);
    EXPECT_THROW(BoxCollider({1.0f, -2.0f}), std::invalid_argument);
    BoxCollider box;
    // A refused size leaves the old one in place, so the box keeps its default of 1 by 1.
    EXPECT_THROW(box.setSize({1.0f, 0.0f}), std::invalid_argument);
    EXPECT_EQ(box.size(), (Vec2{1.0f, 1.0f}));
}

TEST_F(ColliderLifecycleTest, AColliderScaledToNothingTouchesNothing) {
    GameObject& a = box("A", {0.0f, 0.0f});
    box("B", {0.0f, 0.0f});
    // A zero scale on one axis is enough to leave the box without area, although both boxes sit on
    // the same spot.
    a.transform().setLocalScale({0.0f, 1.0f, 1.0f});
    step();
    EXPECT_THAT(take(), IsEmpty());
    a.transform().setLocalScale({1.0f, 1.0f, 1.0f});
    step();
    EXPECT_EQ(take().size(), 2u) << "grown back: the overlap begins";
}

TEST_F(ColliderLifecycleTest, ASizeChangeIsPickedUp) {
    GameObject& a = box("A", {0.0f, 0.0f});
    // The half heights add up to 1.0 and the centres are 1.2 apart, a gap of 0.2. With a height of
    // 2 the sum becomes 1.5 and the boxes overlap, without either object moving.
    box("B", {0.0f, 1.2f});
    step();
    EXPECT_THAT(take(), IsEmpty());
    colliderOf(a).setSize({1.0f, 2.0f});
    step();
    EXPECT_EQ(take().size(), 2u);
}

// Colliders that stay put for many steps rest in Box2D; they must still meet whatever moves onto them,
// appears on them, grows into them or is let through by a filter change, and they must not touch each other
// anew.
TEST_F(ColliderLifecycleTest, CollidersLeftInPlaceStillMeetWhatComesToThem) {
    GameObject& jewel = box("Jewel", {0.0f, 0.0f}, {0.5f, 0.5f}, 0.0f, true);
    GameObject& traffic = box("Traffic", {3.0f, 0.0f}, {1.0f, 2.0f});
    GameObject& car = box("Car", {-3.0f, 0.0f}, {1.0f, 2.0f});
    // Thirty steps at 60 per second are half a second without movement, which lets the bodies come
    // to rest.
    step(30);
    EXPECT_THAT(take(), IsEmpty());

    // The car's right side lands at x 0, past the jewel's left side at -0.25.
    moveTo(car, {-0.5f, 0.0f}); // onto the resting jewel
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Jewel trigger Car", "Car trigger Jewel"));
    step(30);
    EXPECT_THAT(take(), IsEmpty()) << "a touch between two resting colliders is not reported again";

    GameObject& cone = box("Cone", {3.0f, 1.5f}); // appears on the resting traffic car
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Traffic solid Cone", "Cone solid Traffic"));

    // The car leaves first so that the growing traffic meets only the jewel. At six times its
    // width the traffic spans x from 0 to 6, and the jewel reaches 0.25. The cone's touch is
    // already running and is not reported again.
    moveTo(car, {-3.0f, 0.0f});
    step();
    traffic.transform().setLocalScale({6.0f, 1.0f, 1.0f}); // grows into the resting jewel
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Jewel trigger Traffic", "Traffic trigger Jewel"));

    moveTo(car, {-3.0f, 5.0f});
    GameObject& wall = box("Wall", {-3.0f, 8.0f});
    wall.setLayer(3);
    // The mask drops layer 3 before the car moves onto the wall, so the overlap exists for thirty
    // steps without a touch.
    colliderOf(car).setCollisionMask(~(1u << 3));
    moveTo(car, {-3.0f, 7.5f});
    step(30);
    EXPECT_THAT(take(), IsEmpty());
    // Nothing moves here, so the filter change alone has to make the world look at this resting
    // pair again.
    colliderOf(car).setCollisionMask(Collider::AllLayers); // both resting, then let through
    step();
    EXPECT_THAT(lines(take()), ElementsAre("Car solid Wall", "Wall solid Car"));
    (void)jewel;
    (void)cone;
}

} // namespace
} // namespace kd::test
