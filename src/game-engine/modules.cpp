#include "game-engine/modules.h"

#include <algorithm>
#include <map>

#include "platform/core/log.h"

namespace engine {

namespace {
std::vector<std::string>& order() {
  static std::vector<std::string> o;
  return o;
}
std::map<std::string, const Module*, std::less<>>& definitions() {
  static std::map<std::string, const Module*, std::less<>> d;
  return d;
}
std::vector<std::string>& duplicates() {
  static std::vector<std::string> d;
  return d;
}
std::vector<std::function<void()>>& extraResets() {
  static auto* r = new std::vector<std::function<void()>>();
  return *r;
}
std::vector<void (*)()>& loadResets() {
  static auto* r = new std::vector<void (*)()>();
  return *r;
}
}  // namespace

bool isModuleLoaded(std::string_view path) {
  const auto& o = order();
  return std::find(o.begin(), o.end(), path) != o.end();
}

void requireModule(const Module& m) {
  auto [it, added] = definitions().try_emplace(std::string(m.path), &m);
  if (!added && it->second != &m) {
    platform::log("module defined twice", m.path);
    duplicates().emplace_back(m.path);
  }
  if (isModuleLoaded(m.path)) return;
  // Marked first, as a module that is loading counts as loaded for its own requests.
  order().emplace_back(m.path);
  for (const Module* dep : m.requires_) requireModule(*dep);
  if (m.load) {
    m.load();
    loadResets().push_back(m.load);
  }
}

const std::vector<std::string>& moduleLoadOrder() { return order(); }

const std::vector<std::string>& duplicateModuleDefinitions() { return duplicates(); }

void resetModules() {
  order().clear();
  definitions().clear();
  duplicates().clear();
  extraResets().clear();
  loadResets().clear();
}

void addReset(std::function<void()> fn) { extraResets().push_back(std::move(fn)); }

void resetAll() {
  // Moved out first: the resets may load or register again, which the next start redoes.
  auto extras = std::move(extraResets());
  auto loads = std::move(loadResets());
  extraResets().clear();
  loadResets().clear();
  for (auto it = extras.rbegin(); it != extras.rend(); ++it) (*it)();
  for (auto it = loads.rbegin(); it != loads.rend(); ++it) (*it)();
  resetModules();
}

}  // namespace engine
