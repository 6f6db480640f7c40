#pragma once
// A fresh start of the whole process state: the engine first, as what it holds may still
// reach the services and the platform as it goes.
#include "game-engine/modules.h"
#include "platform/core/reset.h"
#include "services/registry.h"

namespace testsupport {

inline void resetProcessState() {
  engine::resetAll();
  services::resetAll();
  platform::resetAll();
}

}  // namespace testsupport
