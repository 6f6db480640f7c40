#pragma once
// A module that only the manifest manager asks for; it holds nothing.
#include "game-engine/modules.h"

namespace tinselpark {

extern const engine::Module kCardMasteryModule;

}  // namespace tinselpark
