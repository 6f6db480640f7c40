#include "platform/core/reset.h"

#include <vector>

namespace platform {

namespace {
std::vector<std::function<void()>>& resets() {
  static auto* r = new std::vector<std::function<void()>>();  // never destroyed, as the loop
  return *r;
}
}  // namespace

void addReset(std::function<void()> fn) { resets().push_back(std::move(fn)); }

void resetAll() {
  // A copy: a reset may make a singleton of its own, which registers as it is made.
  auto all = resets();
  for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)();
}

}  // namespace platform
