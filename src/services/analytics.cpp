/*
 * Writes sessions and events as single JSON lines to one growing file, each stamped with
 * wall-clock seconds. Install attribution keeps no file and only leaves a line in the log.
 */
#include "services/analytics.h"

#include <chrono>

#include "platform/core/log.h"
#include "platform/system/files.h"

namespace services {

using platform::Value;

const char* LocalAnalytics::kFileName = "analytics.jsonl";

std::unique_ptr<Analytics> Analytics::makeSimulator() { return std::make_unique<LocalAnalytics>(); }
std::unique_ptr<InstallAttribution> InstallAttribution::makeSimulator() { return std::make_unique<LocalAttribution>(); }

void LocalAnalytics::append(Value line) {
  using namespace std::chrono;
  Value out = {{"t", duration_cast<seconds>(system_clock::now().time_since_epoch()).count()}};
  // Merged after the stamp, so a top-level "t" in `line` would replace the time. Event parameters
  // cannot do this, since they are nested under "params".
  out.update(line);
  // A log that only grows: appended, not rewritten whole; 0600 like the folder's other files.
  platform::files::append("", kFileName, out.dump() + '\n');
}

void LocalAnalytics::startSession(const std::string&) { append({{"session", "start"}}); }
void LocalAnalytics::endSession() { append({{"session", "end"}}); }
void LocalAnalytics::logEvent(const std::string& name, const Value& params) {
  // Parameters that are not an object, such as null or an array, are written as {}.
  append({{"event", name}, {"params", params.is_object() ? params : Value::object()}});
}

void LocalAttribution::start(const std::string&, const std::string&) { platform::log("install attribution started"); }
void LocalAttribution::reportOpen() { platform::log("install attribution: app open"); }

}  // namespace services
