#pragma once
// SDL events as the platform's input: touches in view units (the mouse's left button
// counts as one finger), typed text, the editing keys, the back key, focus and quit.
#include <SDL_events.h>

#include <optional>
#include <string>

#include "platform/system/command-line.h"

namespace platform::sdl {

struct InputEvent {
  enum class Kind { Touch, Text, Backspace, Return, Back, FocusGained, FocusLost, Quit };
  using Phase = ScriptEvent::Phase;
  Kind kind = Kind::Touch;
  Phase phase = Phase::Began;
  double x = 0;  // view units
  double y = 0;
  long long touchId = 0;  // 0 for the mouse
  std::string text;
};

// Turns SDL events into input. Mouse positions arrive in window pixels, finger positions
// as fractions of the window; both become view units. Other fingers are ignored while one
// is down.
class InputTranslator {
 public:
  InputTranslator(double viewWidth, double viewHeight, double pixelWidth, double pixelHeight)
      : pixelWidth_(pixelWidth), pixelHeight_(pixelHeight), unitsPerPixelX_(viewWidth / pixelWidth),
        unitsPerPixelY_(viewHeight / pixelHeight) {}
  std::optional<InputEvent> translate(const SDL_Event& e);

 private:
  double pixelWidth_;
  double pixelHeight_;
  double unitsPerPixelX_;
  double unitsPerPixelY_;
  bool mouseDown_ = false;
  // The platform routes one touch at a time: the first finger down owns it.
  std::optional<long long> finger_;
};

}  // namespace platform::sdl
