#pragma once
// Effects on text: a text that floats up while it fades (an amount won or spent), a text
// that pulses and then shows a new value, and numbers that count one unit at a time.
// A count always ends on its target: a new count on the same text, or a direct change of
// that text, ends the running one, and a count whose text went away stops.
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kTextEffectModule;

struct TextEffect {
  static constexpr const char* FLOAT_UP = "float";
  static constexpr const char* PULSE_AND_SET = "pulseAndSet";
  static constexpr double incrementPeriod = 0.05;  // seconds per counting step up
  static constexpr double decrementPeriod = 0.005;

  // Yellow, in a 200 x 100 box from (x - 100, y - 20), rising 20 units while it fades
  // out; it stays, faded, in its group. Size 18 and 1000 ms unless given.
  static platform::Handle<platform::Text> floatUpText(const std::string& text, double x, double y,
                                                      const platform::Handle<platform::Group>& group,
                                                      const platform::LayerRef& layer,
                                                      std::optional<double> textSize = std::nullopt,
                                                      std::optional<double> timeMs = std::nullopt);
  // Counts the shown number up to the target (a number or its text) at 20 steps a
  // second; a target not above the shown number changes nothing.
  static void spinUpNumber(const platform::Handle<platform::Text>& text, const platform::Value& target);
  static void spinDownNumber(const platform::Handle<platform::Text>& text, const platform::Value& target);
  // Counts from the old to the new value behind a prefix, the sound playing meanwhile. A
  // change that is not positive does nothing.
  static void spinUpNumberWithPrefix(const platform::Handle<platform::Text>& text, long long oldValue,
                                     long long newValue, const std::string& prefix,
                                     std::optional<std::string> sound = std::nullopt);
  static void increment(const platform::Handle<platform::Text>& text);
  static void decrement(const platform::Handle<platform::Text>& text);
  static void incrementWithPrefix(const platform::Handle<platform::Text>& text, const std::string& prefix);
};

struct TextEffectOptions {
  std::string effect{};
  std::string text{};                                 // FLOAT_UP: the text to float
  platform::Handle<platform::Text> textObject{};      // PULSE_AND_SET: the text to pulse
  double x = 0, y = 0;
  platform::Handle<platform::Group> group{};
  platform::LayerRef layer{};
  std::optional<double> textSize{}, time{};
  std::optional<platform::Color> textColor{};
  std::optional<std::string> value{};                 // PULSE_AND_SET: the new text
};
void newTextEffectWithOptions(const TextEffectOptions& options);

}  // namespace engine
