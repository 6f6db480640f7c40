/*
 * A text field drawn by the game itself: a background image, a text, a "|" as cursor and an
 * invisible rectangle for touches. Releasing a touch on the rectangle runs onTouch, which ends the
 * editing of the former cell, points the keyboard's listeners at this one and starts the blink
 * timer. onInput then writes the typed text and holds the cursor steady, while onReturn or
 * endInput finishes the editing. currentlySelectedCell is shared by all cells and names the one
 * touched last; the keyboard listeners and timers hold cells weakly.
 */
#include "game-engine/ui/input-cell.h"

#include <cmath>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/ui/util.h"
#include "platform/core/log.h"
#include "platform/system/device.h"

namespace engine {

namespace display = platform::display;
using platform::TouchPhase;

constinit const Module kInputCellModule{"game-engine/ui/input-cell", {&kUiUtilModule, &kDeviceHelpersModule}, nullptr};

std::weak_ptr<InputCell> currentlySelectedCell;

namespace {

constexpr platform::Color kTextColor{50, 50, 50, 255};
constexpr platform::Color kPlaceholderColor{180, 180, 180, 255};
constexpr double kBlinkSeconds = 0.5;
constexpr double kResumeSeconds = 1;

bool isCurrent(const InputCell* cell) {
  auto current = currentlySelectedCell.lock();
  return current && current.get() == cell;
}

}  // namespace

// Colour parts here run from 0 to 1, with the alpha fixed at 1, unlike the 0 to 255 of the
// display's colours; createInputCell scales between the two.
platform::TextStyle newStyle(const std::string& font, double size, double r, double g, double b) {
  return {font, size, r, g, b, 1};
}

// The empty label is ordinary text in the field, so only a comparison tells it from input. getText
// relies on this to report "" while the label shows.
bool InputCell::showsEmptyLabel() const {
  auto tf = textField.lock();
  return tf && emptyLabel && tf->text() == *emptyLabel;
}

std::string InputCell::getText() const {
  auto tf = textField.lock();
  if (!tf || showsEmptyLabel()) return "";
  return tf->text();
}

std::optional<std::string> InputCell::getValue() const {
  std::string text = getText();
  if (text.empty()) return std::nullopt;
  return text;
}

// The cursor is placed only when it goes from hidden to shown, so hiding it first makes showCursor
// put it behind the new text.
void InputCell::setText(const std::string& text) {
  bool wasShown = cursorVisible;
  hideCursor();
  if (auto tf = textField.lock()) tf->setText(text);
  if (wasShown) showCursor();
}

void InputCell::placeCursor() {
  auto tf = textField.lock();
  auto c = cursor.lock();
  if (!tf || !c) return;
  // The text's x is the centre of its box. With x 200, a box 300 wide, text measuring 80 and a
  // cursor 10 wide, the left edge is 50 and the cursor's centre 50 + 80 + 5 = 135.
  double left = tf->x() - tf->boxWidth() / 2;
  c->setPosition(left + tf->measured().width + c->width() / 2, tf->y());
}

void InputCell::showCursor() {
  if (cursorVisible) return;
  cursorVisible = true;
  placeCursor();
  if (auto c = cursor.lock()) c->setVisible(true);
}

void InputCell::hideCursor() {
  if (!cursorVisible) return;
  cursorVisible = false;
  if (auto c = cursor.lock()) c->setVisible(false);
}

void InputCell::blinkCursor() {
  // A blink timer left from before is cancelled first; two of them would both flip the cursor and
  // spoil the rhythm.
  if (timer) platform::loop().cancelTimer(timer);
  std::weak_ptr<InputCell> self = weak_from_this();
  timer = platform::loop().addTimer(
      kBlinkSeconds,
      [self](const platform::TimerEvent& e) {
        auto cell = self.lock();
        if (!cell || !cell->textField) {  // the cell went with its screen while edited
          platform::loop().cancelTimer(e.id);
          if (cell) cell->timer = 0;
          return;
        }
        if (cell->cursorVisible)
          cell->hideCursor();
        else
          cell->showCursor();
      },
      platform::kTimerEndless);
}

void InputCell::stopBlinking() {
  if (timer) platform::loop().cancelTimer(timer);
  if (resumeTimer) platform::loop().cancelTimer(resumeTimer);
  // Both ids go back to 0, the value that onInput and blinkCursor read as no timer.
  timer = resumeTimer = 0;
}

void InputCell::onTouch() {
  if (auto other = currentlySelectedCell.lock(); other && other.get() != this) {
    other->hideCursor();
    other->selected = false;
    other->stopBlinking();
    // Its keyboard events end with its editing: typing never goes to a cell not edited.
    platform::keyboard::clearListeners();
  }
  currentlySelectedCell = weak_from_this();
  auto bg = background.lock();
  // A further touch on the cell being edited ends here, so the keyboard is not opened again over
  // the text. A cell with a hidden background cannot be edited.
  if (!bg || !bg->visible() || selected) return;
  selected = true;
  // The shift counts from the stored position, not the current one, so it never adds up: a group
  // at 100 with a shift of 60 goes to 40, and onReturn puts it back at 100.
  if (shiftYOnTouch)
    if (auto g = group.lock()) g->setY(originalGroupY - *shiftYOnTouch);
  std::weak_ptr<InputCell> self = weak_from_this();
  platform::keyboard::setInputListener([self](const platform::keyboard::InputEvent& e) {
    if (auto cell = self.lock()) cell->onInput(e);
  });
  platform::keyboard::setReturnListener([self] {
    if (auto cell = self.lock()) cell->onReturn();
  });
  // Read before the field is cleared below, because afterwards the label could no longer be
  // recognised. It makes the keyboard start empty instead of with the label's words.
  bool label = showsEmptyLabel();
  auto tf = textField.lock();
  platform::keyboard::show(label || !tf ? std::string() : tf->text());
  // Only a field still holding its first text is cleared of its label and given the normal colour.
  // Otherwise the cursor first shows with the first blink, half a second later.
  if (tf && tf->text() == initialText) {
    if (label) tf->setText("");
    showCursor();
    tf->setColor(kTextColor);
  }
  blinkCursor();
}

void InputCell::onInput(const platform::keyboard::InputEvent& event) {
  // Paused and not cancelled, so that the same timer can go on later. Hiding the cursor lets
  // showCursor below place it anew behind the changed text.
  if (timer) {
    platform::loop().pauseTimer(timer);
    hideCursor();
  }
  // The keyboard's whole text on iOS, the event's text elsewhere: the same text here.
  const std::string& text = platform::device::isIOS() ? platform::keyboard::text() : event.text;
  if (auto tf = textField.lock()) tf->setText(text);
  showCursor();
  // Steady while the player types; blinking again a second after the last input.
  if (resumeTimer) platform::loop().cancelTimer(resumeTimer);
  std::weak_ptr<InputCell> self = weak_from_this();
  // Inputs at 0 and 0.6 seconds bring the blink back at 1.6, as the second replaces the first
  // one's timer. The blink's id is copied into the lambda because the cell's own field cannot be
  // read once the cell is gone.
  resumeTimer = platform::loop().addTimer(kResumeSeconds, [self, blink = timer] {
    auto cell = self.lock();
    if (!cell) {  // let go while typing: its paused blink would wait for ever
      if (blink) platform::loop().cancelTimer(blink);
      return;
    }
    cell->resumeTimer = 0;
    if (cell->timer) platform::loop().resumeTimer(cell->timer);
  });
}

void InputCell::onReturn() {
  if (shiftYOnTouch)
    if (auto g = group.lock()) g->setY(originalGroupY);
  hideCursor();
  selected = false;
  stopBlinking();
  // Called last, when the cell is no longer selected and its timers are stopped, so the callback
  // may start editing another cell or remove this one.
  if (onReturnCallback) onReturnCallback();
}

// Ends the editing from code: unlike onReturn it hides the keyboard, gives up the place as current
// cell and does not run the return callback.
void InputCell::endInput() {
  hideCursor();
  selected = false;
  stopBlinking();
  platform::keyboard::hide();
  if (isCurrent(this)) currentlySelectedCell.reset();
}

int InputCell::getLevel() const {
  auto bg = background.lock();
  return bg ? bg->level() : 0;
}

void InputCell::remove() {
  stopBlinking();
  if (auto o = background.lock()) o->remove();
  if (auto o = textField.lock()) o->remove();
  if (auto o = cursor.lock()) o->remove();
  // The keyboard's listeners are cleared only for the current cell; otherwise they may belong to
  // another cell that is being edited.
  if (isCurrent(this)) {
    currentlySelectedCell.reset();
    platform::keyboard::clearListeners();
  }
}

std::shared_ptr<InputCell> createInputCell(const platform::Handle<platform::Group>& group,
                                           const std::string& backgroundImage,
                                           const std::optional<std::string>& initialText,
                                           const std::optional<std::string>& font, std::optional<double> fontSize,
                                           const std::function<void()>& /*verificationCallback*/,
                                           std::optional<double> x, std::optional<double> y,
                                           const platform::LayerRef& layer, bool isEmpty,
                                           std::optional<double> shiftYOnTouch,
                                           const std::optional<std::string>& emptyLabel,
                                           std::function<void()> onReturn) {
  auto cell = std::make_shared<InputCell>();
  cell->group = group;
  cell->onReturnCallback = std::move(onReturn);
  cell->shiftYOnTouch = shiftYOnTouch;
  if (auto g = group.lock()) cell->originalGroupY = g->y();

  auto bg = display::newImage(backgroundImage, {group, layer});
  cell->background = bg;
  double w = bg ? bg->contentWidth() : 0, h = bg ? bg->contentHeight() : 0;
  double cx = x ? *x : viewWidth / 2;
  // x decides for both coordinates: with it a missing y is 0, without it the default height is
  // used. A view 640 high and an image 50 high give 80 + 110 = 190.
  double cy = x ? y.value_or(0) : viewHeight / 8 + 2.2 * h;
  if (bg) bg->setPosition(cx, cy);

  cell->bounds = display::newRect(cx - w / 2, cy - h / 2, w, h, {group, display::mainLayer()});
  std::weak_ptr<InputCell> self = cell;
  if (auto r = cell->bounds.lock()) {
    r->setAlpha(0);
    // Returning true takes the touch from its beginning, though editing starts only on release.
    auto take = [](const platform::TouchEvent&) { return true; };
    r->setTouchHandler(TouchPhase::Began, take);
    r->setTouchHandler(TouchPhase::Moved, take);
    r->setTouchHandler(TouchPhase::Ended, [self](const platform::TouchEvent&) {
      if (auto c = self.lock()) c->onTouch();
      return true;
    });
  }

  cell->initialText = initialText.value_or("");
  cell->emptyLabel = emptyLabel;

  display::TextOptions t;
  t.text = cell->initialText;
  if (font) t.font = *font;
  if (fontSize) t.size = *fontSize;
  // The text starts 20 in from the background's left edge and a third of its height above the
  // centre, floored to whole units: cx 320 and w 200 give 240, cy 190 and h 50 give 173.
  t.left = std::floor(cx - w / 2 + 20);
  t.top = std::floor(cy - h / 3);
  t.width = w, t.height = 50;
  t.align = platform::TextAlign::Left;
  // The placeholder colour lasts until onTouch finds the first text unchanged and switches to the
  // normal colour.
  t.color = isEmpty ? kPlaceholderColor : kTextColor;
  t.group = group;
  t.layer = layer;
  cell->textField = display::newText(t);

  // The cursor: a "|" of the field's font at twice its size, pure blue.
  platform::TextStyle look = newStyle(t.font, t.size * 2, 0, 0, 1);
  display::TextOptions c;
  c.text = "|";
  c.font = look.font;
  c.size = look.size;
  // A provisional place: placeCursor moves the cursor behind the text each time it is shown.
  c.left = t.left, c.top = t.top;
  c.height = t.height;
  c.color = {look.r * 255, look.g * 255, look.b * 255, look.a * 255};
  c.group = group;
  c.layer = layer;
  cell->cursor = display::newText(c);
  if (auto o = cell->cursor.lock()) o->setVisible(false);

  cell->x = cx, cell->y = cy;
  cell->originalWidth = w, cell->originalHeight = h;
  // Tied to the text field, the same object blinkCursor checks to learn that the cell's screen is
  // gone.
  keepWhile(cell->textField, cell);
  return cell;
}

std::shared_ptr<InputCell> newInputFieldWithOptions(const FormFieldOptions& o) {
  return createInputCell(o.group, o.backgroundImage, o.value, o.font, o.fontSize, o.callback, o.x, o.y, o.layer,
                         o.isEmpty, o.shiftYOnTouch, o.emptyLabel, o.onReturn);
}

}  // namespace engine
