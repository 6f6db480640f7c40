#pragma once
// The current network connection type, from the machine's network interfaces:
// only loopback (or nothing) up and running -> None; any other interface up and running
// with an address -> Wifi, wireless or wired alike, since a desktop's LAN is what a
// phone's wireless LAN stands for; interfaces that cannot be read -> Unknown.
// A desktop never reports Mobile; tests set it with setOverride.
#include <functional>
#include <optional>
#include <string>

#include "platform/core/loop.h"

namespace platform::reachability {

enum class ConnectionType { Unknown, None, Wifi, Mobile };
// "unknown", "none", "wifi", "mobile"
const char* name(ConnectionType t);

ConnectionType current();

// Tests (and a settings switch) fix the answer; nullopt returns to the interfaces.
// A change of the override is noticed at the next poll like a real change.
void setOverride(std::optional<ConnectionType> t);

// Called with the new type when it changes. The loop checks every pollSeconds of loop
// time (low rate; starts on the first listener).
ListenerId addChangeListener(std::function<void(ConnectionType)> fn);
void removeChangeListener(ListenerId id);
// Back to a fresh start: no listeners, no override, the default poll.
void reset();
void setPollSeconds(double seconds);
// Checks now (tests); listeners hear of a change on the loop's next service pass.
void poll();

// What the interfaces say, without the override (for the one who wants to know).
ConnectionType fromInterfaces();

}  // namespace platform::reachability
