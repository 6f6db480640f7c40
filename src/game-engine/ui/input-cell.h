#pragma once
// A one-line text field edited through the on-screen keyboard: a cell picture, a text box
// that shows the value, a blinking cursor drawn after it, and a transparent touch
// rectangle that starts editing. One cell in the whole application is edited at a time.
// The value is plain text: the cursor is an object of its own, never markup in the
// value, so whatever the player types ("<", ">" included) is shown and read as typed.
// Typed text is never written to the log.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/loop.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"
#include "platform/system/keyboard.h"

namespace engine {

extern const Module kInputCellModule;

// A named inline style from a font, a size and red, green and blue on a 0..1 scale.
platform::TextStyle newStyle(const std::string& font, double size, double r, double g, double b);

class InputCell : public std::enable_shared_from_this<InputCell> {
 public:
  // The text without the cursor; the empty text while it is the empty label.
  std::string getText() const;
  // getText, or nothing when that is empty.
  std::optional<std::string> getValue() const;
  // Replaces the text; a shown cursor stays shown.
  void setText(const std::string& text);
  // Starts editing as a touch on the cell does.
  void setActive() { onTouch(); }
  // Stops editing and hides the keyboard; the group is not moved back.
  void endInput();
  int getLevel() const;
  void remove();

  void onTouch();
  void onInput(const platform::keyboard::InputEvent& event);
  void onReturn();
  void blinkCursor();
  void showCursor();
  void hideCursor();

  platform::Handle<platform::Group> group;
  platform::Handle<platform::Image> background;
  platform::Handle<platform::Rect> bounds;
  platform::Handle<platform::Text> textField;
  platform::Handle<platform::Text> cursor;  // "|" in the cursor style, just after the text
  std::string initialText;
  std::optional<std::string> emptyLabel;
  std::function<void()> onReturnCallback;
  std::optional<double> shiftYOnTouch;
  double originalGroupY = 0;
  double x = 0, y = 0, originalWidth = 0, originalHeight = 0;
  bool selected = false;
  bool cursorVisible = false;
  platform::TimerId timer = 0;        // the blink timer while edited
  platform::TimerId resumeTimer = 0;  // resumes blinking after an input

 private:
  void placeCursor();
  void stopBlinking();
  bool showsEmptyLabel() const;
};

// The cell being edited, if any.
extern std::weak_ptr<InputCell> currentlySelectedCell;

// The verification callback is accepted and not used.
std::shared_ptr<InputCell> createInputCell(const platform::Handle<platform::Group>& group,
                                           const std::string& backgroundImage,
                                           const std::optional<std::string>& initialText,
                                           const std::optional<std::string>& font, std::optional<double> fontSize,
                                           const std::function<void()>& verificationCallback,
                                           std::optional<double> x, std::optional<double> y,
                                           const platform::LayerRef& layer, bool isEmpty = false,
                                           std::optional<double> shiftYOnTouch = std::nullopt,
                                           const std::optional<std::string>& emptyLabel = std::nullopt,
                                           std::function<void()> onReturn = {});

struct FormFieldOptions {
  platform::Handle<platform::Group> group{};
  std::string backgroundImage{};
  std::optional<std::string> value{};  // the initial text
  std::optional<std::string> font{};
  std::optional<double> fontSize{};
  std::function<void()> callback{};  // verification: not used
  std::optional<double> x{}, y{};
  platform::LayerRef layer{};
  bool isEmpty = false;
  std::optional<double> shiftYOnTouch{};
  std::optional<std::string> emptyLabel{};
  std::function<void()> onReturn{};
};
std::shared_ptr<InputCell> newInputFieldWithOptions(const FormFieldOptions& options);

}  // namespace engine
