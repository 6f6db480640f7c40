#pragma once
// A text that counts seconds down once a second and, at the end, shows an expiry text and
// calls back once. A timer whose text was removed stops at its next tick.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/loop.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kCountdownTimerModule;

// "d:hh:mm:ss" (days in as many digits as they take).
std::string getTimerString(long long seconds);
// "hh:mm:ss" of the time within the day.
std::string getTimerStringInHours(long long seconds);
// "dd:hh:mm:ss".
std::string getTimerStringInDays(long long seconds);

class CountdownTimer : public std::enable_shared_from_this<CountdownTimer> {
 public:
  static constexpr int HOURS_TIMER = 1;
  static constexpr int DAYS_TIMER = 2;
  static constexpr int MINUTES_TIMER = 3;  // declared; it has no text form
  // What a timer of a fidelity without a text form shows until it expires.
  static constexpr const char* kNoFormText = "--:--";

  ~CountdownTimer();
  void init(double x, double y, double textWidth, long long initialValue, const platform::Handle<platform::Group>& group,
            std::function<void()> timerCallback = {}, const std::string& fontFace = "", double fontSize = 16,
            std::optional<int> fidelity = std::nullopt, const platform::LayerRef& layer = nullptr,
            std::optional<platform::Color> fontColor = std::nullopt,
            platform::TextAlign alignment = platform::TextAlign::Left,
            std::optional<std::string> expiredValue = std::nullopt);
  void start();
  void stop();
  void remove() { stop(); }
  void setText(const std::string& text);
  void setShader(const std::string& shader);
  void setX(double value);
  void setY(double value);
  void setLevel(int level);
  void putOver(const platform::Handle<platform::DisplayObject>& object);
  void setVisibility(bool) {}
  void setAlpha(double) {}
  // The value in the timer's form; nullopt for a fidelity without one.
  std::optional<std::string> format(long long seconds) const;
  // One tick of the count.
  void timerIncrement();

  long long timerValue = 0;
  std::function<void()> timerCallback;
  std::optional<int> fidelity;
  std::optional<std::string> expiredValue;
  platform::Handle<platform::Text> timerText;
  platform::TimerId timerId = 0;
};

struct CountdownTimerOptions {
  double x = 0, y = 0, width = 0;
  long long initialValue = 0;
  platform::Handle<platform::Group> group{};
  std::function<void()> action{}, callback{};  // callback wins
  std::string fontFace{};
  double fontSize = 16;
  std::optional<int> fidelity{};
  platform::LayerRef layer{};
  std::optional<platform::Color> fontColor{};
  platform::TextAlign alignment = platform::TextAlign::Left;
  std::optional<std::string> expiredValue{};
};
// Made and initialised, not yet counting.
std::shared_ptr<CountdownTimer> newCountdownTimerWithOptions(const CountdownTimerOptions& options);

}  // namespace engine
