/*
 * Turns a count of seconds into clock text and counts it down on a display text. init makes the
 * text and has to come before start, because a tick that finds no text stops the timer. start
 * gives the loop a repeating timer whose callback owns the object, and timerIncrement lowers
 * timerValue and rewrites the text once a second. The tick that finds the count at 0 shows the
 * expiry text if there is one, stops the timer and calls back. The setters reach the text through
 * a weak handle and do nothing once it is gone.
 */
#include "game-engine/ui/countdown-timer.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;

constinit const Module kCountdownTimerModule{"game-engine/ui/countdown-timer", {}, nullptr};

namespace {

struct Parts {
  long long d, h, m, s;
};

// A negative count shows as 0: the time has passed.
Parts parts(long long seconds) {
  seconds = std::max(0LL, seconds);
  // Each field is what the next larger unit leaves over: 93784 gives d 1, h 2, m 3 and s 4, which
  // getTimerString prints as 1:02:03:04.
  return {seconds / 86400, seconds % 86400 / 3600, seconds % 3600 / 60, seconds % 60};
}

// The format must hold four %lld fields when days is true and three when it is false, since the
// flag alone decides what is passed. Even the largest long long has a day count of 15 digits, so
// the text fits the buffer.
std::string joined(const char* format, Parts p, bool days) {
  char buf[64];
  if (days)
    std::snprintf(buf, sizeof buf, format, p.d, p.h, p.m, p.s);
  else
    std::snprintf(buf, sizeof buf, format, p.h, p.m, p.s);
  return buf;
}

}  // namespace

std::string getTimerString(long long seconds) { return joined("%lld:%02lld:%02lld:%02lld", parts(seconds), true); }
// Whole days are dropped, not added to the hours: 90000 seconds, which is 25 hours, reads
// 01:00:00.
std::string getTimerStringInHours(long long seconds) { return joined("%02lld:%02lld:%02lld", parts(seconds), false); }
std::string getTimerStringInDays(long long seconds) {
  return joined("%02lld:%02lld:%02lld:%02lld", parts(seconds), true);
}

CountdownTimer::~CountdownTimer() { stop(); }

std::optional<std::string> CountdownTimer::format(long long seconds) const {
  if (!fidelity) return getTimerString(seconds);
  if (*fidelity == HOURS_TIMER) return getTimerStringInHours(seconds);
  if (*fidelity == DAYS_TIMER) return getTimerStringInDays(seconds);
  return std::nullopt;
}

void CountdownTimer::init(double x, double y, double textWidth, long long initialValue,
                          const platform::Handle<platform::Group>& group, std::function<void()> callback,
                          const std::string& fontFace, double fontSize, std::optional<int> form,
                          const platform::LayerRef& layer, std::optional<platform::Color> fontColor,
                          platform::TextAlign alignment, std::optional<std::string> expired) {
  timerValue = initialValue;
  timerCallback = std::move(callback);
  fidelity = form;
  expiredValue = std::move(expired);
  display::TextOptions t;
  t.text = format(timerValue).value_or(kNoFormText);
  t.font = fontFace;
  t.size = fontSize;
  t.left = x, t.top = y, t.width = textWidth, t.height = 70;
  t.align = alignment;
  t.group = group;
  t.layer = layer;
  if (fontColor) t.color = *fontColor;
  timerText = display::newText(t);
}

// The tick count is the value plus one for the expiry: a value of 5 asks for 6 ticks, five that
// count down to 0 and a sixth that expires. The clamp keeps a huge value below kTimerEndless.
void CountdownTimer::start() {
  platform::log("timer start value", timerValue);
  stop();  // a second start must not count twice
  // A count of 0 or below still ticks once: the expiry.
  int ticks = static_cast<int>(std::clamp<long long>(timerValue + 1, 1, platform::kTimerEndless - 1));
  // The loop's timer holds the object while it counts, and lets it go with the timer.
  timerId = platform::loop().addTimer(1.0, [self = shared_from_this()] { self->timerIncrement(); }, ticks);
}

void CountdownTimer::stop() {
  if (timerId) platform::loop().cancelTimer(timerId);
  timerId = 0;
}

void CountdownTimer::timerIncrement() {
  // stop() cancels the loop's timer, whose callback may hold the last reference; this one keeps
  // the members valid until the method returns.
  auto self = shared_from_this();
  if (!timerText) {  // the text went with its screen
    stop();
    return;
  }
  // A value of 1 becomes 0 here and returns, so the zero stays on screen for a full second before
  // the next tick expires.
  if (timerValue > 0) {
    --timerValue;
    if (auto s = format(timerValue)) {
      if (auto t = timerText.lock()) t->setText(*s);
    }
    return;
  }
  if (expiredValue)
    if (auto t = timerText.lock()) t->setText(*expiredValue);
  stop();  // expired: no tick after this one
  // Called after stop(), so that a callback which starts the timer again does not have its new
  // timer cancelled.
  if (timerCallback) timerCallback();
}

void CountdownTimer::setText(const std::string& text) {
  platform::log("CountdownTimer:setText");
  if (auto t = timerText.lock()) t->setText(text);
}

void CountdownTimer::setShader(const std::string& shader) {
  if (auto t = timerText.lock()) t->setShader(shader);
}

void CountdownTimer::setX(double value) {
  platform::log("timer set x");
  if (auto t = timerText.lock()) t->setX(value);
}

void CountdownTimer::setY(double value) {
  if (auto t = timerText.lock()) t->setY(value);
}

void CountdownTimer::setLevel(int level) {
  if (auto t = timerText.lock()) t->setLevel(level);
}

void CountdownTimer::putOver(const platform::Handle<platform::DisplayObject>& object) {
  auto t = timerText.lock();
  auto o = object.lock();
  if (t && o) t->setLevel(o->level() + 1);
}

std::shared_ptr<CountdownTimer> newCountdownTimerWithOptions(const CountdownTimerOptions& o) {
  auto t = std::make_shared<CountdownTimer>();
  t->init(o.x, o.y, o.width, o.initialValue, o.group, o.callback ? o.callback : o.action, o.fontFace, o.fontSize,
          o.fidelity, o.layer, o.fontColor, o.alignment, o.expiredValue);
  return t;
}

}  // namespace engine
