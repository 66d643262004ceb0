/*
 * Sets the sleep timeout before analytics starts; without a platform in the scene it throws, and
 * neither step happens.
 */
#include "game/run/GameInit.h"

#include "engine/scene/Scene.h"
#include "engine/services/Platform.h"
#include "game/online/GameAnalytics.h"

#include <stdexcept>

namespace {
constexpr int NeverSleep = -1;
}

void GameInit::start() {
    kd::Platform* platform = scene().system<kd::Platform>();
    if (!platform) throw std::logic_error("GameInit needs the platform services in the scene");
    platform->setSleepTimeout(NeverSleep);
    GameAnalytics::Instance()->Init();
}
