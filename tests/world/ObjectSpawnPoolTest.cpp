// The object pool: reuse of free copies, hand-out bookkeeping, delayed take-back and the clean-ups.
#include "game/world/ObjectSpawnPool.h"
#include "run/BusFixture.h"

#include <gtest/gtest.h>

namespace {

using kd::test::BusWorld;

// Tests the object pool on a holder object, with small templates whose copies can be told apart by
// name. A test first builds the pool through make, then spawns and takes back copies and checks
// both their active state and the pool's count of handed-out copies. Being handed out and being
// active are tracked separately, and several tests set the two against each other. Delayed
// take-backs and destruction need a frame step before their effect can be seen.
struct PoolWorld {
    BusWorld bus;
    kd::GameObject& holder;
    kd::GameObject& parent;
    ObjectSpawnPool* pool = nullptr;

    PoolWorld() : holder(bus.scene().createObject("Pool")), parent(bus.scene().createObject("Parent")) {
        // The parent sits away from the origin, so a copy that kept its world position instead of
        // its local one would fail the placement check.
        parent.transform().setLocalPosition({3.0f, 4.0f, 0.0f});
        for (const char* name : {"Coin", "Crate"}) {
            bus.scene().templates().add(
                std::string("Stage/") + name,
                kd::Template{name, [](kd::GameObject& root) {
                                 root.transform().setLocalPosition({1.0f, 2.0f, 0.0f});
                             }});
        }
    }
    const kd::Template* recipe(const char* name) {
        return bus.scene().templates().find(std::string("Stage/") + name);
    }
    // Call this before copies(), which reads through the pool pointer that is null until then.
    // Only "Coin" is registered; "Crate" is left for tests that add it themselves.
    ObjectSpawnPool& make(bool preload = false, bool reparent = false) {
        pool = &holder.addComponent<ObjectSpawnPool>(std::vector<const kd::Template*>{recipe("Coin")},
                                                     preload, reparent ? &parent.transform() : nullptr);
        return *pool;
    }
    // Gives 0 both for a name without a list and for an empty list; tests that care about the
    // difference ask the pool directly.
    std::size_t copies(const std::string& name) const {
        const auto* list = pool->Copies(name);
        return list ? list->size() : 0;
    }
};

TEST(ObjectSpawnPoolTest, CreationRegistersTheListAndPreloadsOneInactiveCopyUnderTheParent) {
    for (const bool reparent : {false, true}) {
        PoolWorld world;
        auto& pool = world.make(true, reparent);
        ASSERT_TRUE(pool.HasTemplate("Coin"));
        ASSERT_EQ(world.copies("Coin"), 1u);
        kd::GameObject* copy = (*pool.Copies("Coin"))[0].get();
        EXPECT_FALSE(copy->activeSelf());
        // Without a parent transform, copies go under the object that carries the pool.
        EXPECT_EQ(copy->parent(), reparent ? &world.parent : &world.holder);
        EXPECT_EQ(copy->transform().localPosition(), (kd::Vec3{1.0f, 2.0f, 0.0f}))
            << "the template's own placement";
        // A preloaded copy counts only once it is handed out.
        EXPECT_EQ(pool.SpawnCount(), 0);
        EXPECT_EQ(pool.Spawn("Coin"), copy) << "the preloaded copy is handed out first";
    }
}

TEST(ObjectSpawnPoolTest, SpawnReusesFreeCopiesAndMakesNewOnesWhenNoneIsFree) {
    PoolWorld world;
    auto& pool = world.make(true);
    kd::GameObject* first = pool.Spawn("Coin");
    // The only preloaded copy is already out, so this call has to make a new one.
    kd::GameObject* second = pool.Spawn("Coin");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->activeSelf());
    EXPECT_EQ(pool.SpawnCount(), 2);
    EXPECT_EQ(pool.Spawn("Nothing"), nullptr);
    EXPECT_EQ(pool.Copies("Nothing"), nullptr) << "an unregistered name changes nothing";

    pool.Despawn(first);
    EXPECT_FALSE(first->activeSelf());
    pool.Despawn(first); // the second take-back changes nothing
    // Two were out and one came back; counting the repeated take-back would give 0.
    EXPECT_EQ(pool.SpawnCount(), 1);
    EXPECT_EQ(pool.Spawn("Coin"), first);
}

