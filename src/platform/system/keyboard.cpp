/*
 * Holds the keyboard's text and turns edits into change events. While shown, type and backspace
 * alter the text first and then call changed, which hands the listener the edit and the new text.
 * All functions share one State, created on first use together with its reset hook.
 */
#include "platform/system/keyboard.h"

#include "platform/core/reset.h"

namespace platform::keyboard {

namespace {
struct State {
  bool visible = false;
  std::string text;
  std::function<void(const InputEvent&)> input;
  std::function<void()> onReturn;
};
State& state() {
  static State* s = [] {
    addReset("keyboard", [] { reset(); });
    return new State();
  }();
  return *s;
}

void changed(int start, int length, std::string added) {
  auto& s = state();
  if (!s.input) return;
  auto fn = s.input;  // the listener may replace itself
  fn({start, length, std::move(added), s.text});
}
}  // namespace

// Replaces the text without an input event; listeners stay as they were set.
void show(const std::string& startText) {
  state().visible = true;
  state().text = startText;
}

void hide() { state().visible = false; }
bool visible() { return state().visible; }
const std::string& text() { return state().text; }

void setInputListener(std::function<void(const InputEvent&)> fn) { state().input = std::move(fn); }
void setReturnListener(std::function<void()> fn) { state().onReturn = std::move(fn); }
void clearListeners() {
  state().input = nullptr;
  state().onReturn = nullptr;
}

void type(const std::string& utf8) {
  auto& s = state();
  if (!s.visible || utf8.empty()) return;
  int start = static_cast<int>(s.text.size());
  s.text += utf8;
  changed(start, 0, utf8);
}

void backspace() {
  auto& s = state();
  if (!s.visible || s.text.empty()) return;
  // Offsets are bytes: in "a" plus a two-byte character, cut moves from 2 back to 1, and the event
  // reports start 1, length 2.
  std::size_t cut = s.text.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(s.text[cut]) & 0xC0) == 0x80) --cut;  // UTF-8 continuation
  int length = static_cast<int>(s.text.size() - cut);
  s.text.erase(cut);
  changed(static_cast<int>(cut), length, "");
}

void pressReturn() {
  auto& s = state();
  if (!s.visible || !s.onReturn) return;
  // Called through a copy, since the listener may replace or clear itself while running.
  auto fn = s.onReturn;
  fn();
}

void reset() { renew(state()); }

}  // namespace platform::keyboard
