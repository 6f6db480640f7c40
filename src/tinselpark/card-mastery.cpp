/*
 * Defines a module constant with an empty list and null hook.
 */
#include "tinselpark/card-mastery.h"

namespace tinselpark {

constinit const engine::Module kCardMasteryModule{"tinselpark/card-mastery", {}, nullptr};

}  // namespace tinselpark
