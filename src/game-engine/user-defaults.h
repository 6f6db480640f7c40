#pragma once
// The local key-value store: a key takes effect in memory at once and is persisted by
// sync, which writes "defaults.dat" whole, except the two credentials, which live in the
// protected storage and never in the file or the log.
#include <optional>
#include <string>
#include <string_view>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kUserDefaultsModule;


class UserDefaults {
 public:
  static constexpr const char* SESSION_TOKEN_KEY = "KORVANEL_SESSION_TOKEN";
  static constexpr const char* FACEBOOK_TOKEN_KEY = "FACEBOOK_LOGIN_TOKEN";
  // The player the session token belongs to, kept with it: a record that cannot be read
  // is fetched again rather than replaced by a new player.
  static constexpr const char* USER_ID_KEY = "KORVANEL_USER_ID";
  static bool isCredential(std::string_view key);

  // The value or null.
  static Value getValue(std::string_view name);
  // True when the key holds a value other than nothing or false (0 and "" count).
  static bool exists(std::string_view name);
  // In memory only; a null value removes the key.
  static void setValue(std::string_view name, const Value& value);
  static void remove(std::string_view name);
  static void sync();
  static void restore();

  static const Value& defaults() { return defaults_; }
  // Back to the empty store of a fresh start (module load).
  static void reset() { defaults_ = Value::object(); }

 private:
  static Value defaults_;
};

}  // namespace engine
