// Scene objects and components: callbacks and their order, activity, destruction and handles.
#include "support/TestWorld.h"

#include <gtest/gtest.h>

namespace {

using kd::test::TestWorld;

// Components write "name:callback" into a list owned by the test, so a whole run of scene
// callbacks can be compared as strings, order included. Tests clear the list between phases, which
// leaves just the callbacks of the phase being checked. Other tests here cover lookups, templates,
// the active flags of a tree and the random generator that drives the mixed changes to that tree.
// Several tests depend on creation order, because components start and update in the order in
// which they were added.
struct Events : kd::Component {
    std::vector<std::string>* out = nullptr;
    std::string name;
    void awake() override { record("awake"); }
    void start() override { record("start"); }
    void update() override { record("update"); }
    void onEnable() override { record("enable"); }
    void onDisable() override { record("disable"); }
    void onDestroy() override { record("destroy"); }
    void record(const std::string& what) {
        // A component without a list stays silent, so the null default needs no setup.
        if (out) out->push_back(name + ":" + what);
    }
};

// Sets its fields before awake runs, which addComponent calls at once.
struct NamedEvents : Events {
    NamedEvents(std::vector<std::string>* o, std::string n) {
        out = o;
        name = std::move(n);
    }
};

TEST(SceneTest, CallbacksRunInFrameOrderAndStartOnlyOnce) {
    std::vector<std::string> log; // outlives the world: components record into it while it is torn down
    TestWorld world;
    world.scene->createObject("a").addComponent<NamedEvents>(&log, "a");
    world.scene->createObject("b").addComponent<NamedEvents>(&log, "b");
    // awake and enable have run inside addComponent, before any frame was stepped.
    EXPECT_EQ(log, (std::vector<std::string>{"a:awake", "a:enable", "b:awake", "b:enable"}));
    log.clear();
    world.step(2);
    // Both starts come before the first update, so an update may count on every component of that
    // frame having started. The second frame adds updates only.
    EXPECT_EQ(log, (std::vector<std::string>{"a:start", "b:start", "a:update", "b:update", "a:update",
                                             "b:update"}));
}

TEST(SceneTest, InactiveParentStopsUpdatesAndDefersStart) {
    std::vector<std::string> log; // outlives the world: components record into it while it is torn down
    TestWorld world;
    auto& parent = world.scene->createObject("parent");
    auto& child = world.scene->createObject("child", &parent);
    parent.setActive(false);
    // The child is active itself but its parent is not. The component is therefore awakened at
    // once, while enable and start are held back until the parent is active.
    child.addComponent<NamedEvents>(&log, "c");
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    world.step(2);
    EXPECT_EQ(log, (std::vector<std::string>{"c:awake"}));
    parent.setActive(true);
    world.step();
    EXPECT_EQ(log, (std::vector<std::string>{"c:awake", "c:enable", "c:start", "c:update"}));
    log.clear();
    parent.setActive(false);
    // No step is needed: disable is called from within setActive.
    EXPECT_EQ(log, (std::vector<std::string>{"c:disable"}));
}

TEST(SceneTest, DestructionHappensAtTheEndOfTheFrameAndHandlesReadNone) {
    std::vector<std::string> log; // outlives the world: components record into it while it is torn down
    TestWorld world;
    auto& parent = world.scene->createObject("parent");
    auto& child = world.scene->createObject("child", &parent);
    auto& comp = child.addComponent<NamedEvents>(&log, "c");
    kd::Ref<kd::GameObject> parentRef(&parent), childRef(&child);
    kd::Ref<Events> compRef(&comp);
    world.step();
    log.clear();
    // Destroying the parent takes the child and its component along, though only the parent is
    // named. The update of the current frame still runs first, which is why the log below begins
    // with c:update.
    world.scene->destroy(&parent);
    EXPECT_TRUE(childRef) << "still there until the frame ends";
    world.step();
    EXPECT_EQ(log, (std::vector<std::string>{"c:update", "c:disable", "c:destroy"}));
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(compRef);
    // The second argument includes inactive objects, so a null result means the child is gone and
    // not merely switched off.
    EXPECT_EQ(world.scene->find("child", true), nullptr);
}

TEST(SceneTest, DelayedDestructionCountsScaledTime) {
    TestWorld world;
    auto& object = world.scene->createObject("fx");
    kd::Ref<kd::GameObject> ref(&object);
    world.scene->destroy(&object, 0.5f);
    // Half a second is 30 frames of 1/60 s. These 20 count, the 100 at time scale zero do not, and
    // the last 10 are split into 9 and 1 to pin the exact frame.
    world.step(20);
    world.scene->clock().setTimeScale(0.0f);
    world.step(100);
    EXPECT_TRUE(ref);
    world.scene->clock().setTimeScale(1.0f);
    world.step(9);
    EXPECT_TRUE(ref);
    world.step(1);
    EXPECT_FALSE(ref);
}

TEST(SceneTest, FindByNamePathAndComponentType) {
    std::vector<std::string> log;
    TestWorld world;
    auto& window = world.scene->createObject("Window");
    auto& back = world.scene->createObject("Back", &window);
    auto& icon = world.scene->createObject("Icon", &back);
    auto& comp = icon.addComponent<NamedEvents>(&log, "i");
    // The path starts below the window, so the window's own name is not part of it.
    EXPECT_EQ(window.find("Back/Icon"), &icon);
    EXPECT_EQ(window.find("Back/Nope"), nullptr);
    // Asking for the base type finds the derived component.
    EXPECT_EQ(window.getComponentInChildren<Events>(), &comp);
    // Icon stays active itself, but is hidden from the plain lookups through its parent.
    back.setActive(false);
    EXPECT_EQ(world.scene->find("Icon"), nullptr) << "inactive objects are found only when asked";
    EXPECT_EQ(world.scene->find("Icon", true), &icon);
    EXPECT_EQ(window.getComponentInChildren<Events>(), nullptr);
    EXPECT_EQ(window.getComponentInChildren<Events>(true), &comp);
    // Icon is still inactive here, so this lookup counts components on inactive objects without
    // being asked, unlike the two above.
    EXPECT_EQ(world.scene->findComponents<Events>().size(), 1u);
}

TEST(SceneTest, ComponentsAddedDuringUpdateStartNextFrame) {
    std::vector<std::string> log; // outlives the world: components record into it while it is torn down
    TestWorld world;
    struct Spawner : kd::Component {
        std::vector<std::string>* out;
        bool done = false;
        explicit Spawner(std::vector<std::string>* o) : out(o) {}
        void update() override {
            // Without the flag each frame would add another object and the last log entry would no
            // longer tell which one it came from.
            if (done) return;
            done = true;
            // Creates an object while the scene is in the middle of its updates; awake and enable
            // follow at once, but the new component has no part in the frame under way.
            gameObject().scene().createObject("late").addComponent<NamedEvents>(out, "late");
        }
    };
    world.scene->createObject("s").addComponent<Spawner>(&log);
    world.step();
    EXPECT_EQ(log, (std::vector<std::string>{"late:awake", "late:enable"}));
    world.step();
    // By now start has run too, in the same frame and ahead of this update.
    EXPECT_EQ(log.back(), "late:update");
}

TEST(SceneTest, AFailingUpdateIsLoggedAndTheFrameGoesOn) {
    std::vector<std::string> log; // outlives the world: components record into it while it is torn down
    TestWorld world;
    struct Thrower : kd::Component {
        void update() override { throw std::runtime_error("boom"); }
    };
    // Must be created before "a": it then throws first, and a:update in the log proves that the
    // exception did not cut the frame short.
    world.scene->createObject("t").addComponent<Thrower>();
    world.scene->createObject("a").addComponent<NamedEvents>(&log, "a");
    world.step();
    EXPECT_EQ(log.back(), "a:update");
    EXPECT_EQ(world.countLogs(kd::LogLevel::Error, "boom"), 1);
}

TEST(SceneTest, TemplatesBuildTreesUnderAParentWithTheirOwnLocalPlacement) {
    TestWorld world;
    // The key used for lookup and the name given to the built object are separate: the key has the
    // "Stage/" prefix, the copy's name does not.
    world.scene->templates().add("Stage/GetScore01",
                                 kd::Template{"GetScore01", [](kd::GameObject& root) {
                                                  root.transform().setLocalPosition({1, 2, 0});
                                                  root.scene().createObject("Label", &root);
                                              }});
    auto& parent = world.scene->createObject("parent");
    parent.transform().setLocalPosition({10, 0, 0});
    const kd::Template* recipe = world.scene->templates().find("Stage/GetScore01");
    // Has to stop the test on failure, because the pointer is dereferenced below.
    ASSERT_NE(recipe, nullptr);
    EXPECT_EQ(world.scene->templates().find("Stage/Missing"), nullptr);
    auto& copy = world.scene->instantiate(*recipe, &parent);
    EXPECT_EQ(copy.name(), "GetScore01");
    // The recipe's (1, 2, 0) is kept as a local position, and the parent's (10, 0, 0) is added to
    // it.
    EXPECT_EQ(copy.transform().position(), (kd::Vec3{11, 2, 0}));
    EXPECT_NE(copy.find("Label"), nullptr);
}

// The active-in-hierarchy flag is kept rather than walked: it must agree with a walk of the parents after
// any mix of activations and re-parentings, and callbacks must already see the new state of the whole tree.
TEST(SceneTest, ActiveInHierarchyAgreesWithTheParentsAfterEveryChange) {
    TestWorld world;
    std::vector<kd::GameObject*> objects;
    // Builds a binary tree in which object i hangs under (i - 1) / 2: 11 under 5, 5 under 2, 2
    // under 0. One change near the top thus reaches objects several levels down.
    for (int i = 0; i < 12; ++i)
        objects.push_back(
            &world.scene->createObject("o" + std::to_string(i), i > 0 ? objects[(i - 1) / 2] : nullptr));
    // The slow but plain definition to compare with: an object is active when it and all its
    // ancestors are active themselves.
    const auto walked = [](const kd::GameObject* o) {
        for (; o; o = o->parent()) {
            if (!o->activeSelf()) return false;
        }
        return true;
    };
    // A fixed seed repeats the same changes on every run, so a failing change number can be
    // reproduced.
    kd::Random random(7);
    for (int change = 0; change < 400; ++change) {
        // The upper bound is exclusive, so the size itself is never drawn as an index.
        kd::GameObject* o = objects[random.range(0, static_cast<int>(objects.size()))];
        // True for one of the three values 0, 1 and 2: about a third of the changes move an
        // object, the rest toggle one.
        if (random.range(0, 3) == 0) {
            kd::GameObject* parent = objects[random.range(0, static_cast<int>(objects.size()))];
            // Walks up from the new parent; meeting the object itself means the move would close a
            // loop, which setParent refuses with an exception. Such a move goes to the root
            // instead. Choosing the object as its own parent is caught on the first step of the
            // walk.
            bool cycle = false;
            for (const kd::GameObject* p = parent; p; p = p->parent())
                cycle = cycle || p == o;
            o->setParent(cycle ? nullptr : parent, random.range(0, 2) == 0);
        } else {
            o->setActive(!o->activeSelf());
        }
        // Checks every object, not just the changed one, as a change can alter its whole subtree
        // or wrongly touch a neighbour.
        for (const kd::GameObject* each : objects)
            ASSERT_EQ(each->activeInHierarchy(), walked(each)) << each->name() << " after change " << change;
    }

    // A callback on the way down already sees the deepest descendant as inactive.
    struct Peek : kd::Component {
        const kd::GameObject* watched = nullptr;
        // Starts as true so that the test also fails if the callback is not called at all.
        bool sawActive = true;
        void onDisable() override { sawActive = watched->activeInHierarchy(); }
    };
    auto& top = world.scene->createObject("top");
    auto& middle = world.scene->createObject("middle", &top);
    auto& leaf = world.scene->createObject("leaf", &middle);
    auto& peek = middle.addComponent<Peek>();
    peek.watched = &leaf;
    // Passes only if the flags of the whole subtree are written before the first callback. Going
    // object by object, writing and then calling, would leave leaf still active when middle
    // reports.
    top.setActive(false);
    EXPECT_FALSE(peek.sawActive);
}

// A start callback may destroy, at once, another object whose component is still waiting to start; that
// component never starts, and the scene's lists stay consistent through the gaps it leaves.
TEST(SceneTest, AStartCallbackMayDestroyAComponentStillWaitingToStart) {
    std::vector<std::string> log;
    TestWorld world;
    struct Destroyer : kd::Component {
        kd::Ref<kd::GameObject> victim;
        void start() override { scene().destroyImmediate(victim.get()); }
    };
    // Creation order matters: this component starts first, while those of "victim" and "after" are
    // still waiting.
    auto& destroyer = world.scene->createObject("first").addComponent<Destroyer>();
    auto& victim = world.scene->createObject("victim");
    victim.addComponent<NamedEvents>(&log, "v");
    // Can be set this late because start runs no earlier than the first step.
    destroyer.victim = kd::Ref<kd::GameObject>(&victim);
    auto& after = world.scene->createObject("after");
    after.addComponent<NamedEvents>(&log, "after");
    const std::size_t before = world.scene->objectCount();
    log.clear();
    world.step(2);
    // There is no v:start, and the victim's two callbacks come before after:start, so the
    // destruction took place inside the start pass and the pass then carried on with the next
    // component.
    EXPECT_EQ(log, (std::vector<std::string>{"v:disable", "v:destroy", "after:start", "after:update",
                                             "after:update"}));
    EXPECT_EQ(world.scene->objectCount(), before - 1);
    EXPECT_EQ(world.scene->find("victim", true), nullptr);
    EXPECT_EQ(world.scene->find("after"), &after);
    EXPECT_EQ(world.scene->findComponents<Events>().size(), 1u);
    // Objects made after the gaps closed are found and destroyed like any other.
    auto& late = world.scene->createObject("late");
    late.addComponent<NamedEvents>(&log, "late");
    world.scene->destroy(&after);
    world.step();
    EXPECT_EQ(world.scene->find("late"), &late);
    EXPECT_EQ(world.scene->find("after", true), nullptr);
    // The count is unchanged from the check above: "late" was added and "after" removed.
    EXPECT_EQ(world.scene->objectCount(), before - 1);
}

TEST(RandomTest, SameSeedSameSequenceAndRangesHold) {
    kd::Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const int va = a.range(0, 4);
        EXPECT_EQ(va, b.range(0, 4));
        // Once a difference has been seen, || skips its right side and c is no longer drawn.
        differs = differs || va != c.range(0, 4);
        EXPECT_GE(va, 0);
        EXPECT_LT(va, 4);
        // b draws the same range below and drops the result; otherwise a would be one draw ahead
        // and the next integers would not match.
        const float f = a.range(2.0f, 4.0f);
        (void)b.range(2.0f, 4.0f);
        EXPECT_GE(f, 2.0f);
        // The upper end is allowed for floats, whereas the integer range excludes it.
        EXPECT_LE(f, 4.0f);
    }
    EXPECT_TRUE(differs);
    // An empty range gives its lower bound.
    EXPECT_EQ(a.range(3, 3), 3);
}

} // namespace
