#pragma once
// The engine's load list: every engine module in the fixed order. A module's own
// requests run where it is first requested, so some load before their place.
#include "game-engine/modules.h"

namespace engine {

extern const Module kGameEngineModule;

}  // namespace engine
