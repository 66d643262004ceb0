#include "game/scene/AudioBuilder.h"

#include "engine/audio/AudioSystem.h"
#include "engine/scene/Scene.h"
#include "game/run/GameAudio.h"
#include "game/scene/GameSceneContext.h"
#include "game/windows/UIGameContinue.h"

void BuildAudio(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    const UIGameContinue* continueWindow = scene.findComponent<UIGameContinue>();
    if (!continueWindow)
        throw SceneSetupError(
            "scene set-up: the sound needs the continue window (UIGameContinue) built before it");

    if (!scene.system<kd::AudioSystem>())
        scene.addSystem(std::make_unique<kd::AudioSystem>(scene.trace(), scene.log(), kd::AudioSettings{}));

    kd::GameObject& object = scene.createObject(AudioObjectName);
    object.addComponent<GameAudio>().CountdownSteps = static_cast<int>(continueWindow->Battery.size());
    context.publish(AudioObjectName, object);
}
