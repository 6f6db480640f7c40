#include "game-engine/modules.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/core/log.h"
#include "platform/core/reset.h"

namespace engine {

namespace {
using platform::ResetLayer;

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
// The registry's forgetting of every load is registered before the first load step, so
// it runs after all of them.
bool forgetRegistered = false;

void forgetLoads() {
  order().clear();
  definitions().clear();
  duplicates().clear();
  // What registered while the engine reset (a load step run as a reset registers again)
  // is redone by the next start's loads.
  platform::takeResetsOnce(ResetLayer::Engine, [](const std::string&) { return true; });
  forgetRegistered = false;
}
}  // namespace

bool isModuleLoaded(std::string_view path) {
  const auto& o = order();
  return std::find(o.begin(), o.end(), path) != o.end();
}

void requireModule(const Module& m) {
  if (!forgetRegistered) {
    forgetRegistered = true;
    platform::addResetOnce(ResetLayer::Engine, "modules", &forgetLoads);
  }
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
    platform::addResetOnce(ResetLayer::Engine, std::string(m.path), m.load);
  }
}

const std::vector<std::string>& moduleLoadOrder() { return order(); }

const std::vector<std::string>& duplicateModuleDefinitions() { return duplicates(); }

void resetModules() { forgetLoads(); }

void addReset(std::function<void()> fn) { platform::addResetOnce(ResetLayer::Engine, "", std::move(fn)); }

void resetAll() { platform::resetLayer(ResetLayer::Engine); }

void resetModules(std::span<const Module* const> modules) {
  auto named = [&](std::string_view path) {
    return std::any_of(modules.begin(), modules.end(), [&](const Module* m) { return m->path == path; });
  };
  // Taken out first: the registry is consistent before any reset runs, so a reset that
  // requests one of them loads it afresh.
  auto loads = platform::takeResetsOnce(ResetLayer::Engine, [&](const std::string& name) { return named(name); });
  std::erase_if(order(), [&](const std::string& path) { return named(path); });
  for (auto it = loads.rbegin(); it != loads.rend(); ++it) (*it)();
}

void resetModule(const Module& m) {
  const Module* one[] = {&m};
  resetModules(one);
}

}  // namespace engine
