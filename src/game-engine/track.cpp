/*
 * Passes named events to the analytics service and purchases to the API manager. The event methods
 * go through checkSend, which refuses a call when the service, the name or the value is missing.
 * First-time steps take a longer path: a set in memory stops repeats, and a counter in the user
 * defaults carries on across runs.
 */
#include "game-engine/track.h"

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/config-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/user-defaults.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "services/analytics.h"
#include "services/registry.h"

namespace engine {

std::unique_ptr<Track> track;

namespace {
void load() { track.reset(); }

services::Analytics* analytics() { return services::get<services::Analytics>(); }
// Null on platforms other than iOS, so startSession skips the attribution report there.
services::InstallAttribution* attribution() {
  return platform::device::isIOS() ? services::get<services::InstallAttribution>() : nullptr;
}
constexpr const char* kFtueCounter = "FTUE_STEP_COUNTER";
}  // namespace

constinit const Module kTrackModule{"game-engine/track", {&kUserDefaultsModule, &kApiManagerModule}, &load};

bool Track::checkSend(std::string_view name, bool valueOk) {
  auto* service = analytics();
  if (service && !name.empty() && valueOk) return true;
  printError("track error", service ? Value("analytics service") : Value());
  return false;
}

void Track::startSession() {
  if (auto* service = analytics()) {
    platform::log("start the Flurry session");
    service->startSession(FLURRY_APP_KEY);
  } else {
    printError("no flurry found");
  }
  if (auto* attr = attribution()) {
    printError("start the grow mobile session");
    attr->reportOpen();
  } else {
    printError("no grow mobile found");
  }
}

void Track::logEvent(std::string_view name) {
  platform::log("Track:logEvent", name);
  if (!checkSend(name)) return;
  // checkSend has just confirmed that the service exists, which is why the pointer is used
  // untested.
  analytics()->logEvent(std::string(name), Value::object());
}

void Track::logEventWithParam(std::string_view name, const Value& value) {
  platform::log("Track:logEvent", name, traceForm(value));
  if (!checkSend(name, !value.is_null())) return;
  analytics()->logEvent(std::string(name), Value{{"param", value}});
}

void Track::logEventWithParams(std::string_view name, const Value& params) {
  if (!checkSend(name, params.is_object())) return;
  analytics()->logEvent(std::string(name), params);
}

void Track::logFtueStep(std::string_view step) {
  // Tested before the step is remembered, so a step refused for want of the service can still be
  // sent later in the run.
  if (!checkSend(step)) return;
  std::string name(step);
  if (events.count(name)) return;
  events.insert(name);
  Value stored = UserDefaults::getValue(kFtueCounter);
  // A stored 4 becomes 5; with nothing stored, or a value that is not a number, counting starts at
  // 1.
  ftueStep = stored.is_number() ? Value(platform::clampedInteger(stored.get<double>()) + 1) : Value(1);
  UserDefaults::setValue(kFtueCounter, ftueStep);
  UserDefaults::sync();
  platform::log("Track:logFtueStep", name);
  analytics()->logEvent(name, Value::object());
}

void Track::logInAppPurchase(const Value& productId, const Value& quantity, const Value& price,
                             const Value& currency) {
  Value cur = currency.is_null() ? Value("USD") : currency;
  // Bypasses checkSend and the analytics service; without an API manager nothing is sent.
  if (apiManager) apiManager->createPurchase(productId, quantity, price, cur);
}

}  // namespace engine
