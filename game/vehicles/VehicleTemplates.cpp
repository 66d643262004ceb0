/*
 * Builds the recipes from which traffic cars, pickups, score labels and one-shot effects are made.
 * Each helper returns a named template holding a lambda that tags the root object where needed and
 * adds its components; the lambda runs when an object is built, not when the template is
 * registered. RegisterVehicleTemplates calls the helpers with their sprites, colors or effect
 * recipes and files the results in the library under the resource paths by which they are looked
 * up.
 */
#include "game/vehicles/VehicleTemplates.h"

#include "engine/physics/BoxCollider.h"
#include "engine/render/Label.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Template.h"
#include "game/run/GameTag.h"
#include "game/vehicles/DrawOrder.h"
#include "game/vehicles/EffectRecipes.h"
#include "game/vehicles/GetScore.h"
#include "game/vehicles/ObjectFuel.h"
#include "game/vehicles/ObjectInvincibility.h"
#include "game/vehicles/ObjectJewel.h"
#include "game/vehicles/ParticleBurst.h"
#include "game/world/ResourceLoad.h"

#include <functional>
#include <string>

namespace vehicle_templates {
namespace {

constexpr kd::Color Ink = kd::Color::hex(0x1E1B3A);

// A traffic car: solid collider tagged "NormalCar"; its look, collider size and shadow are chosen at start.
kd::Template trafficTemplate(bool up) {
    // The direction is captured by value, because the lambda outlives this call and its parameter.
    return {"Traffic", [up](kd::GameObject& root) {
                kd::Scene& scene = root.scene();
                root.setTag(GameTag::NormalCar);
                // The first look only gives the sprite and collider a valid starting size, 0.76 by
                // 1.16 units; the car chooses from CarSpriteList when it starts.
                const CarLook first = TrafficLooks().front();
                // The shadow is a child of the car, so it follows the car's movement, and being a
                // separate object it can have its own sprite and draw order.
                kd::GameObject& shadow = scene.createObject("Shadow", &root);
                auto& shadowSprite = shadow.addComponent<kd::SpriteRenderer>("sprites/world/car_shadow.svg");
                shadowSprite.sortingOrder = DrawOrder::TrafficShadow;
                root.addComponent<kd::SpriteRenderer>(first.sprite, first.size).sortingOrder =
                    DrawOrder::Traffic;
                root.addComponent<kd::BoxCollider>(first.size);
                auto& car = root.addComponent<NormalCar>();
                car.Up = up;
                car.CarSpriteList = TrafficLooks();
                // The car receives the address of the shadow's renderer, so shadowSprite must stay
                // a reference: a copy would leave this pointing at a local that is gone after the
                // build.
                car.Shadow = &shadowSprite;
            }};
}

// A pickup: its art on its own object and a trigger tagged like it.
template <class Pickup> kd::Template pickupTemplate(const char* name, const char* tag, const char* sprite) {
    // The tag and sprite are captured as bare pointers, not as copied text. Whatever is passed in
    // must outlive the template, as the string literals given for the sprites below do.
    return {name, [tag, sprite](kd::GameObject& root) {
                root.setTag(tag);
                root.addComponent<kd::SpriteRenderer>(sprite, kd::Vec2{PickupSize, PickupSize}).sortingOrder =
                    DrawOrder::Pickup;
                // The trigger is 0.7 units wide against 0.8 for the art, so an overlap with the
                // outermost edge of the picture does not yet count as a pickup.
                root.addComponent<kd::BoxCollider>(kd::Vec2{PickupTriggerSize, PickupTriggerSize})
                    .setTrigger(true);
                root.addComponent<Pickup>();
            }};
}

// A floating score: a world label in the game font with the ink outline of the interface.
kd::Template popUpTemplate(const char* name, kd::Color fill, float fontSize) {
    return {name, [fill, fontSize](kd::GameObject& root) {
                auto& label = root.addComponent<kd::Label>("", fontSize);
                label.setFontMaterial(kd::FontMaterial{"PopUp", fill, Ink, 0.14f});
                label.sortingOrder = DrawOrder::PopUp;
                root.addComponent<GetScore>();
            }};
}

// An effect that plays once when created and removes itself when done.
kd::Template effectTemplate(const char* name, std::function<std::vector<ParticleLayer>()> layers) {
    // The recipe function is kept and called again for each object built, so every burst owns a
    // fresh list of layers and changing one cannot affect another.
    return {name, [layers = std::move(layers)](kd::GameObject& root) {
                auto& burst = root.addComponent<ParticleBurst>();
                burst.Layers = layers();
                burst.DestroyWhenDone = true;
            }};
}

} // namespace

// Builds a new list at each call. It must keep at least one entry, since trafficTemplate takes
// front() of it, and the order matters there too: the first entry is the starting look.
std::vector<CarLook> TrafficLooks() {
    // The box truck (2.5 units) is left out: longer than the traffic the road groups are checked against.
    return {
        {"sprites/world/traffic_compact.svg", {0.76f, 1.16f}},
        {"sprites/world/traffic_hatchback.svg", {0.8f, 1.32f}},
        {"sprites/world/traffic_sedan.svg", {0.86f, 1.66f}},
        {"sprites/world/traffic_pickup.svg", {0.94f, 1.84f}},
        {"sprites/world/traffic_van.svg", {0.96f, 1.96f}},
    };
}

void RegisterVehicleTemplates(kd::TemplateLibrary& library) {
    // Both directions share one recipe and the object name "Traffic"; only the path and the Up
    // flag tell them apart.
    library.add(Traffic, trafficTemplate(true));
    library.add(TrafficDown, trafficTemplate(false));
    library.add(Jewel,
                pickupTemplate<ObjectJewel>("Jewel", GameTag::Jewel, "sprites/world/pickup_jewel.svg"));
    library.add(Fuel, pickupTemplate<ObjectFuel>("Fuel", GameTag::Fuel, "sprites/world/pickup_fuel.svg"));
    library.add(Invincibility, pickupTemplate<ObjectInvincibility>("Invincibility", GameTag::Invincibility,
                                                                   "sprites/world/pickup_invincibility.svg"));

    // A std::string is needed for the joins below, as two C strings cannot be added. No separator
    // is inserted, so the folder text has to bring its own.
    const std::string stage = ResourceLoad::StageFolder;
    library.add(stage + "GetScore01", popUpTemplate("GetScore01", kd::Color::hex(0x5CE1FF), 5.0f));
    library.add(stage + "GetScore02", popUpTemplate("GetScore02", kd::Color::hex(0xFFE14D), 6.0f));
    library.add(stage + "GetScore03", popUpTemplate("GetScore03", kd::Color::hex(0xFF9F1C), 5.0f));
    library.add(stage + "GetScore04", popUpTemplate("GetScore04", kd::Color::hex(0xFFFFFF), 6.0f));

    const std::string effects = ResourceLoad::EffectsFolder;
    library.add(effects + "Effect_Collision", effectTemplate("Effect_Collision", effect_recipes::Collision));
    library.add(effects + "Effect_PickupJewel",
                effectTemplate("Effect_PickupJewel", effect_recipes::PickupJewel));
    library.add(effects + "Effect_PickupFuel",
                effectTemplate("Effect_PickupFuel", effect_recipes::PickupFuel));
    library.add(effects + "Effect_PickupInvincibility",
                effectTemplate("Effect_PickupInvincibility", effect_recipes::PickupInvincibility));
}
} // namespace vehicle_templates
