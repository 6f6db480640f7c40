#pragma once
// A modal busy indicator over the caller's group: a dimming cover that eats every touch,
// a picture behind the spinner, a turning spinner image and a one-line message, with an
// optional callback repeated at a fixed period.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/loop.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kSpinnerModule;

class Spinner {
 public:
  ~Spinner();
  void init(const platform::Value&) {}
  void start(const std::string& message, const platform::Handle<platform::Group>& group, double period,
             std::optional<double> rotation = std::nullopt, std::function<void()> callback = nullptr);
  void remove();
  void update();
  static bool eatTouch(const platform::TouchEvent& touch);

  std::optional<double> rotation;
  platform::Handle<platform::Rect> startupTransparentBackground;
  platform::Handle<platform::Image> startupSpinnerBackground;
  platform::Handle<platform::Image> startupSpinnerImage;
  platform::Handle<platform::Text> startupSendingTurnText;
  std::function<void()> callback;
  platform::TimerId spinnerTimer = 0;
};

std::unique_ptr<Spinner> newSpinnerWithOptions(const platform::Value& options);

}  // namespace engine
