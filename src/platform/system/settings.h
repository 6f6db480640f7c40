#pragma once
// Deployment settings: server roots, partner keys, the device identity, the documents
// folder. A JSON file whose keys are the names of the globals they set, e.g.
//   { "PRODUCTION_SERVERS": false,
//     "development": { "HOST_NAME": "http://127.0.0.1:8080/v1/", "SERVER_ROOT": "..." },
//     "CHARTBOOST_APP_ID": "...", "system": "iOS", "kindle": false, "documents": "/path" }
// Without a file every server root and partner key is empty, so a bare run contacts
// no host. Values are never logged: keys and secrets live here. "http_timeout" (seconds)
// shortens the HTTP client's time-outs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace platform::settings {

// Back to the defaults (no file, every root and key empty).
void reset();

// Merges the file's keys over the current settings. A missing, unreadable or non-object
// file is logged (path only) and changes nothing; returns whether it was read.
bool load(const std::string& path);
// The same for an already parsed object (tests, the command line).
void merge(const Value& object);
void set(const std::string& key, Value value);

// Start-up: the settings file from the flag, else $TINSELPARK_SETTINGS; the documents
// folder from the flag, else $TINSELPARK_DOCUMENTS, else the "documents" setting, else
// the files module's default. Returns false when a named settings file could not be read.
bool startUp(const std::optional<std::string>& settingsFlag = std::nullopt,
             const std::optional<std::string>& documentsFlag = std::nullopt);

// The value under a key, or null.
const Value& get(std::string_view key);
bool has(std::string_view key);
std::string getString(std::string_view key, std::string_view def = "");
std::int64_t getInt(std::string_view key, std::int64_t def = 0);
double getNumber(std::string_view key, double def = 0.0);
bool getBool(std::string_view key, bool def = false);

// Production or development, as PRODUCTION_SERVERS says (default true).
bool productionServers();
// A server root by its global name ("HOST_NAME", "SERVER_ROOT", ...) from the selected
// group; "" when not set.
std::string serverRoot(std::string_view name);

}  // namespace platform::settings
