/*
 * Defines one constant-initialised module record with no dependencies and no load function.
 */
#include "game-engine/korvanel-api.h"

#include "game-engine/modules.h"

namespace engine {

constinit const Module kKorvanelApiModule{"game-engine/korvanel-api", {}, nullptr};

}  // namespace engine
