#include "services/analytics.h"

#include <chrono>
#include <filesystem>
#include <fstream>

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
  out.update(line);
  auto path = platform::files::pathOf("", kFileName);
  if (!path) return;
  std::error_code ec;
  std::filesystem::create_directories(platform::files::documentsFolder(), ec);
  // A log that only grows: appended, not rewritten whole.
  std::ofstream file(*path, std::ios::app);
  if (!file) {
    platform::log("analytics file not writable", *path);
    return;
  }
  file << out.dump() << '\n';
}

void LocalAnalytics::startSession(const std::string&) { append({{"session", "start"}}); }
void LocalAnalytics::endSession() { append({{"session", "end"}}); }
void LocalAnalytics::logEvent(const std::string& name, const Value& params) {
  append({{"event", name}, {"params", params.is_object() ? params : Value::object()}});
}

void LocalAttribution::start(const std::string&, const std::string&) { platform::log("install attribution started"); }
void LocalAttribution::reportOpen() { platform::log("install attribution: app open"); }

}  // namespace services
