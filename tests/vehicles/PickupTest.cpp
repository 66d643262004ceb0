// Pickups in the real scene: the car drives through a jewel, a fuel can and an invincibility star in its
// lane; each sends its message, hides, plays its effect and shows its pop-up.
#include "vehicles/VehicleRun.h"

#include "engine/render/Label.h"
#include "engine/render/SpriteRenderer.h"
#include "game/vehicles/GetScore.h"

#include <sstream>

namespace {

using kd::test::RunStartFrame;
using kd::test::VehicleRun;

// On the segment the first group is put on (y 28): a jewel at y 32, a can at 35, a star at 38, all in lane 1.
constexpr const char* PickupRoad = R"({"groups": [{"name": "pickups", "objects": [
    {"type": "jewel", "lane": 1, "y": 4}, {"type": "fuel", "lane": 1, "y": 7},
    {"type": "invincibility", "lane": 1, "y": 10}]}]})";

struct Pickup {
    const char* object;  // the pickup's object name
    const char* message; // what the car sends
    bool carPayload;     // the car component as payload ("car" in the trace)
    const char* popUp;   // the pop-up template
    const char* number;  // what it shows
    const char* effect;  // the effect template
};

const Pickup Pickups[] = {
    {"Jewel", "Event_Item_Jewel", false, "GetScore01", "10", "Effect_PickupJewel"},
    {"Fuel", "Event_Item_Fuel", true, "GetScore03", "20", "Effect_PickupFuel"},
    {"Invincibility", "Event_Item_FullFuel", true, "GetScore02", "50", "Effect_PickupInvincibility"},
};

kd::GameObject* childNamed(kd::GameObject& parent, const std::string& name) {
    for (auto* child : parent.children())
        if (child->name() == name && !child->destroyRequested()) return child;
    return nullptr;
}

TEST(PickupTest, EachPickupSendsItsMessageAndShowsItsEffectAndPopUp) {
    std::ostringstream script;
    script << "at " << RunStartFrame + 5 << " key left\n";
    VehicleRun run(PickupRoad, script.str(), 2000);
    run.start();

    // The group goes on the segment moved to y 28 when the car passes y 14.
    kd::GameObject* group = nullptr;
    for (const Pickup& p : Pickups) {
        SCOPED_TRACE(p.object);
        std::size_t sent = run.messages(p.message).size();
        run.stepUntilSent(p.message, 900);
        ASSERT_EQ(run.messages(p.message).size(), sent + 1) << "picked up";
        const auto line = run.messages(p.message).back();
        if (p.carPayload) {
            EXPECT_EQ(line["v"], "car");
        } else {
            EXPECT_TRUE(line["v"].is_null());
        }

        // Inspect the frame of the pickup.
        if (!group) group = run.scene().find("pickups");
        ASSERT_NE(group, nullptr);
        kd::GameObject* pickup = childNamed(*group, p.object);
        ASSERT_NE(pickup, nullptr);
        EXPECT_FALSE(pickup->getComponent<kd::SpriteRenderer>()->enabled()) << "hidden";
        EXPECT_TRUE(pickup->activeSelf()) << "its object and trigger stay";

        kd::GameObject* effect = childNamed(*pickup, p.effect);
        ASSERT_NE(effect, nullptr) << "the effect plays under the pickup";
        EXPECT_EQ(effect->transform().localPosition(), (kd::Vec3{0.0f, 0.3f, 0.0f}));

        kd::GameObject* popUp = childNamed(*group, p.popUp);
        ASSERT_NE(popUp, nullptr) << "the pop-up stands beside the pickup, under the pickup's parent";
        const kd::Vec3 at = popUp->transform().position(), from = pickup->transform().position();
        EXPECT_NEAR(at.x, from.x, 1e-4f);
        EXPECT_NEAR(at.y, from.y + 0.5f, 1e-4f);
        auto* label = popUp->getComponent<kd::Label>();
        EXPECT_EQ(label->text(), p.number);
        EXPECT_FLOAT_EQ(label->color().a, 1.0f);
    }
    EXPECT_TRUE(run.messages("Event_CatchBoss").empty());
}

TEST(PickupTest, PopUpStandsThenRisesAndFadesAndTheEffectRemovesItself) {
    std::ostringstream script;
    script << "at " << RunStartFrame + 5 << " key left\n";
    VehicleRun run(PickupRoad, script.str(), 2000);
    run.start();
    ASSERT_TRUE(run.stepUntilSent("Event_Item_Jewel", 900));
    kd::GameObject* group = run.scene().find("pickups");
    kd::Ref<kd::GameObject> popUp = childNamed(*group, "GetScore01");
    kd::GameObject* jewel = childNamed(*group, "Jewel");
    ASSERT_TRUE(popUp);
    const float y0 = popUp->transform().localPosition().y;
    auto* label = popUp->getComponent<kd::Label>();

    run.game().step(29); // 0.48 s: still standing
    EXPECT_FLOAT_EQ(popUp->transform().localPosition().y, y0);
    EXPECT_FLOAT_EQ(label->color().a, 1.0f);
    run.game().step(14); // 0.72 s: risen and faded
    EXPECT_NEAR(popUp->transform().localPosition().y, y0 + 0.2f, 1e-4f);
    EXPECT_FLOAT_EQ(label->color().a, 0.0f);
    EXPECT_TRUE(popUp) << "kept, invisible, until its road piece goes";
    EXPECT_EQ(childNamed(*jewel, "Effect_PickupJewel"), nullptr)
        << "the burst has played out and removed itself";
}

} // namespace
