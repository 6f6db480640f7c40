#include "game-engine/modules.h"

#include <algorithm>
#include <map>

#include "platform/core/log.h"
#include "platform/core/reset.h"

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
// The loaded modules that have a load step, in the order the steps ran.
std::vector<const Module*>& loadResets() {
  static auto* r = new std::vector<const Module*>();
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
    loadResets().push_back(&m);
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
  for (auto it = loads.rbegin(); it != loads.rend(); ++it) (*it)->load();
  resetModules();
}

void resetModules(std::span<const Module* const> modules) {
  auto named = [&](std::string_view path) {
    return std::any_of(modules.begin(), modules.end(), [&](const Module* m) { return m->path == path; });
  };
  // Moved out first: the registry is consistent before any reset runs, so a reset that
  // requests one of them loads it afresh.
  std::vector<const Module*> loads;
  platform::moveOutIf(loadResets(), loads, [&](const Module* m) { return named(m->path); });
  std::erase_if(order(), [&](const std::string& path) { return named(path); });
  for (auto it = loads.rbegin(); it != loads.rend(); ++it) (*it)->load();
}

void resetModule(const Module& m) {
  const Module* one[] = {&m};
  resetModules(one);
}

}  // namespace engine
