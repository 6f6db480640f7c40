/*
 * Derives the connection type from the interface list and tells listeners when it changes. A phase
 * handler, registered with the first listener, adds up loop time and calls check(), which compares
 * current() with the last known type. Listeners are then called through posted work, not from
 * inside check().
 */
#include "platform/system/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <map>

#include "platform/core/log.h"
#include "platform/core/reset.h"

namespace platform::reachability {

namespace {
struct State {
  std::optional<ConnectionType> override;
  std::map<ListenerId, std::function<void(ConnectionType)>> listeners;
  ListenerId nextId = 1;
  ListenerId phase = 0;
  double pollMs = 5000;
  double sinceMs = 0;
  std::optional<ConnectionType> last;
};
// Allocated once and not deleted, so it stays usable while other statics are destroyed at exit.
State& state() {
  static State* s = [] {
    addReset("reachability", [] { reset(); });
    return new State();
  }();
  return *s;
}

void check() {
  auto& s = state();
  ConnectionType now = current();
  if (s.last && *s.last == now) return;
  bool first = !s.last;
  s.last = now;
  // The first look just sets the baseline; there is no earlier type to have changed from.
  if (first) return;
  auto listeners = s.listeners;
  for (auto& [id, fn] : listeners)
    loop().postService([id = id, fn = fn, now] {
      // The posted call holds a copy of the function, so the id is looked up again: a listener
      // removed after posting is not called.
      if (state().listeners.count(id)) fn(now);
    });
}
}  // namespace

const char* name(ConnectionType t) {
  switch (t) {
    case ConnectionType::None: return "none";
    case ConnectionType::Wifi: return "wifi";
    case ConnectionType::Mobile: return "mobile";
    case ConnectionType::Unknown: break;
  }
  return "unknown";
}

ConnectionType fromInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return ConnectionType::Unknown;
  bool up = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries may lack an address, and one interface can appear several times, once per address.
    // Link-level entries are skipped by family, so a running card without an IP address doesn't
    // count.
    if (!a->ifa_addr || !a->ifa_name) continue;
    int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    unsigned flags = a->ifa_flags;
    if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
    up = true;
  }
  freeifaddrs(list);
  // Wireless or wired alike: a desktop's LAN is what the phone's wireless LAN stands for.
  return up ? ConnectionType::Wifi : ConnectionType::None;
}

ConnectionType current() {
  auto& s = state();
  return s.override ? *s.override : fromInterfaces();
}

void setOverride(std::optional<ConnectionType> t) { state().override = t; }

void poll() { check(); }

// Zero, negative and NaN keep the former interval; 2 gives 2000 ms.
void setPollSeconds(double seconds) { state().pollMs = seconds > 0 ? seconds * 1000.0 : state().pollMs; }

ListenerId addChangeListener(std::function<void(ConnectionType)> fn) {
  auto& s = state();
  ListenerId id = s.nextId++;
  s.listeners[id] = std::move(fn);
  // Takes the baseline now, so a change before the first poll is still noticed.
  if (!s.last) s.last = current();
  if (!s.phase)
    s.phase = loop().addPhaseHandler(Phase::Services, [](double dt) {
      auto& st = state();
      if (st.listeners.empty()) return;
      st.sinceMs += dt;
      if (st.sinceMs < st.pollMs) return;
      // The overshoot is dropped: with 16 ms passes and a 5000 ms interval, the check comes at
      // pass 313 (5008 ms) and counting restarts from 0.
      st.sinceMs = 0;
      check();
    });
  return id;
}

// extract unlinks the entry first, so the function is destroyed after the map is whole again, even
// if its destructor calls back here.
void removeChangeListener(ListenerId id) { auto gone = state().listeners.extract(id); }

void reset() {
  auto& s = state();
  // Must precede renew(), which loses the handler's id.
  if (s.phase) loop().removePhaseHandler(s.phase);
  renew(s);
}

}  // namespace platform::reachability
