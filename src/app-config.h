#pragma once
// The build settings module: the top-level module that loads before the engine and sets
// the build settings the engine declares (game-engine/build-settings.h) once, from the
// deployment settings. The roots and switches are empty or off without a settings file,
// so a bare run contacts no host.
#include "game-engine/build-settings.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/modules.h"

extern const engine::Module kAppConfigModule;