TEST(ObjectSpawnPoolTest, OnlyCopiesThatAreBothFreeAndInactiveAreHandedOut) {
    PoolWorld world;
    auto& pool = world.make();
    kd::GameObject* switchedOffByUser = pool.Spawn("Coin");
    switchedOffByUser->setActive(false); // not taken back: still handed out
    kd::GameObject* next = pool.Spawn("Coin");
    EXPECT_NE(next, switchedOffByUser);

    pool.Despawn(next);
    next->setActive(true); // taken back, then switched on again by its user
    kd::GameObject* third = pool.Spawn("Coin");
    EXPECT_NE(third, next);
    EXPECT_NE(third, switchedOffByUser);
    // Neither earlier copy qualified: the first is inactive but still handed out, the second is
    // free but active. Each of the three spawns therefore made a new copy.
    EXPECT_EQ(world.copies("Coin"), 3u);

    pool.DespawnAll();
    EXPECT_EQ(pool.SpawnCount(), 0);
    EXPECT_FALSE(third->activeSelf());
    // The copy switched off by its user was made first, so it heads the list once all of them are
    // free.
    EXPECT_EQ(pool.Spawn("Coin"), switchedOffByUser)
        << "after DespawnAll the first inactive copy is free again";
}

TEST(ObjectSpawnPoolTest, DelayedDespawnWaitsRealTimeEvenWhileTheGameIsFrozen) {
    PoolWorld world;
    auto& pool = world.make();
    kd::GameObject* now = pool.Spawn("Coin");
    kd::GameObject* later = pool.Spawn("Coin");
    world.bus.scene().clock().setTimeScale(0.0f);
    pool.Despawn(now, 0.0f);
    pool.Despawn(later, 0.5f);
    // Even a zero delay does nothing within the call itself.
    EXPECT_TRUE(now->activeSelf());
    world.bus.step();
    EXPECT_FALSE(now->activeSelf()) << "a zero delay takes it back on the next frame";
    // With the step above this makes 26 frames, and the next ten make 36, so the half second is
    // bracketed rather than pinned to an exact frame.
    world.bus.step(25);
    EXPECT_TRUE(later->activeSelf());
    world.bus.step(10);
    EXPECT_FALSE(later->activeSelf());
    EXPECT_EQ(pool.SpawnCount(), 0);
}

TEST(ObjectSpawnPoolTest, AddObjectKeepsTheFirstRegistrationAndLogsAMissingResource) {
    PoolWorld world;
    auto& pool = world.make();
    pool.AddObject("Coin", world.recipe("Crate"));
    // The pool was made without preloading, so this copy is the first in the list and its name
    // shows which template was kept.
    pool.PreSpawn("Coin", 1);
    EXPECT_EQ((*pool.Copies("Coin"))[0]->name(), "Coin") << "a second registration of a name is ignored";

    // This overload takes a path prefix and appends the name, giving "Stage/Crate" here and
    // "Stage/Ghost" below.
    pool.AddObject("Crate", std::string("Stage/"));
    EXPECT_TRUE(pool.HasTemplate("Crate"));
    pool.AddObject("Ghost", std::string("Stage/"));
    EXPECT_FALSE(pool.HasTemplate("Ghost"));
    EXPECT_EQ(world.bus.world.countLogs(kd::LogLevel::Error, "AddObject NULL:Stage/Ghost"), 1);
}

TEST(ObjectSpawnPoolTest, DeactiveDestroyAllDropsOnlyTemplatesLeftWithoutCopies) {
    PoolWorld world;
    auto& pool = world.make();
    pool.AddObject("Crate", world.recipe("Crate"));
    pool.PreSpawn("Ghost", 3); // no template: an empty list, nothing made
    EXPECT_EQ(world.copies("Ghost"), 0u);
    // The null check is needed because copies() would report 0 for a missing list too.
    ASSERT_NE(pool.Copies("Ghost"), nullptr);
    pool.PreSpawn("Crate", 2);                        // two inactive copies
    // The reference turns false once its object is destroyed, so it can be tested after the
    // clean-ups without touching a dead copy.
    kd::Ref<kd::GameObject> kept(pool.Spawn("Coin")); // one active copy

    pool.DeactiveDestroyAll();
    world.bus.step();
    EXPECT_FALSE(pool.HasTemplate("Crate")) << "all its copies were inactive";
    EXPECT_EQ(world.copies("Crate"), 0u);
    // With its template gone, the name behaves like one never registered.
    EXPECT_EQ(pool.Spawn("Crate"), nullptr);
    EXPECT_TRUE(pool.HasTemplate("Coin"));
    EXPECT_TRUE(kept);
    EXPECT_EQ(pool.SpawnCount(), 1);

    // Unlike the clean-up above, this one also destroys active copies and removes the lists, yet
    // keeps the templates.
    pool.DestroyAll();
    world.bus.step();
    EXPECT_FALSE(kept);
    EXPECT_EQ(pool.Copies("Coin"), nullptr);
    EXPECT_EQ(pool.SpawnCount(), 0);
    EXPECT_TRUE(pool.HasTemplate("Coin")) << "templates stay registered";
}

} // namespace
