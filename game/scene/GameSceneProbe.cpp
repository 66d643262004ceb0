#include "game/scene/GameSceneProbe.h"

#include "engine/scene/Scene.h"
#include "game/scene/SceneNames.h"
#include "game/world/NewMapContorller.h"

nlohmann::json GameSceneProbe::Read() const {
    const kd::Clock& clock = scene().clock();
    nlohmann::json car = {{"y", 0.0}, {"x", 0.0}, {"shift", 0.0}, {"rot", 0.0}};
    if (kd::GameObject* root = Car.get()) {
        car["y"] = root->transform().position().y;
        kd::GameObject* body = CarBody.get();
        if (!body) body = root->find(scene_names::LeftRightMoveCar);
        if (body) {
            const kd::Vec3 local = body->transform().localPosition();
            car["x"] = local.x;
            car["shift"] = local.y;
            car["rot"] = body->transform().localEulerZ();
        }
    }
    nlohmann::json road = nlohmann::json::array();
    if (NewMapContorller* scroller = Road.get()) {
        for (const kd::Transform* segment : scroller->RoadList)
            road.push_back(segment->localPosition().y);
    }
    return {{"t", clock.time()},
            {"timescale", clock.timeScale()},
            {"car", car},
            {"police", Police ? Police() : nlohmann::json(nullptr)},
            {"road", road},
            {"fuel", Fuel ? Fuel() : 0.0f},
            {"score", Score ? Score() : 0LL}};
}
