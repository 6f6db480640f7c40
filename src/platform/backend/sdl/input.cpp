/*
 * Turns one SDL event into at most one platform event, with nullopt for whatever the platform does
 * not use. Mouse and finger events both end in one helper that scales window pixels to view units.
 * The button and finger state kept between calls lets moves and releases through only after their
 * press.
 */
#include "platform/backend/sdl/input.h"

#include <SDL_touch.h>

namespace platform::sdl {

std::optional<InputEvent> InputTranslator::translate(const SDL_Event& e) {
  InputEvent out;
  // With a view 320 units wide in a window of 640 pixels the factor is 0.5, so pixel 100 becomes
  // unit 50.
  auto touch = [&](InputEvent::Phase phase, double x, double y, long long id) {
    out.kind = InputEvent::Kind::Touch;
    out.phase = phase;
    out.x = x * unitsPerPixelX_;
    out.y = y * unitsPerPixelY_;
    out.touchId = id;
    return out;
  };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // Touch screens also send mouse events; the finger events stand for them.
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      mouseDown_ = true;
      return touch(InputEvent::Phase::Began, e.button.x, e.button.y, 0);
    case SDL_MOUSEMOTION:
      // Motion with no button held is hovering, which has no touch to move.
      if (!mouseDown_ || e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      return touch(InputEvent::Phase::Moved, e.motion.x, e.motion.y, 0);
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || !mouseDown_)
        return std::nullopt;
      mouseDown_ = false;
      return touch(InputEvent::Phase::Ended, e.button.x, e.button.y, 0);
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      auto phase = e.type == SDL_FINGERDOWN   ? InputEvent::Phase::Began
                   : e.type == SDL_FINGERUP ? InputEvent::Phase::Ended
                                            : InputEvent::Phase::Moved;
      const long long id = static_cast<long long>(e.tfinger.fingerId);
      if (phase == InputEvent::Phase::Began) {
        if (finger_) return std::nullopt;
        finger_ = id;
      } else if (finger_ != id) {
        // An empty finger_ differs from every id too, so a move or lift with no accepted press is
        // dropped.
        return std::nullopt;
      } else if (phase == InputEvent::Phase::Ended) {
        // Frees the slot for the next finger to press; without this, every later press would be
        // refused.
        finger_.reset();
      }
      // Fractions become pixels first because the helper expects pixels: 0.5 of 640 gives 320.
      // Adding 1 to the id keeps finger 0 apart from the mouse's 0.
      return touch(phase, e.tfinger.x * pixelWidth_, e.tfinger.y * pixelHeight_,
                   static_cast<long long>(e.tfinger.fingerId) + 1);
    }
    case SDL_TEXTINPUT:
      out.kind = InputEvent::Kind::Text;
      out.text = e.text.text;
      return out;
    case SDL_KEYDOWN:
      switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE: out.kind = InputEvent::Kind::Backspace; return out;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: out.kind = InputEvent::Kind::Return; return out;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: out.kind = InputEvent::Kind::Back; return out;
        default: return std::nullopt;
      }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.kind = InputEvent::Kind::FocusGained;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.kind = InputEvent::Kind::FocusLost;
      else return std::nullopt;
      return out;
    case SDL_QUIT:
      out.kind = InputEvent::Kind::Quit;
      return out;
    default:
      return std::nullopt;
  }
}

}  // namespace platform::sdl
