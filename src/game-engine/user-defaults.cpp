#include "game-engine/user-defaults.h"

#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"
#include "platform/core/log.h"
#include "platform/system/protected-storage.h"

namespace engine {

Value UserDefaults::defaults_ = Value::object();

namespace {
void load() { UserDefaults::reset(); }
const char* const kCredentials[] = {UserDefaults::SESSION_TOKEN_KEY, UserDefaults::FACEBOOK_TOKEN_KEY,
                                    UserDefaults::USER_ID_KEY};

std::string credentialText(const Value& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }
}  // namespace

constinit const Module kUserDefaultsModule{"game-engine/user-defaults", {&kHelpersModule}, &load};

bool UserDefaults::isCredential(std::string_view key) {
  for (const char* c : kCredentials)
    if (key == c) return true;
  return false;
}

Value UserDefaults::getValue(std::string_view name) {
  auto it = defaults_.find(name);
  return it == defaults_.end() ? Value() : *it;
}

bool UserDefaults::exists(std::string_view name) { return platform::isPresent(defaults_, name); }

void UserDefaults::setValue(std::string_view name, const Value& value) {
  if (value.is_null()) {
    remove(name);
    return;
  }
  defaults_[std::string(name)] = value;
}

void UserDefaults::remove(std::string_view name) { defaults_.erase(std::string(name)); }

void UserDefaults::sync() {
  Value plain = Value::object();
  for (auto it = defaults_.begin(); it != defaults_.end(); ++it)
    if (!isCredential(it.key())) plain[it.key()] = it.value();
  namespace vault = platform::protected_storage;
  for (const char* key : kCredentials) {
    auto it = defaults_.find(key);
    // A credential the storage could not keep stays in memory and is written again by
    // the next sync; it never goes to the plain file.
    bool kept = it != defaults_.end() ? vault::store(key, credentialText(*it)) : vault::remove(key);
    if (!kept) platform::log("protected storage could not store", key);
  }
  writeToFile(USER_DEFAULTS_FILENAME, storedForm(plain));
}

void UserDefaults::restore() {
  auto table = readFromFile(USER_DEFAULTS_FILENAME);
  if (table && table->is_object()) {
    defaults_ = *table;
    platform::log("defaults restored from disk");
  } else {
    platform::log("defaults file has 0 bytes - will be created");
  }
  // The protected copy wins; it is taken back also when the file is missing or damaged,
  // so that a damaged file never costs the player their credentials.
  namespace vault = platform::protected_storage;
  for (const char* key : kCredentials)
    if (auto v = vault::read(key)) defaults_[key] = *v;
}

}  // namespace engine
