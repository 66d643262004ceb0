// Builds the online part of the scene: the NetController that signs in and answers the leaderboard requests.
#pragma once

class GameSceneContext;

/// Object name of the backend client component's holder.
inline constexpr const char* NetControllerName = "NetController";

/// Publishes NetController. Needs the engine systems; without a BackendClient installed by the application
/// it installs an offline one and says so in the log.
void BuildOnline(GameSceneContext& context);
