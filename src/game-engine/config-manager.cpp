/*
 * Keeps the configuration in one static table that downloads, the disk cache and setValue write to
 * and getValue reads. A download that brings a config object is saved to disk and then merged by
 * processParams; loadLocalConfiguration feeds the cached file through the same merge. The table
 * does not exist until one of these writes, which is what areParamsReceived reports, and a
 * separate flag remembers a failed download.
 */
#include "game-engine/config-manager.h"

#include <utility>

#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"

namespace engine {

std::optional<Value> ConfigManager::values_;
bool ConfigManager::configFailure_ = false;

namespace {
void load() { ConfigManager::reset(); }
}  // namespace

constinit const Module kConfigManagerModule{"game-engine/config-manager", {&kHelpersModule}, &load};

std::string traceForm(const Value& v) {
  if (v.is_object()) return "table(" + std::to_string(v.size()) + " keys)";
  if (v.is_array()) return "list(" + std::to_string(v.size()) + ")";
  if (v.is_null()) return "nil";
  return platform::scalarText(v);
}

void ConfigManager::retreiveRemoteParams(ReplyCallback success, ReplyCallback failure) {
  configFailure_ = false;
  platform::log("get config from server");
  if (!apiManager) {
    // No catalogue yet: the download fails as an unreachable server would.
    platform::loop().post([failure] {
      getRemoteParamsFailure(Value{{"error", "You must be connected to the internet to play"}}, failure);
    });
    return;
  }
  apiManager->getConfig([success](const Value& reply) { getRemoteParamsSuccess(reply, success); },
                        [failure](const Value& reply) { getRemoteParamsFailure(reply, failure); });
}

// The success callback runs even when the reply holds no config object; in that case neither the
// disk nor the table has changed.
void ConfigManager::getRemoteParamsSuccess(const Value& reply, const ReplyCallback& success) {
  platform::log("successfully got config from the server");
  const Value& config = platform::member(reply, "config");
  if (config.is_object()) {
    saveConfigurationToDisk(config);
    processParams(config);
  }
  if (success) success(reply);
}

void ConfigManager::getRemoteParamsFailure(const Value& reply, const ReplyCallback& failure) {
  if (reply.is_object() && reply.contains("error"))
    platform::log("failed to get config from the server", platform::scalarText(reply["error"]));
  else
    platform::log("failed to get config from the server");
  configFailure_ = true;
  if (failure) failure(reply);
}

Value ConfigManager::getValue(std::string_view key, const Value& def) {
  Value result;
  copyValue(key, result, def);
  return result;
}

// Only the key's presence counts, so a held null is returned too and does not fall back to the
// default. The pointer spares a copy of the value until the final assignment.
void ConfigManager::copyValue(std::string_view key, Value& into, const Value& def) {
  const Value* found = &def;
  if (values_) {
    auto it = values_->find(key);
    if (it != values_->end()) found = &*it;
  }
  platform::log("ConfigManager:getValue", key, traceForm(*found));
  platform::assignReusing(into, *found);
}

void ConfigManager::setValue(std::string_view key, const Value& value) {
  if (!values_) values_ = Value::object();
  (*values_)[std::string(key)] = value;
}

// Merges top-level keys only: a held {"a": {"x": 1, "y": 2}} that receives {"a": {"x": 3}} loses
// y. Keys absent from the new configuration keep their held values.
void ConfigManager::processParams(Value config) {
  if (!values_) values_ = Value::object();
  if (!config.is_object()) return;
  for (auto it = config.begin(); it != config.end(); ++it) {
    // One merged key is enough to clear an earlier failure, so restoring the disk copy after a
    // failed download also resets hasConfigLoadFailed. An empty object leaves the flag as it was.
    configFailure_ = false;
    platform::log("adding configs", it.key(), traceForm(it.value()));
    (*values_)[it.key()] = std::move(it.value());
  }
}

// Writes the given configuration alone, not the merged table, so values put in by setValue do not
// reach the file.
void ConfigManager::saveConfigurationToDisk(const Value& config) {
  if (config.is_null()) return;
  writeToFile(CONFIG_DATA_FILENAME, storedForm(config));
}

// Reads the whole file to apply the same test as loadLocalConfiguration.
bool ConfigManager::hasLocalConfiguration() {
  auto t = readFromFile(CONFIG_DATA_FILENAME);
  return t && t->is_object();
}

bool ConfigManager::loadLocalConfiguration() {
  auto t = readFromFile(CONFIG_DATA_FILENAME);
  if (!t || !t->is_object()) return false;
  processParams(std::move(*t));
  platform::log("configuration restored from disk");
  return true;
}

}  // namespace engine
