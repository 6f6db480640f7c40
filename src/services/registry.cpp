/*
 * Resets the service slots without touching the other layers.
 */
#include "services/registry.h"

namespace services {

void resetAll() { platform::resetLayer(platform::ResetLayer::Services); }

}  // namespace services
