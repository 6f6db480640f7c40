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

// Turns SDL events into input. Mouse positions arrive in view units already (the
// renderer's logical size converts them); finger positions are fractions of the view.
class InputTranslator {
 public:
  InputTranslator(double viewWidth, double viewHeight) : viewWidth_(viewWidth), viewHeight_(viewHeight) {}
  std::optional<InputEvent> translate(const SDL_Event& e);

 private:
  double viewWidth_;
  double viewHeight_;
  bool mouseDown_ = false;
};

}  // namespace platform::sdl
