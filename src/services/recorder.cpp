/*
 * Appends calls in order and searches them by exact name.
 */
#include "services/recorder.h"

#include <algorithm>

namespace services {

void Recorder::record(std::string name, platform::Value args) {
  // Wraps a lone value so that Call::args stays an array: 5 becomes [5].
  if (!args.is_array()) args = platform::Value::array({args});
  calls_.push_back({std::move(name), std::move(args)});
}

int Recorder::count(std::string_view name) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](auto& c) { return c.name == name; }));
}

// The pointer refers into calls_, so a later record() or clearCalls() can invalidate it.
const Recorder::Call* Recorder::last(std::string_view name) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

}  // namespace services
