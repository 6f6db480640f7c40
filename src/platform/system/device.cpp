/*
 * Answers questions about the device from settings, the environment and system files, and keeps
 * listener lists for session and memory notices. One lazily made state holds everything: facts are
 * loaded at the first question and kept until reload() or reset(), and the install id is cached
 * together with its folder. Session notices call their listeners at once, while the low-memory
 * notice is posted to the loop.
 */
#include "platform/system/device.h"

#include <malloc.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "platform/core/log.h"
#include "platform/core/reset.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"

namespace platform::device {

namespace {
constexpr const char* kInstallIdFile = "install-id.dat";

struct State {
  Facts facts;
  bool loaded = false;
  std::string installId;
  std::string installFolder;  // the documents folder the id belongs to
  std::map<ListenerId, std::function<void()>> sessionStart, sessionEnd, lowMemory;
  ListenerId nextId = 1;
};
// The state is never deleted, so it stays usable while other statics are destroyed at exit.
State& state() {
  static State* s = [] {
    addReset("device", [] { reset(); });
    return new State();
  }();
  return *s;
}

// "en_US.UTF-8" -> {"en", "US"}
std::pair<std::string, std::string> localeParts() {
  // LC_ALL wins over LANG; set but empty counts as unset.
  const char* lang = std::getenv("LC_ALL");
  if (!lang || !*lang) lang = std::getenv("LANG");
  std::string l = lang ? lang : "";
  // Cuts the encoding and modifier, so "de_DE@euro" becomes "de_DE". With neither present,
  // find_first_of gives npos and the text stays whole.
  l = l.substr(0, l.find_first_of(".@"));
  std::string language = l.substr(0, l.find('_'));
  std::string country = l.find('_') == std::string::npos ? "" : l.substr(l.find('_') + 1);
  if (language.empty() || language == "C" || language == "POSIX") language = "en";
  if (country.empty()) country = "US";
  return {language, country};
}

void notify(std::map<ListenerId, std::function<void()>>& listeners) {
  // Listeners may add or remove listeners while they run, so the loop walks a copy. One removed
  // during the round is still called in it.
  auto copy = listeners;
  for (auto& [id, fn] : copy) fn();
}

ListenerId addTo(std::map<ListenerId, std::function<void()>>& listeners, std::function<void()> fn) {
  // The three lists share one counter, so an id names one listener in all of them.
  ListenerId id = state().nextId++;
  listeners[id] = std::move(fn);
  return id;
}
}  // namespace

void reload() {
  auto& s = state();
  Facts f;
  // Anything other than "iOS" counts as Android, which also picks the defaults below.
  f.systemName = settings::getString("system", "Android") == "iOS" ? "iOS" : "Android";
  bool ios = f.systemName == "iOS";
  f.systemVersion = settings::getString("system_version", ios ? "8.1" : "4.4.2");
  f.kindle = !ios && settings::getBool("kindle", false);
  f.model = settings::getString("device_model", ios ? "iPhone" : "Desktop");
  f.deviceName = settings::getString("device_name", "Tinsel Park desktop");
  f.product = settings::getString("product", ios ? "iPhone" : "desktop");
  f.platform = settings::getString("platform", ios ? "iPhone OS" : "Android");
  auto [language, country] = localeParts();
  f.language = settings::getString("language", language);
  f.country = settings::getString("country", country);
  f.appName = settings::getString("app_name", "Tinsel Park");
  f.appVersion = settings::getString("app_version", "1.0");
  f.screenWidth = static_cast<int>(settings::getInt("screen_width", 960));
  f.screenHeight = static_cast<int>(settings::getInt("screen_height", 640));
  // Replaces all the facts at once, including edits made through mutableFacts().
  s.facts = std::move(f);
  s.loaded = true;
}

const Facts& facts() {
  if (!state().loaded) reload();
  return state().facts;
}

Facts& mutableFacts() {
  // Loads first; otherwise the next facts() call would load and overwrite the caller's edits.
  facts();
  return state().facts;
}

const std::string& systemName() { return facts().systemName; }
bool isIOS() { return facts().systemName == "iOS"; }
bool isAndroid() { return !isIOS(); }
bool isKindle() { return facts().kindle; }

std::string installId() {
  auto& s = state();
  std::string folder = files::documentsFolder();
  // The cached id holds only for its own documents folder; when the folder changes, the id is read
  // or made again.
  if (!s.installId.empty() && s.installFolder == folder) return s.installId;
  auto stored = files::read("", kInstallIdFile);
  std::string id = stored ? *stored : "";
  // A missing or damaged file fails this test, and a new id is then written in its place.
  bool valid = id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!valid) {
    // Not the game's generator: that one is seeded with the time, and two installs made
    // in one second must differ.
    static const char* hex = "0123456789abcdef";
    std::random_device rd;
    id.clear();
    for (int i = 0; i < 32; ++i) id += hex[rd() % 16];
    files::write("", kInstallIdFile, id);
  }
  s.installId = id;
  s.installFolder = folder;
  return id;
}

