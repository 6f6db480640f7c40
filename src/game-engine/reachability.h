#pragma once
// Whether the device has a network connection now, asked of the platform at each call.
#include <string>

#include "game-engine/modules.h"
#include "platform/system/reachability.h"

namespace engine {

// The connection type last reported by the platform's change notice; nothing reads it.
extern platform::reachability::ConnectionType connectivityCode;

class Reachability {
 public:
  static bool isConnected();
  static void onConnectivityChanged(platform::reachability::ConnectionType code);
};

// Stores the current type and registers the change listener (the module's load step).
void loadReachabilityModule();
extern const Module kReachabilityModule;

}  // namespace engine
