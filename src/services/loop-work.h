#pragma once
#include "platform/core/loop.h"

namespace services {

// The loop work (timers, queued calls) a simulator started, ended when the simulator
// goes, so that a replaced simulator's pending work never runs.
struct LoopWork {
  platform::OwnerId id = platform::newOwner();
  LoopWork() = default;
  LoopWork(const LoopWork&) = delete;
  LoopWork& operator=(const LoopWork&) = delete;
  ~LoopWork() { platform::loop().cancelOwner(id); }
};

}  // namespace services
