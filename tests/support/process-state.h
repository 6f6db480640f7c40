#pragma once
// A fresh start of the whole process state, as the registry runs it: the engine first, as
// what it holds may still reach the services and the platform as it goes.
#include "game-engine/modules.h"
#include "platform/core/reset.h"
#include "platform/system/dialogs.h"
#include "services/registry.h"

namespace testsupport {

// The whole process state of a test below the engine (the services' own tests).
inline void resetServicesAndPlatform() {
  services::resetAll();
  platform::resetLayer(platform::ResetLayer::Platform);
}

inline void resetProcessState() { platform::resetAll(); }

// The run ends as the process dies: the engine's state goes, nothing is saved on the way
// out, and no dialog stays open. The rest is left for the test to look at (what the run
// stored, sent and opened) and for the next run on the same device.
inline void endRun() {
  engine::resetAll();
  platform::dialogs::reset();
}

// A new process on the same device: a fresh process state, but what stands for the device
// and the world outside stays as the test set it (the settings, the documents folder,
// the device's facts, clock and connection, the transport and the service fakes, the
// browser that records links), and so does the test's own set-up (the random source, a
// quiet log).
inline void newProcessOnSameDevice() {
  engine::resetAll();
  platform::resetLayer(platform::ResetLayer::Platform,
                       {"settings", "files", "device", "clock", "reachability", "http", "links", "random", "log"});
}

}  // namespace testsupport
