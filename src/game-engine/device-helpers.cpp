/*
 * Fits the game to the device it runs on: it works out the view size, gathers device facts into a
 * parameter table, opens links chosen by platform and keeps a list of timers to cancel together.
 * load clears the shared view size and timer list and reads the design size, and setupScreen must
 * run after it before viewWidth, viewHeight and viewRatio hold more than zero. Configured links
 * are looked up at the moment of the call, so a configuration that arrives late still counts.
 */
#include "game-engine/device-helpers.h"

#include <cmath>
#include <ctime>
#include <vector>

#include "game-engine/build-settings.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "platform/system/links.h"
#include "platform/system/settings.h"
#include "platform/system/share.h"

namespace engine {

double viewWidth = 0, viewHeight = 0, viewRatio = 0;
double SCREEN_DESIGN_WIDTH = 960, SCREEN_DESIGN_HEIGHT = 640;

namespace {
std::vector<platform::TimerId> activeTimers;

void load() {
  viewWidth = viewHeight = viewRatio = 0;
  // The scene kit's screen configuration: the program's view size.
  SCREEN_DESIGN_WIDTH = platform::settings::getNumber("viewWidth", 960);
  SCREEN_DESIGN_HEIGHT = platform::settings::getNumber("viewHeight", 640);
  activeTimers.clear();
}

// Leaves an unknown fact out of the table instead of storing an empty string; a value already
// under the key then stays.
void setIfKnown(Value& t, const char* key, const std::string& v) {
  if (!v.empty()) t[key] = v;
}

// The placeholder review links of the Android stores are no links; the configuration
// must give one.
constexpr const char* kNoReviewLink = "no review link configured";
constexpr const char* kIosReviewLink = "https://apps.apple.com/app/id0000000000?action=write-review";
constexpr const char* kMakerSocialPage = "https://www.facebook.com/";

// The default applies only when the key is absent. A configured value that is not a string becomes
// an empty link.
void openConfigured(const char* key, const char* def) {
  Value link = ConfigManager::getValue(key, def);
  openUrl(link.is_string() ? link.get<std::string>() : std::string());
}
}  // namespace

constinit const Module kDeviceHelpersModule{"game-engine/device-helpers", {&kHelpersModule}, &load};

// Compares part by part as numbers, so 1.10 is above 1.9, which a text comparison would get wrong.
// Missing parts count as 0, making 2 equal to 2.0, and equal versions return true.
bool versionAtLeast(std::string_view version, std::string_view least) {
  auto parts = [](std::string_view v) {
    std::vector<long> out;
    long cur = 0;
    bool any = false;
    for (char c : v) {
      if (c >= '0' && c <= '9') {
        cur = cur * 10 + (c - '0');
        any = true;
      } else if (c == '.') {
        out.push_back(cur);
        cur = 0;
        any = false;
      } else {
        // Reading ends at the first other character: 1.2b3 gives 1 and 2.
        break;
      }
    }
    // Stores the last part, which no dot closes. Text that starts with neither a digit nor a dot
    // gives no parts and compares as 0.
    if (any || !out.empty()) out.push_back(cur);
    return out;
  };
  auto a = parts(version), b = parts(least);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return true;
}

// An id of four characters or fewer becomes stars only, since showing its first four would show it
// whole.
std::string maskedIdentifier(std::string_view id) {
  if (id.size() <= 4) return std::string(id.size(), '*');
  return std::string(id.substr(0, 4)) + "...";
}

// The offset from UTC in seconds, positive to the east. The current UTC clock fields are read back
// as if they were local: two hours east, 10:00 UTC read as local is 08:00 UTC, and the difference
// is 7200. Daylight saving is not included, because the fields are read as standard time.
long get_timezone() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  utc.tm_isdst = 0;  // read as local standard time
  std::time_t asLocal = std::mktime(&utc);
  return static_cast<long>(std::difftime(now, asLocal));
}

// Adds to the caller's table, overwriting keys of the same name when the fact is known; anything
// but an object is replaced by a new one. Both device_id and device_open_udid carry the install
// id.
Value getDefaultParams(Value table) {
  if (!table.is_object()) table = Value::object();
  namespace dev = platform::device;
  const auto& f = dev::facts();
  setIfKnown(table, "device_name", f.deviceName);
  setIfKnown(table, "device_model", f.model);
  setIfKnown(table, "device_address", dev::networkAddress());
  setIfKnown(table, "device_id", dev::installId());
  setIfKnown(table, "device_open_udid", dev::installId());
  table["os_brand"] = dev::isIOS() ? "iOS" : "Android";
  setIfKnown(table, "os_version", f.systemVersion);
  setIfKnown(table, "language", f.language);
  setIfKnown(table, "country", f.country);
  table["timezone"] = get_timezone();
  setIfKnown(table, "app_version", f.appVersion);
  setIfKnown(table, "app_name", f.appName);
  return table;
}

void openUrl(const std::string& link) {
  platform::log("openUrl", link);
  if (!platform::links::open(link)) printError("link refused", link);
}

void rateApp() {
  if (platform::device::isIOS())
    openConfigured(IOS_RATINGS_URL_CONFIG, kIosReviewLink);
  else if (KINDLE)
    openConfigured(AMAZON_RATINGS_URL_CONFIG, kNoReviewLink);
  else
    openConfigured(GOOGLE_RATINGS_URL_CONFIG, kNoReviewLink);
}

