#include "game-engine/modules.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<std::string>& order() {
  static std::vector<std::string> o;
  return o;
}
}  // namespace

bool isModuleLoaded(std::string_view path) {
  const auto& o = order();
  return std::find(o.begin(), o.end(), path) != o.end();
}

void requireModule(const Module& m) {
  if (isModuleLoaded(m.path)) return;
  // Marked first, as a module that is loading counts as loaded for its own requests.
  order().emplace_back(m.path);
  for (const Module* dep : m.requires_) requireModule(*dep);
  if (m.load) m.load();
}

const std::vector<std::string>& moduleLoadOrder() { return order(); }

void resetModules() { order().clear(); }

}  // namespace engine
