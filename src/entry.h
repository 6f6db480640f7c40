#pragma once
// The entry module: loads the build settings, the engine's modules and the game's
// application module, then main makes the one application, restores the player record
// and shows the first scene. Everything after that happens in callbacks.
#include "game-engine/modules.h"

namespace tinselpark {

extern const engine::Module kEntryModule;

// Loading the entry module (the build settings, the engine's load list, the game).
void loadEntryModule();
// The entry's main: application, initialize, the player record, the loading scene.
void entryMain();
// The end of a run: the engine's state goes (the scene ends first), then the services';
// the platform resets after it.
void entryEnd();

}  // namespace tinselpark