void likeApp() { openConfigured(FACEBOOK_LIKE_URL_CONFIG, kMakerSocialPage); }

void emailApp() {
  if (platform::device::isIOS())
    platform::share::composeMail({"", "Tinsel Park", "Come and scratch some cards with me!"});
  else
    platform::share::shareText("Come and scratch some cards with me!");
}

void installApp(const Value& app) {
  std::string link = platform::getString(app, platform::device::isIOS() ? "iosUrl" : KINDLE ? "amazonUrl" : "googleUrl");
  if (platform::device::isIOS()) platform::log("open url", link);
  openUrl(link);
}

// Off iOS the answer is false without asking the system, so false does not prove there that the
// link would fail to open.
bool canOpenUrl(const std::string& link) {
  if (!platform::device::isIOS()) return false;
  platform::log("can open url", link);
  bool answer = platform::links::canOpen(link);
  platform::log("can open url", answer);
  return answer;
}

// True means that iOS opened the app's scheme. On other platforms the configured link is opened
// instead and the result is still false, so a caller must not take false for nothing opened.
bool openApp(const Value& app) {
  if (!app.is_object()) return false;
  if (platform::device::isIOS()) {
    std::string scheme = platform::getString(app, "urlScheme");
    platform::log("open App url scheme", scheme);
    return platform::links::open(scheme);
  }
  openUrl(platform::getString(app, KINDLE ? "amazonUrl" : "googleUrl"));
  return false;
}

// Hands the id back so that the call can wrap the creation of a timer.
platform::TimerId addActiveTimer(platform::TimerId timer) {
  activeTimers.push_back(timer);
  return timer;
}

// Ids leave the list only here and in load, so it can also hold timers that have already fired.
void removeActiveTimers() {
  for (auto t : activeTimers) platform::loop().cancelTimer(t);
  activeTimers.clear();
}

// Identifiers and the network address go through maskedIdentifier, so the log gets no more than
// their first four characters.
void printDeviceParameters() {
  namespace dev = platform::device;
  const auto& f = dev::facts();
  platform::log("device parameters:");
  std::string masked = maskedIdentifier(dev::installId());
  std::pair<std::string, const char*> lines[] = {
      {f.systemName, "system name"},      {f.systemVersion, "system version"},
      {f.model, "model"},                 {f.deviceName, "device name"},
      {f.product, "product"},             {f.platform, "platform"},
      {f.appVersion, "app version"},      {f.appName, "app name"},
      {masked, "device identifier"},      {masked, "open device identifier"},
      {maskedIdentifier(dev::networkAddress()), "network hardware address"},
      {dev::isIOS() ? masked : "", "advertising identifier"},
      {dev::isIOS() ? masked : "", "vendor identifier"},
      {std::to_string(get_timezone()), "time zone"}};
  for (auto& [value, label] : lines) platform::log(value + " " + label);
  platform::log(std::string(50, '#'));
}

void setupScreen() {
  platform::log("setupScreen");
  namespace dev = platform::device;
  const auto& f = dev::facts();
  double w = f.screenWidth, h = f.screenHeight;
  if (dev::isIOS()) {
    // The view size and the resolution are the same facts on the desktop.
    bool retina = platform::settings::getBool("retina", true);
    // The iPad view is half the screen facts in retina mode, 2048 by 1536 becoming 1024 by 768.
    // Other iOS devices are doubled when retina is off, so 480 by 320 becomes 960 by 640.
    if (f.model == "iPad" || f.model == "iPad Simulator") {
      if (retina) w /= 2, h /= 2;
    } else if (!retina) {
      w *= 2, h *= 2;
    }
  } else {
    // One side keeps its design length and the other grows to match the screen's shape, so the
    // design area always fits. With a 960 by 640 design, a 1920 by 1080 screen is wider and gives
    // about 1138 by 640, while 1024 by 768 is narrower and gives 960 by 720. A screen height of 0
    // falls back to the design's own ratio.
    double design = SCREEN_DESIGN_WIDTH / SCREEN_DESIGN_HEIGHT;
    double device = h > 0 ? w / h : design;
    if (device > design) {
      h = SCREEN_DESIGN_HEIGHT;
      w = SCREEN_DESIGN_HEIGHT * device;
    } else if (device < design) {
      w = SCREEN_DESIGN_WIDTH;
      h = SCREEN_DESIGN_WIDTH / device;
    } else {
      w = SCREEN_DESIGN_WIDTH;
      h = SCREEN_DESIGN_HEIGHT;
    }
    h = std::floor(h);
  }
  viewWidth = w;
  viewHeight = h;
  // Taken from the final size, after the height was rounded down, so it matches the two values
  // above.
  viewRatio = h > 0 ? w / h : 0;
  platform::log("setupScreen", viewWidth, viewHeight);
}

void memoryWarning() {
  platform::log("memoryWarning");
  printError("memory warning");
  // Memory is released before it is measured, so the report shows what is still in use afterwards.
  platform::device::releaseUnusedMemory();
  if (platform::isPresent(ConfigManager::getValue(MEMORY_ERROR_LOG_CONFIG))) {
    Value use = platform::device::memoryUse();
    printTable(&use);
    // The warning can come before there is a user; the report then carries a null user_id.
    std::optional<std::string> id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
    Value userId = id ? Value(*id) : Value();
    TransactionManager::log(Value{{"memory_usage", use}, {"user_id", userId}});
  }
}

}  // namespace engine
