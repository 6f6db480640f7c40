#include "game-engine/string-manager.h"

#include "game-engine/config-manager.h"
#include "platform/core/log.h"

namespace engine {

std::optional<platform::Value> StringManager::strings_;

namespace {
void load() { StringManager::reset(); }
}  // namespace

constinit const Module kStringManagerModule{"game-engine/string-manager", {&kConfigManagerModule}, &load};

std::string StringManager::getString(std::string_view key, std::string_view def) {
  if (!strings_) {
    platform::log("getting the strings from the config manager");
    platform::Value s = ConfigManager::getValue("strings");
    // Taken once it is a table; asked again at the next call while it is not.
    if (s.is_object()) strings_ = std::move(s);
  }
  if (!strings_) return std::string(def);
  auto it = strings_->find(key);
  return it != strings_->end() && it->is_string() ? it->get<std::string>() : std::string(def);
}

}  // namespace engine
