#pragma once
// The analytics service (sessions and named events with parameters) and the install-
// attribution service. The desktop simulators write JSON lines to "analytics.jsonl" in
// the documents folder: {"t": epoch seconds, "session": "start"|"end"} or
// {"t": .., "event": name, "params": {...}}. Application keys are never written or logged.
#include <memory>
#include <string>

#include "platform/core/value.h"
#include "services/recorder.h"

namespace services {

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void startSession(const std::string& appKey) = 0;
  virtual void endSession() = 0;
  virtual void logEvent(const std::string& name, const platform::Value& params = platform::Value::object()) = 0;
  static std::unique_ptr<Analytics> makeSimulator();
};

class InstallAttribution {
 public:
  virtual ~InstallAttribution() = default;
  virtual void start(const std::string& appKey, const std::string& secret) = 0;
  virtual void reportOpen() = 0;
  static std::unique_ptr<InstallAttribution> makeSimulator();
};

class LocalAnalytics : public Analytics {
 public:
  void startSession(const std::string& appKey) override;
  void endSession() override;
  void logEvent(const std::string& name, const platform::Value& params) override;
  static const char* kFileName;  // "analytics.jsonl"

 private:
  void append(platform::Value line);
};

class LocalAttribution : public InstallAttribution {
 public:
  void start(const std::string& appKey, const std::string& secret) override;
  void reportOpen() override;
};

class FakeAnalytics : public Analytics, public Recorder {
 public:
  // Keys are recorded only as whether one was given.
  void startSession(const std::string& appKey) override { record("startSession", {!appKey.empty()}); }
  void endSession() override { record("endSession"); }
  void logEvent(const std::string& name, const platform::Value& params) override { record("logEvent", {name, params}); }
};

class FakeAttribution : public InstallAttribution, public Recorder {
 public:
  void start(const std::string& appKey, const std::string& secret) override {
    record("start", {!appKey.empty(), !secret.empty()});
  }
  void reportOpen() override { record("reportOpen"); }
};

}  // namespace services
