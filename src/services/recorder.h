#pragma once
// What the recording fakes share: the calls they received, by name with arguments.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace services {

class Recorder {
 public:
  struct Call {
    std::string name;
    platform::Value args;  // an array
  };
  void record(std::string name, platform::Value args = platform::Value::array());
  const std::vector<Call>& calls() const { return calls_; }
  int count(std::string_view name) const;
  // The last call of that name, or nullptr.
  const Call* last(std::string_view name) const;
  void clearCalls() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
};

}  // namespace services
