/*
 * Counts how often each point named by the environment setting is passed and kills the process at
 * the chosen pass.
 */
#include "platform/core/kill-point.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/core/reset.h"

namespace platform {

namespace {
struct Counts {
  std::string setting;
  std::map<std::string, long, std::less<>> passed;
};
// A fresh start counts from 0 again, as a new process does.
Counts& counts() {
  static Counts* c = [] {
    addReset("kill points", [] { renew(counts()); });
    return new Counts();
  }();
  return *c;
}
}  // namespace

void killPoint(std::string_view name) {
  const char* set = std::getenv("TINSELPARK_KILL_AT");
  if (!set || !*set) return;
  Counts& c = counts();
  if (c.setting != set) {
    c.setting = set;
    c.passed.clear();
  }
  std::string_view s(c.setting);
  // The last colon splits the setting, so a name may contain colons itself.
  auto colon = s.rfind(':');
  if (colon == std::string_view::npos || s.substr(0, colon) != name) return;
  long at = std::strtol(c.setting.c_str() + colon + 1, nullptr, 10);
  auto it = c.passed.try_emplace(std::string(name), 0).first;
  // Counts start at 1, so a number of 0, or text that strtol reads as 0, does not fire.
  if (++it->second == at) std::raise(SIGKILL);
}

}  // namespace platform
