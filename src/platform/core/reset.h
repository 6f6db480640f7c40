#pragma once
// Process state has one owner: this registry. Every piece of state registers how it goes
// back to a fresh start as it is first made, under its layer; resetAll() runs them, for
// tests and for a second start in the same process. The layers go top-down (the engine,
// then the services, then the platform), so that what an upper layer holds can still
// reach the layers below as it goes; inside a layer the latest registered goes first (a
// piece of state made on the back of another goes before it).
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Bottom up.
enum class ResetLayer { Platform, Services, Engine };

// Registered for the rest of the process under the state's short name ("settings",
// "http" ...); call it once, from the state's first use. The first form is the platform's.
void addReset(std::string name, std::function<void()> fn);
void addReset(ResetLayer layer, std::string name, std::function<void()> fn);
// Runs at the next reset of its layer and is then gone: for state that registers again
// as it is made again (an engine module, as it loads).
void addResetOnce(ResetLayer layer, std::string name, std::function<void()> fn);
// Takes the one-shot resets of `layer` whose name matches out of the registry without
// running them, in the order they were registered.
std::vector<std::function<void()>> takeResetsOnce(ResetLayer layer,
                                                  const std::function<bool(const std::string&)>& named);

// Every registered reset but those named in `keep`: the layers top-down, each the latest
// registered first. A reset may make or use other state while it runs; what registers
// meanwhile in the layer being reset waits for the next reset. Keeping some is for a test's new process on the
// same device: what stands for the device and the world outside stays as the test set it.
void resetAll(std::initializer_list<std::string_view> keep = {});
// One layer alone, the same way.
void resetLayer(ResetLayer layer, std::initializer_list<std::string_view> keep = {});

// Puts a state back to a fresh T. What it held is destroyed only afterwards, so a callback
// whose captures call back into the state as they die finds it consistent.
template <typename T>
void renew(T& state) {
  [[maybe_unused]] T old = std::exchange(state, T{});
}

// Moves the elements of `from` that match to the end of `to`, both keeping their order,
// so that the caller destroys them once `from` is consistent again.
template <typename Vector, typename Pred>
void moveOutIf(Vector& from, Vector& to, Pred pred) {
  auto keep = std::stable_partition(from.begin(), from.end(), [&](auto& x) { return !pred(x); });
  std::move(keep, from.end(), std::back_inserter(to));
  from.erase(keep, from.end());
}

}  // namespace platform
