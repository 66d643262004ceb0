// Score pop-ups, the sprite switch and particle bursts in a small world.
#include "support/TestWorld.h"

#include "engine/render/Label.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/TweenEngine.h"
#include "game/vehicles/GetScore.h"
#include "game/vehicles/ParticleBurst.h"
#include "game/vehicles/SpriteOn.h"

#include <gtest/gtest.h>

namespace {

// Checks three small visual components by stepping a bare world: a score text that rises and
// fades, a sprite switched between two colours, and particle bursts. The score tests share a world
// with tweens, a coloured label and the score component on one object; the others build their own.
// Times are given as frames of 1/60 s, and checks sit just before and just after the moment
// something should change.
struct PopUpWorld {
    kd::test::TestWorld world;
    kd::GameObject* object = nullptr;
    GetScore* score = nullptr;
    kd::Label* label = nullptr;

    PopUpWorld() {
        world.scene->addSystem(std::make_unique<kd::TweenEngine>(*world.scene));
        object = &world.scene->createObject("PopUp");
        // A start above 0 shows that the rise is added to the present height and does not run to a
        // fixed one.
        object->transform().setLocalPosition({0.0f, 3.0f, 0.0f});
        label = &object->addComponent<kd::Label>("", 5.0f);
        label->setColor(kd::Color::hex(0x5CE1FF));
        score = &object->addComponent<GetScore>();
    }
    float y() const { return object->transform().localPosition().y; }
};

TEST(GetScoreTest, ShowsTheNumberStandsHalfASecondThenRisesAndFades) {
    PopUpWorld w;
    w.score->SetScore(80);
    EXPECT_EQ(w.label->text(), "80");
    EXPECT_FLOAT_EQ(w.label->color().a, 1.0f);
    // 30 frames are exactly the 0.5 s of standing, so neither height nor alpha may have changed
    // yet.
    w.world.step(30);
    EXPECT_FLOAT_EQ(w.y(), 3.0f);
    EXPECT_FLOAT_EQ(w.label->color().a, 1.0f);
    w.world.step(6); // 0.1 s into the 0.2 s rise: linear
    // Half of the 0.2 unit rise is done, and half of the alpha is gone.
    EXPECT_NEAR(w.y(), 3.1f, 1e-4f);
    EXPECT_NEAR(w.label->color().a, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(w.label->color().r, kd::Color::hex(0x5CE1FF).r) << "the colour is kept";
    // 46 frames in all, past the end of the rise at 0.7 s, or frame 42.
    w.world.step(10);
    EXPECT_NEAR(w.y(), 3.2f, 1e-4f);
    EXPECT_FLOAT_EQ(w.label->color().a, 0.0f);
}

TEST(GetScoreTest, ASecondSetScoreShowsItAgainAndFloatsOnFromWhereItIs) {
    PopUpWorld w;
    w.score->SetScore(10);
    // Long enough for the first float to finish, leaving the text at 3.2 and invisible.
    w.world.step(60);
    w.score->SetScore(20);
    EXPECT_EQ(w.label->text(), "20");
    EXPECT_FLOAT_EQ(w.label->color().a, 1.0f);
    w.world.step(60);
    // The second rise adds another 0.2 to 3.2; going back to the first place would end at 3.2
    // again.
    EXPECT_NEAR(w.y(), 3.4f, 1e-4f);
}

TEST(GetScoreTest, RemoveDestroysThePopUpAfterTheDelay) {
    PopUpWorld w;
    // Stays testable after the object is destroyed: it then reads as false.
    kd::Ref<kd::GameObject> popUp = w.object;
    w.score->Remove(1.0f);
    // 59 frames fall just short of the 1 s delay, and two more pass it.
    w.world.step(59);
    EXPECT_TRUE(popUp);
    w.world.step(2);
    EXPECT_FALSE(popUp);
}

TEST(SpriteOnTest, StartsGrayAndSwitchesBetweenWhiteAndGray) {
    kd::test::TestWorld world;
    kd::GameObject& object = world.scene->createObject("Lamp");
    auto& sprite = object.addComponent<kd::SpriteRenderer>("sprites/world/fx_glint.svg");
    auto& on = object.addComponent<SpriteOn>();
    world.step();
    EXPECT_EQ(on.Sprite, &sprite) << "takes the sprite on its own object";
    EXPECT_EQ(sprite.color(), (kd::Color{0.5f, 0.5f, 0.5f, 1.0f}));
    on.On();
    EXPECT_EQ(sprite.color(), (kd::Color{1.0f, 1.0f, 1.0f, 1.0f}));
    on.Off();
    EXPECT_EQ(sprite.color(), (kd::Color{0.5f, 0.5f, 0.5f, 1.0f}));

    kd::GameObject& bare = world.scene->createObject("Bare");
    auto& none = bare.addComponent<SpriteOn>();
    world.step();
    none.On(); // nothing to switch, nothing happens
    EXPECT_EQ(none.Sprite, nullptr);
}

// Setting minimum and maximum to the same number takes the chance out of life and speed, so the
// tests can work out distances and end times. Fields not set here keep their defaults.
ParticleLayer sparks(int count, float life) {
    ParticleLayer l;
    l.sprite = "sprites/world/fx_spark.svg";
    l.burst = count;
    l.lifeMin = l.lifeMax = life;
    l.speedMin = l.speedMax = 2.0f;
    return l;
}

TEST(ParticleBurstTest, ABurstFliesShrinksFadesAndTheEffectRemovesItself) {
    kd::test::TestWorld world;
    kd::GameObject& effect = world.scene->createObject("Effect_Test");
    kd::Ref<kd::GameObject> alive = &effect;
    auto& burst = effect.addComponent<ParticleBurst>();
    burst.Layers = {sparks(5, 0.5f)};
    burst.DestroyWhenDone = true;
    // This first frame emits the burst. It does not move the particles, which is why the distance
    // below counts just the 15 frames that follow.
    world.step();
    ASSERT_EQ(burst.LiveCount(), 5u);
    ASSERT_EQ(effect.children().size(), 5u);
    world.step(15);
    for (auto* p : effect.children()) {
        const kd::Vec3 at = p->transform().localPosition();
        // The direction is left open, so the distance from the centre is checked: 2 units a second
        // for 0.25 s is 0.5.
        EXPECT_NEAR(std::hypot(at.x, at.y), 2.0f * 15.0f / 60.0f, 1e-3f) << "flies outwards";
        EXPECT_LT(p->transform().localScale().x, 1.0f);
        EXPECT_LT(p->getComponent<kd::SpriteRenderer>()->color().a, 1.0f);
    }
    // 35 frames after the burst are about 0.58 s, past the 0.5 s life.
    world.step(20);
    EXPECT_FALSE(alive) << "removed once every particle has gone";
}

TEST(ParticleBurstTest, AnUnscaledBurstPlaysOnWhileTheRunIsFrozen) {
    kd::test::TestWorld world;
    world.scene->clock().setTimeScale(0.0f);
    for (bool unscaled : {false, true}) {
        kd::GameObject& effect = world.scene->createObject(unscaled ? "Real" : "Scaled");
        auto& burst = effect.addComponent<ParticleBurst>();
        burst.Layers = {sparks(3, 0.2f)};
        burst.Unscaled = unscaled;
        // 30 frames are 0.5 s of real time, well over the 0.2 s life. The scaled burst is still
        // emitted at time scale 0, but its particles do not age, so all 3 remain.
        world.step(30);
        EXPECT_EQ(burst.LiveCount(), unscaled ? 0u : 3u) << (unscaled ? "played out" : "frozen");
    }
}

TEST(ParticleBurstTest, WorldParticlesStayBehindAndGoWhenTheEmitterIsHidden) {
    kd::test::TestWorld world;
    kd::GameObject& emitter = world.scene->createObject("Exhaust");
    auto& burst = emitter.addComponent<ParticleBurst>();
    // No opening burst: the particles come from the rate alone, and 30 a second over 10 frames
    // makes about 5.
    ParticleLayer puff = sparks(0, 1.0f);
    puff.rate = 30.0f;
    puff.world = true;
    // Without a speed of their own, any movement of the puffs could come only from the emitter.
    puff.speedMin = puff.speedMax = 0.0f;
    burst.Layers = {puff};
    world.step(10);
    ASSERT_GT(burst.LiveCount(), 0u);
    std::vector<kd::Ref<kd::GameObject>> puffs;
    // Collects the puffs through their renderers in the whole scene, without relying on them being
    // children of the emitter.
    for (auto* o : world.scene->findComponents<kd::SpriteRenderer>())
        puffs.emplace_back(&o->gameObject());
    emitter.transform().setLocalPosition({0.0f, 5.0f, 0.0f});
    world.step();
    EXPECT_EQ(puffs.front()->transform().position().y, 0.0f) << "left behind where it was emitted";
    // Just 11 frames have passed of a 1 s life, so the puffs can disappear now only because the
    // emitter is hidden, not from age.
    emitter.setActive(false);
    world.step();
    for (const auto& p : puffs)
        EXPECT_FALSE(p);
}

} // namespace
