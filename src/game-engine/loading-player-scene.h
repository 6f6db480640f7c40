#pragma once
// The log-in wait scene: "Logging in..." over the game's background with a turning
// spinner that takes every touch. It starts the social profile fetch and account link
// and polls, every 0.1 s, the two flags the link sets: a stored link shows the lobby, a
// given-up log-in ends the social session and shows the welcome scene. The poll has no
// limit of its own: every request of the link ends by its transport time-out, so one
// flag always comes. A game that requires a log-in shows it; this game never does.
#include "game-engine/modules.h"

namespace engine {

extern const Module kLoadingPlayerSceneModule;

// The path the scene is registered under.
inline constexpr char LOADING_PLAYER_SCENE[] = "game-engine/loading-player-scene";

}  // namespace engine
