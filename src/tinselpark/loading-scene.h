#pragma once
// The first scene: the loading picture and "Loading...". Its creation starts the
// connect sequence, which replaces it with the lobby; its dialogs appear over it.
#include "game-engine/modules.h"

namespace tinselpark {

extern const engine::Module kLoadingSceneModule;

}  // namespace tinselpark
