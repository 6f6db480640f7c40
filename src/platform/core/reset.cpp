/*
 * Keeps one list of named reset functions, each tied to a layer, and runs a layer's entries from
 * newest to oldest. Entries are appended, so their position records the registration order that
 * the reversal depends on. A running reset may append more, which is why functions are called from
 * a separate vector and not from the registry.
 */
#include "platform/core/reset.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {
struct Reset {
  ResetLayer layer;
  std::string name;
  std::function<void()> fn;
  bool once;
};
std::vector<Reset>& resets() {
  static auto* r = new std::vector<Reset>();  // never destroyed, as the loop
  return *r;
}

bool kept(std::initializer_list<std::string_view> keep, const std::string& name) {
  return std::find(keep.begin(), keep.end(), name) != keep.end();
}
}  // namespace

void addReset(std::string name, std::function<void()> fn) { addReset(ResetLayer::Platform, std::move(name), std::move(fn)); }

void addReset(ResetLayer layer, std::string name, std::function<void()> fn) {
  resets().push_back({layer, std::move(name), std::move(fn), false});
}

void addResetOnce(ResetLayer layer, std::string name, std::function<void()> fn) {
  resets().push_back({layer, std::move(name), std::move(fn), true});
}

std::vector<std::function<void()>> takeResetsOnce(ResetLayer layer,
                                                  const std::function<bool(const std::string&)>& named) {
  std::vector<Reset> taken;
  moveOutIf(resets(), taken, [&](const Reset& r) { return r.once && r.layer == layer && named(r.name); });
  std::vector<std::function<void()>> fns;
  for (auto& r : taken) fns.push_back(std::move(r.fn));
  return fns;
}

void resetLayer(ResetLayer layer, std::initializer_list<std::string_view> keep) {
  // A copy, with the one-shot resets taken out first: a reset may make state of its own,
  // which registers as it is made.
  auto runs = [&](const Reset& r) { return r.layer == layer && !kept(keep, r.name); };
  std::vector<Reset> all;
  // These copies let a one-shot reset still run after its entry has left the registry below.
  std::copy_if(resets().begin(), resets().end(), std::back_inserter(all), runs);
  std::vector<Reset> gone;
  moveOutIf(resets(), gone, [&](const Reset& r) { return r.once && runs(r); });
  // With A, B and C registered in that order and B named in keep, C runs first and then A.
  for (auto it = all.rbegin(); it != all.rend(); ++it) it->fn();
}

void resetAll(std::initializer_list<std::string_view> keep) {
  for (ResetLayer layer : {ResetLayer::Engine, ResetLayer::Services, ResetLayer::Platform}) resetLayer(layer, keep);
}

}  // namespace platform
