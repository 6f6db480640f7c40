/*
 * Answers push registration, passes messages to listeners and keeps local notifications in step
 * with a file. Each pending notification has a loop timer and a wall-clock due time: the timer
 * delivers it in this run, the due time lets restore set a new timer in a later one. Scheduling,
 * delivery, cancelling and restoring each rewrite the file; reset does not.
 */
#include "platform/system/notifications.h"

#include <chrono>
#include <map>
#include <random>

#include "platform/core/log.h"
#include "platform/core/reset.h"
#include "platform/core/loop.h"
#include "platform/system/files.h"

namespace platform::notifications {

namespace {
constexpr const char* kFile = "local-notifications.json";

struct Pending {
  Scheduled item;
  TimerId timer;
};
struct State {
  std::function<void(RegistrationCode, const std::string&)> registration;
  std::function<void(const Value&)> remote, local;
  RegistrationCode answer = RegistrationCode::Registered;
  std::map<NotificationId, Pending> pending;
  NotificationId nextId = 1;
  int badge = 0;
};
State& state() {
  static State* s = [] {
    addReset("notifications", [] { reset(); });
    return new State();
  }();
  return *s;
}

double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void save() {
  Value list = Value::array();
  for (auto& [id, p] : state().pending)
    list.push_back({{"id", id}, {"due", p.item.dueEpochSeconds}, {"message", p.item.text}});
  files::write("", kFile, list.dump());
}

// The entry is removed and the file saved before the listener runs, so the listener may schedule
// or cancel freely and the notification is not delivered twice. The text is taken into the message
// before the erase.
void deliverLocal(NotificationId id) {
  auto& s = state();
  auto it = s.pending.find(id);
  if (it == s.pending.end()) return;
  Value message = {{"type", "local"}, {"alert", it->second.item.text}, {"id", id}};
  s.pending.erase(it);
  save();
  if (s.local) {
    auto fn = s.local;
    fn(message);
  }
}

// Does not save, so that restore can add many entries and write the file once.
NotificationId add(double delaySeconds, double due, const std::string& text) {
  auto& s = state();
  NotificationId id = s.nextId++;
  // Captures the id rather than the entry, which may be gone by the time the timer fires.
  TimerId timer = loop().addTimer(delaySeconds, [id] { deliverLocal(id); });
  s.pending[id] = {{id, due, text}, timer};
  return id;
}

std::string randomToken() {
  static const char* hex = "0123456789abcdef";
  std::random_device rd;
  std::string t;
  for (int i = 0; i < 64; ++i) t += hex[rd() % 16];
  return t;
}
}  // namespace

void setRegistrationListener(std::function<void(RegistrationCode, const std::string&)> fn) {
  state().registration = std::move(fn);
}
void setRemoteListener(std::function<void(const Value&)> fn) { state().remote = std::move(fn); }
void setLocalListener(std::function<void(const Value&)> fn) { state().local = std::move(fn); }

void registerForPush(const PushOptions&) {
  // The answer is fixed at the time of the call, while the listener is looked up when the posted
  // task runs, so one set in between still hears it.
  RegistrationCode code = state().answer;
  loop().postService([code] {
    auto& s = state();
    if (!s.registration) return;
    auto fn = s.registration;
    fn(code, code == RegistrationCode::Registered ? randomToken() : std::string());
  });
}

void setRegistrationAnswer(RegistrationCode code) { state().answer = code; }

void deliverPush(const Value& message) {
  loop().postService([message] {
    // Copied out so that the listener may replace itself; without a listener the message is
    // dropped.
    if (auto fn = state().remote) fn(message);
  });
}

NotificationId scheduleLocal(double seconds, const std::string& text) {
  // A negative delay counts as due now.
  if (seconds < 0) seconds = 0;
  NotificationId id = add(seconds, wallSeconds() + seconds, text);
  save();
  return id;
}

void cancelAllLocal() {
  auto& s = state();
  // Timers go first, as their ids are known only from the entries cleared next.
  for (auto& [id, p] : s.pending) loop().cancelTimer(p.timer);
  s.pending.clear();
  save();
}

std::vector<Scheduled> scheduledLocal() {
  std::vector<Scheduled> out;
  for (auto& [id, p] : state().pending) out.push_back(p.item);
  return out;
}

void restore() {
  auto text = files::read("", kFile);
  if (!text) return;
  Value list = parseJson(*text);
  // Returns before the running notifications are touched, so they survive an unreadable file.
  if (!list.is_array()) {
    log("local notifications file unreadable; starting without");
    return;
  }
  auto& s = state();
  for (auto& [id, p] : s.pending) loop().cancelTimer(p.timer);
  s.pending.clear();
  double now = wallSeconds();
  for (auto& entry : list) {
    double due = getNumber(entry, "due", 0);
    if (!entry.is_object() || due <= now) continue;
    // An entry due at 1000 read at 940 gets a 60 second timer. It also gets a new id; the one in
    // the file is not used.
    add(due - now, due, getString(entry, "message"));
  }
  // Rewrites the file with the new ids and without the entries that were dropped.
  save();
}

void setBadge(int number) { state().badge = number < 0 ? 0 : number; }
int badge() { return state().badge; }

// Stops the timers while their ids are still at hand. The file stays, so a later restore can take
// the notifications up again.
void reset() {
  auto& s = state();
  for (auto& [id, p] : s.pending) loop().cancelTimer(p.timer);
  renew(s);
}

}  // namespace platform::notifications
