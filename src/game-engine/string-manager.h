#pragma once
// Display texts from the configuration's "strings" table, each with the English default
// written at its call site.
#include <optional>
#include <string>
#include <string_view>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kStringManagerModule;

class StringManager {
 public:
  static std::string getString(std::string_view key, std::string_view def);
  static void reset() { strings_.reset(); }

 private:
  static std::optional<platform::Value> strings_;
};

}  // namespace engine
