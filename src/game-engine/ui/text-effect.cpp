/*
 * Changes text over time by fading, pulsing or counting. The plain up and down counts share one
 * routine, which reads the number from the text itself, records a timer per text and, at each
 * tick, goes on only if the text still shows what it last wrote. The prefixed count runs apart
 * from that record and keeps its number in the text's fields. newTextEffectWithOptions picks the
 * floating or the pulsing effect by name.
 */
#include "game-engine/ui/text-effect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "game-engine/application-globals.h"
#include "game-engine/display-helpers.h"
#include "game-engine/sound-manager.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;
using platform::Handle;
using platform::Text;

namespace {
void endAllCounts();
}  // namespace

constinit const Module kTextEffectModule{"game-engine/ui/text-effect", {&kDisplayHelpersModule, &kSoundManagerModule},
                                         &endAllCounts};

namespace {

// Counts stay far inside the integer range: the step count is a difference of two.
constexpr double kMaxCount = 1e15;

// Clamped before rounding, since llround has no defined result for a value outside the range of
// long long. Callers must keep NaN out.
long long counted(double v) { return std::llround(std::clamp(v, -kMaxCount, kMaxCount)); }

// The whole string must parse: "12.6" gives 13, while "12 coins", "inf" and an empty string give
// nothing.
std::optional<long long> asNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return counted(v);
}

std::optional<long long> asNumber(const platform::Value& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    return std::isfinite(d) ? std::optional(counted(d)) : std::nullopt;
  }
  if (v.is_string()) return asNumber(v.get<std::string>());
  return std::nullopt;
}

std::optional<long long> shown(const Handle<Text>& text) {
  auto t = text.lock();
  return t ? asNumber(t->text()) : std::nullopt;
}

// The count running on each text, so that a new one ends it. Keyed by the text's own
// weak handle: a text made where a gone one was is another key.
struct Count {
  platform::TimerId timer = 0;
  std::string written;  // what the count last showed
};
using TextKey = std::weak_ptr<Text>;
using Counts = std::map<TextKey, Count, std::owner_less<TextKey>>;
Counts& counts() {
  static Counts c;
  return c;
}

void endCount(const TextKey& t) {
  auto it = counts().find(t);
  if (it == counts().end()) return;
  platform::loop().cancelTimer(it->second.timer);
  counts().erase(it);
}

void endAllCounts() {
  auto all = std::exchange(counts(), {});
  for (auto& [text, c] : all) platform::loop().cancelTimer(c.timer);
}

// Moves the number one unit per period in the given direction, +1 or -1. An earlier count on the
// text ends first, even when the new target then proves unreadable or already reached.
void count(const Handle<Text>& text, const platform::Value& targetValue, int direction, double period) {
  auto t = text.lock();
  if (!t) return;
  endCount(t);
  auto from = asNumber(t->text());
  auto target = asNumber(targetValue);
  if (!from || !target) return;
  // Positive only when the target lies in the counting direction: 10 down to 7 gives (7 - 10) * -1
  // = 3 steps, while 10 up to 7 gives -3 and returns.
  long long steps = (*target - *from) * direction;
  if (steps <= 0) return;
  TextKey key = t;
  Handle<Text> h = text;
  long long goal = *target;
  auto tick = [h, key, goal, direction] {
    auto it = counts().find(key);
    auto t = h.lock();
    if (it == counts().end()) return;
    auto now = t ? asNumber(t->text()) : std::nullopt;
    if (!t || !now || t->text() != it->second.written) {
      endCount(key);  // gone, or set directly
      return;
    }
    long long next = *now + direction;
    next = direction > 0 ? std::min(next, goal) : std::max(next, goal);
    it->second.written = std::to_string(next);
    t->setText(it->second.written);
    if (next == goal) endCount(key);
  };
  // Capped one below the endless marker, so that a very long count is not taken for a timer
  // without end.
  int ticks = static_cast<int>(std::min<long long>(steps, platform::kTimerEndless - 1));
  // The record starts with the text as it stands, so the first tick sees no outside change. From
  // "7" up to 10 the ticks write 8, 9 and 10, and the last one ends the count.
  counts()[key] = {platform::loop().addTimer(period, tick, ticks), t->text()};
}

}  // namespace

Handle<Text> TextEffect::floatUpText(const std::string& text, double x, double y, const Handle<platform::Group>& group,
                                     const platform::LayerRef& layer, std::optional<double> textSize,
                                     std::optional<double> timeMs) {
  display::TextOptions o;
  o.text = text;
  o.font = DEFAULT_APP_FONT.value_or("");
  o.size = textSize.value_or(18);
  o.left = x - 100, o.top = y - 20, o.width = 200, o.height = 100;
  o.align = platform::TextAlign::Center;
  o.color = {255, 255, 0, 255};
  o.group = group;
  o.layer = layer;
  auto box = display::newText(o);
  if (auto b = box.lock()) {
    platform::TweenOptions tween;
    tween.timeMs = timeMs.value_or(1000);
    display::tweenTo(box, {.y = b->y() - 20, .alpha = 0.0}, tween);
  }
  return box;
}

void TextEffect::spinUpNumber(const Handle<Text>& text, const platform::Value& target) {
  count(text, target, 1, incrementPeriod);
}

void TextEffect::spinDownNumber(const Handle<Text>& text, const platform::Value& target) {
  count(text, target, -1, decrementPeriod);
}

void TextEffect::spinUpNumberWithPrefix(const Handle<Text>& text, long long oldValue, long long newValue,
                                        const std::string& prefix, std::optional<std::string> sound) {
  long long steps = newValue - oldValue;
  auto t = text.lock();
  if (!t || steps <= 0) return;
  // The number is kept in the fields because a prefix would stop asNumber from reading it back.
  // The text itself changes at the first tick: 5 to 8 shows 6, 7, 8.
  t->fields()["currentValue"] = oldValue;
  if (sound && soundManager) {
    soundManager->play(*sound);
    // Stops the sound half a second after the last step: 40 steps take 2 seconds, so it stops at
    // 2.5. The manager is tested again because it may be gone by then.
    platform::loop().addTimer(0.5 + steps * incrementPeriod, [s = *sound] {
      if (soundManager) soundManager->stop(s);
    });
  }
  Handle<Text> h = text;
  int ticks = static_cast<int>(std::min<long long>(steps, platform::kTimerEndless - 1));
  platform::loop().addTimer(incrementPeriod, [h, prefix] { incrementWithPrefix(h, prefix); }, ticks);
}

void TextEffect::increment(const Handle<Text>& text) {
  if (auto n = shown(text)) text->setText(std::to_string(*n + 1));
}

void TextEffect::decrement(const Handle<Text>& text) {
  if (auto n = shown(text)) text->setText(std::to_string(*n - 1));
}

void TextEffect::incrementWithPrefix(const Handle<Text>& text, const std::string& prefix) {
  auto t = text.lock();
  if (!t) return;
  long long next = platform::getInt(t->fields(), "currentValue", 0) + 1;
  t->setText(prefix + std::to_string(next));
  t->fields()["currentValue"] = next;
}

void newTextEffectWithOptions(const TextEffectOptions& o) {
  if (o.effect == TextEffect::FLOAT_UP) {
    auto box = TextEffect::floatUpText(o.text, o.x, o.y, o.group, o.layer, o.textSize, o.time);
    // The given colour replaces floatUpText's yellow once the text exists.
    if (auto b = box.lock(); b && o.textColor) b->setColor(*o.textColor);
  } else if (o.effect == TextEffect::PULSE_AND_SET) {
    pulseText(o.textObject, o.value);
  }
}

}  // namespace engine
