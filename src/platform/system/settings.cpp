/*
 * Holds all settings in one JSON object that load(), merge() and set() write into and the typed
 * getters read live. Later writes win key by key, so the order of calls decides the result.
 * startUp() loads the file first and then settles the documents folder, which may depend on it.
 */
#include "platform/system/settings.h"

#include <cstdlib>

#include "platform/core/log.h"
#include "platform/core/reset.h"
#include "platform/system/files.h"

namespace platform::settings {

namespace {
Value& store() {
  static Value* v = [] {
    addReset("settings", [] { reset(); });
    return new Value(Value::object());
  }();
  return *v;
}

// A variable set to empty text counts as unset.
std::optional<std::string> envText(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}
}  // namespace

void reset() { store() = Value::object(); }

// Merges top-level keys only: a new "development" object replaces the old one whole, and its
// missing names are not filled from the former.
void merge(const Value& object) {
  if (!object.is_object()) return;
  for (auto it = object.begin(); it != object.end(); ++it) store()[it.key()] = it.value();
}

void set(const std::string& key, Value value) { store()[key] = std::move(value); }

bool load(const std::string& path) {
  auto text = files::readPath(path);
  if (!text) {
    log("settings file not readable", path);
    return false;
  }
  Value v = parseJson(*text);
  if (isDiscarded(v) || !v.is_object()) {
    log("settings file is not a JSON object", path);
    return false;
  }
  // Values from a file pass through here; those given to merge() or set() directly are stored as
  // they come.
  normalizeNumbers(v);
  merge(v);
  log("settings loaded", path, v.size());  // the count of keys, never their values
  return true;
}

// A flag beats its variable even when the flag is empty. A failed load still lets the documents
// folder be chosen; it just makes the result false.
bool startUp(const std::optional<std::string>& settingsFlag, const std::optional<std::string>& documentsFlag) {
  bool ok = true;
  if (auto path = settingsFlag ? settingsFlag : envText("TINSELPARK_SETTINGS")) ok = load(*path);
  std::optional<std::string> docs = documentsFlag ? documentsFlag : envText("TINSELPARK_DOCUMENTS");
  if (!docs && get("documents").is_string() && !get("documents").get<std::string>().empty())
    docs = get("documents").get<std::string>();
  if (docs) files::setDocumentsFolder(*docs);
  return ok;
}

// The reference may point into the store, so don't hold it across a set(), merge() or reset().
const Value& get(std::string_view key) { return member(store(), key); }
bool has(std::string_view key) { return notAbsent(store(), key); }
// The platform:: prefix is needed: without it the name would find this namespace's own getter.
std::string getString(std::string_view key, std::string_view def) { return platform::getString(store(), key, def); }
std::int64_t getInt(std::string_view key, std::int64_t def) { return platform::getInt(store(), key, def); }
double getNumber(std::string_view key, double def) { return platform::getNumber(store(), key, def); }
bool getBool(std::string_view key, bool def) { return platform::getBool(store(), key, def); }

bool productionServers() { return getBool("PRODUCTION_SERVERS", true); }

std::string serverRoot(std::string_view name) {
  return platform::getString(get(productionServers() ? "production" : "development"), name, "");
}

}  // namespace platform::settings
