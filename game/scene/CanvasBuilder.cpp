#include "game/scene/CanvasBuilder.h"

#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "game/scene/GameSceneContext.h"
#include "game/scene/SceneNames.h"
#include "game/windows/UIResolutionCanvas.h"

void BuildCanvas(GameSceneContext& context) {
    kd::GameObject& canvasObject = context.scene().createObject(scene_names::Canvas);
    auto& canvas = canvasObject.addComponent<kd::Canvas>();
    canvas.sortingOrder = 0;
    // The HUD and the windows' buttons stay clear of notches, rounded corners and the home indicator.
    canvas.fitSafeArea = true;
    auto& scaler = canvasObject.addComponent<kd::CanvasScaler>();
    scaler.referenceResolution = {720.0f, 1280.0f};
    scaler.matchWidthOrHeight = 1.0f;
    canvasObject.addComponent<UIResolutionCanvas>();
    context.publish(scene_names::Canvas, canvasObject);
}
