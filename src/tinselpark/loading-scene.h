#pragma once
// The first scene: the loading picture and "Loading...". The connect sequence starts
// from here once it exists.
#include "game-engine/modules.h"

namespace tinselpark {

extern const engine::Module kLoadingSceneModule;

}  // namespace tinselpark
