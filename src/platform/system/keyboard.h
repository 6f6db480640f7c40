#pragma once
// The on-screen keyboard: shown with a starting text (default type, "Done" return key),
// hidden on request, one input and one return listener at a time (setting one replaces
// the former). The backend (or a test) types into it; each change reaches the input
// listener with the change and the whole current text. Texts are never logged.
#include <functional>
#include <string>

namespace platform::keyboard {

struct InputEvent {
  int start = 0;        // where the change begins, in bytes of the old text
  int length = 0;       // bytes replaced
  std::string added;    // what was typed there
  std::string text;     // the whole current text after the change
};

void show(const std::string& startText);
void hide();
bool visible();
// The keyboard's whole current text.
const std::string& text();

void setInputListener(std::function<void(const InputEvent&)> fn);
void setReturnListener(std::function<void()> fn);
void clearListeners();

// Input (the backend's key events, tests). Ignored while hidden.
void type(const std::string& utf8);
void backspace();  // removes the last UTF-8 character
void pressReturn();

void reset();

}  // namespace platform::keyboard
