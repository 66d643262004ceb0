#include "game/scene/OnlineBuilder.h"

#include "engine/scene/Scene.h"
#include "engine/services/BackendClient.h"
#include "game/online/NetController.h"
#include "game/scene/GameSceneContext.h"

#include <memory>

void BuildOnline(GameSceneContext& context) {
    kd::Scene& scene = context.scene();
    if (!scene.system<kd::BackendClient>()) {
        // A scene built without a backend (tools, tests of other parts) plays as with --offline.
        scene.log().warning("no backend client installed: the leaderboard shows only the local row");
        scene.addSystem(std::make_unique<kd::BackendClient>(std::make_unique<kd::OfflineTransport>()));
    }
    kd::GameObject& holder = scene.createObject(NetControllerName);
    holder.addComponent<NetController>();
    context.publish(NetControllerName, holder);
}
