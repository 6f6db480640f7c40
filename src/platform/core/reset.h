#pragma once
// Process state has one owner. Every singleton of the platform registers how it goes back
// to a fresh start when it is first made, and resetAll() runs them all: for tests, and
// for a second start in the same process. The layers above keep the same form
// (services::resetAll(), engine::resetAll()); a whole fresh start resets the engine
// first, then the services, then the platform, so that what the upper layers hold can
// still reach the platform as it goes.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Registered for the rest of the process under the state's short name ("settings",
// "http" ...); call it once, from the state's first use.
void addReset(std::string name, std::function<void()> fn);

// Every registered reset but those named in `keep`, the latest registered first (a
// singleton made on the back of another goes before it). A reset may make or use other
// state while it runs. Keeping some is for a test's new process on the same device:
// what stands for the device and the world outside stays as the test set it.
void resetAll(std::initializer_list<std::string_view> keep = {});

// Puts a state back to a fresh T. What it held is destroyed only afterwards, so a callback
// whose captures call back into the state as they die finds it consistent.
template <typename T>
void renew(T& state) {
  T old = std::exchange(state, T{});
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