std::string networkAddress() {
  std::string id = installId();
  std::string mac = "02";
  // Uses the first ten digits: an id starting "0123456789" gives "02:01:23:45:67:89".
  for (int i = 0; i < 5; ++i) mac += ":" + id.substr(i * 2, 2);
  return mac;
}

std::string timeZoneName() {
  // POSIX lets TZ start with a colon, which is dropped: ":Europe/Paris" becomes "Europe/Paris".
  if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
  std::ifstream in("/etc/timezone");
  std::string name;
  if (in && std::getline(in, name) && !name.empty()) return name;
  return "UTC";
}

long standardUtcOffsetSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  utc.tm_isdst = 0;  // read the UTC fields as local standard time
  // mktime takes the UTC clock reading as local time. One hour east of UTC, at 12:00 UTC, it reads
  // 12:00 local, which is 11:00 UTC, so the difference is +3600.
  std::time_t asLocal = std::mktime(&utc);
  return static_cast<long>(now - asLocal);
}

ListenerId onSessionStart(std::function<void()> fn) { return addTo(state().sessionStart, std::move(fn)); }
ListenerId onSessionEnd(std::function<void()> fn) { return addTo(state().sessionEnd, std::move(fn)); }
void removeSessionListener(ListenerId id) {
  // The id may be in either list; an unknown one extracts nothing. The extracted callbacks are
  // destroyed when the function returns, after both maps are updated.
  auto start = state().sessionStart.extract(id);
  auto end = state().sessionEnd.extract(id);
}
void sessionStarted() { notify(state().sessionStart); }
void sessionEnded() { notify(state().sessionEnd); }

Value memoryUse() {
  Value out = Value::object();
  std::ifstream in("/proc/self/status");
  std::string line;
  static const std::pair<const char*, const char*> kFields[] = {
      {"VmRSS:", "resident_kb"}, {"VmHWM:", "peak_resident_kb"}, {"VmSize:", "virtual_kb"}};
  while (std::getline(in, line))
    for (auto& [tag, key] : kFields)
      if (line.rfind(tag, 0) == 0) {
        // The number follows the tag after blanks, and the unit behind it is ignored. A line
        // without a number adds no key.
        std::istringstream fields(line.substr(std::string(tag).size()));
        long long kb = 0;
        if (fields >> kb) out[key] = kb;
      }
  return out;
}

// The 0 asks glibc to keep no spare space at the top of the heap.
void releaseUnusedMemory() { malloc_trim(0); }

ListenerId onLowMemory(std::function<void()> fn) { return addTo(state().lowMemory, std::move(fn)); }
void removeLowMemoryListener(ListenerId id) { auto gone = state().lowMemory.extract(id); }
void triggerLowMemory() {
  log("low memory notice");
  loop().postService([] { notify(state().lowMemory); });
}

// The old callbacks are moved to locals and destroyed last, when the state is already reset, in
// case their destructors call back in here. nextId keeps counting, so an id from before the reset
// can't match a later listener. The id file stays, and installId() reads it again.
void reset() {
  auto& s = state();
  auto sessionStart = std::move(s.sessionStart), sessionEnd = std::move(s.sessionEnd), lowMemory = std::move(s.lowMemory);
  s.sessionStart.clear();
  s.sessionEnd.clear();
  s.lowMemory.clear();
  s.installId.clear();
  s.loaded = false;
}

}  // namespace platform::device
