#include "platform/core/reset.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {
struct Reset {
  std::string name;
  std::function<void()> fn;
};
std::vector<Reset>& resets() {
  static auto* r = new std::vector<Reset>();  // never destroyed, as the loop
  return *r;
}
}  // namespace

void addReset(std::string name, std::function<void()> fn) { resets().push_back({std::move(name), std::move(fn)}); }

void resetAll(std::initializer_list<std::string_view> keep) {
  // A copy: a reset may make a singleton of its own, which registers as it is made.
  auto all = resets();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (std::find(keep.begin(), keep.end(), it->name) == keep.end()) it->fn();
}

}  // namespace platform
