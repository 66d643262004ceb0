#include "game/scene/HudBuilder.h"

#include "engine/scene/Scene.h"
#include "game/hud/UIGameScore.h"
#include "game/hud/UIPlayDistance.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/GameSceneProbe.h"
#include "game/scene/SceneNames.h"
#include "game/windows/UIGamePauseButton.h"
#include "game/windows/UIGameWindow.h"
#include "game/windows/WindowPatternLayout.h"

using namespace WindowPattern;

namespace {

// The score's looks: white after a reset, then gold, orange, sky blue and pink as it climbs.
std::vector<kd::FontMaterial> ScoreLooks() {
    const unsigned fills[] = {0xFFFFFF, 0xFFE14D, 0xFF9F1C, 0x5CE1FF, 0xFF6FD8};
    std::vector<kd::FontMaterial> looks;
    for (std::size_t i = 0; i < std::size(fills); ++i)
        looks.push_back(Look("Score" + std::to_string(i), fills[i], 4.0f, 60.0f));
    return looks;
}

void BuildScoreBoard(GameSceneContext& context, const Node& canvas) {
    kd::Scene& scene = context.scene();
    Node plate = Anchored(scene, "ScoreBoard", canvas, kd::anchor::Top, {360.0f, 86.0f}, {380.0f, 112.0f});
    AddImage(plate, "sprites/ui/hud_score_plate.svg");
    kd::Label& text =
        AddLabel(scene, "ScoreText", plate, {360.0f, 86.0f}, {248.0f, 100.0f}, "0", 60.0f, ScoreLooks()[0]);
    auto& score = plate.object->addComponent<UIGameScore>();
    score.ScoreText = &text;
    score.ScoreMaterialList = ScoreLooks();
    context.publish("ScoreBoard", *plate.object);
    kd::Ref<UIGameScore> shown(&score);
    context.probe().Score = [shown]() -> long long { return shown ? shown->Score() : 0; };
}

void BuildDistance(kd::Scene& scene, const Node& hud) {
    Node plate =
        Anchored(scene, "DistancePlate", hud, kd::anchor::TopLeft, {119.0f, 192.0f}, {210.0f, 84.0f});
    AddImage(plate, "sprites/ui/hud_distance_plate.svg");
    // The distance label counts its font sizes in tenths of a world unit, as the unit's size tag is written:
    // its box is scaled x10, so 3.8 draws the digits at 38 px and the unit at 24 px.
    Node box = Place(scene, "DistanceText", plate, {149.0f, 194.0f}, {13.6f, 6.4f});
    box.object->transform().setLocalScale({10.0f, 10.0f, 1.0f});
    auto& label = box.object->addComponent<kd::Label>("0m", 3.8f);
    label.setFontMaterial(Look("Distance", 0xFFFFFF, 0.4f, 3.8f));
    plate.object->addComponent<UIPlayDistance>().DistanceText = &label;
}

void BuildPauseButton(kd::Scene& scene, const Node& hud) {
    Node button =
        Anchored(scene, "PauseButton", hud, kd::anchor::TopRight, {656.0f, 86.0f}, {100.0f, 100.0f});
    AddImage(button, "sprites/ui/hud_pause.svg", 1.0f, true);
    auto& pause = button.object->addComponent<UIGamePauseButton>();
    kd::Ref<UIGamePauseButton> target(&pause);
    AddButton(button, "hud.pause", [target] {
        if (target) target->OnClick();
    });
}

} // namespace

void BuildHud(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    const Node canvas{&context.object(scene_names::Canvas), {360.0f, 640.0f}};

    Node hud = Stretch(scene, "GameWindow", canvas);
    hud.object->setActive(false);
    kd::GameObject& holder = scene.createObject("UIGameWindow", canvas.object);
    holder.addComponent<UIGameWindow>().Window = hud.object;
    context.publish("GameWindow", *hud.object);

    BuildDistance(scene, hud);
    BuildPauseButton(scene, hud);
    // The score board sits on the canvas itself: the game-over window shows the run's score on it, undimmed.
    BuildScoreBoard(context, canvas);
}
