#pragma once
// The remote configuration: downloaded at connect, cached in "config.dat", merged key by
// key into one value table, and read everywhere with a default at each call site.
#include <optional>
#include <string_view>

#include "game-engine/api-manager.h"
#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kConfigManagerModule;

class ConfigManager {
 public:
  static void retreiveRemoteParams(ReplyCallback success = nullptr, ReplyCallback failure = nullptr);
  static void getRemoteParamsSuccess(const Value& reply, const ReplyCallback& success);
  static void getRemoteParamsFailure(const Value& reply, const ReplyCallback& failure);
  // The held value (a held false stays false), else the default.
  static Value getValue(std::string_view key, const Value& def = Value());
  // The same, into a table the caller keeps: copied over the storage it already holds
  // (the large tables read again at each reload).
  static void copyValue(std::string_view key, Value& into, const Value& def = Value());
  static bool areParamsReceived() { return values_.has_value(); }
  static bool hasConfigLoadFailed() { return configFailure_; }
  static void setValue(std::string_view key, const Value& value);
  // Taken by value: a caller done with its table moves it in rather than copying it.
  static void processParams(Value config);
  static void saveConfigurationToDisk(const Value& config);
  static bool hasLocalConfiguration();
  static bool loadLocalConfiguration();

  static void reset() {
    values_.reset();
    configFailure_ = false;
  }

 private:
  static std::optional<Value> values_;
  static bool configFailure_;
};

// How a value shows in a trace: scalars as they are, tables only by kind and size, so
// that no reply body reaches the log.
std::string traceForm(const Value& v);

}  // namespace engine
