/*
 * Turns touches on an invisible rectangle into a pressed look, a click sound and, on release
 * inside, one call of the button's action. The factory functions build the images, rectangle and
 * label, and route the touch phases to the button's methods. A button shows its press either by a
 * second image or by a dark overlay of its own image, and most look changes branch on overlay().
 * Buttons in a list delay the pressed look by a timer, so that a drag can scroll the list without
 * pressing. That timer and the scrolled flag are shared by all buttons, so they describe one touch
 * at a time.
 */
#include "game-engine/ui/button.h"

#include <cmath>

#include "game-engine/application-globals.h"
#include "game-engine/build-settings.h"
#include "game-engine/device-helpers.h"
#include "game-engine/sound-manager.h"
#include "game-engine/ui/util.h"
#include "platform/core/log.h"
#include "platform/system/device.h"

namespace engine {

namespace display = platform::display;
using platform::Handle;
using platform::TouchEvent;
using platform::TouchPhase;

constinit const Module kButtonModule{"game-engine/ui/button",
                                     {&kUiUtilModule, &kSoundManagerModule, &kDeviceHelpersModule},
                                     nullptr};

// The id of the one delayed press that may be waiting, for whichever list button was touched last;
// 0 means none.
platform::TimerId Button::pendingPressTimer = 0;
// Cleared when a list button is touched, set by its moves and read on release to drop the action.
bool Button::scrolled = false;

namespace {

// An empty or expired handle is skipped, so callers need not check which images a button has.
template <class T>
void show(const Handle<T>& h, bool visible) {
  if (auto o = h.lock()) o->setVisible(visible);
}

void cancelPendingPress() {
  if (Button::pendingPressTimer) platform::loop().cancelTimer(Button::pendingPressTimer);
  Button::pendingPressTimer = 0;
}

}  // namespace

// A button whose rectangle is gone contains no point, so a release on it runs no action.
bool Button::inside(const TouchEvent& e) const {
  auto b = bounds.lock();
  return b && platform::Display::instance().containsPoint(*b, e.x, e.y);
}

void Button::click() {
  if (soundDisabled) return;
  if (soundManager) soundManager->play(DEFAULT_BUTTON_CLICK_SOUND);
}

void Button::pressedLook() {
  if (overlay()) {
    if (auto a = alpha.lock()) {
      // The overlay may lie behind the normal image until now; one level above that image lets it
      // darken the button.
      a->setLevel(getLevel() + 1);
      a->setVisible(true);
    }
  } else {
    show(selectedState, true);
  }
}

void Button::normalLook() {
  if (overlay()) {
    show(alpha, false);
  } else {
    show(unselectedState, true);
    show(selectedState, false);
  }
}

// Runs when a finger has rested on a list button for the whole delay. Cancelling here also puts
// the shared id back to 0, so the later move or release has nothing left to cancel.
void Button::touchExpired() {
  click();
  cancelPendingPress();
  pressedLook();
}

// A disabled button still reports the touch as handled. A list button only starts the delay and
// notes the start point; other buttons react at once.
bool Button::buttonTouchDown(const TouchEvent& e) {
  if (disabled) return true;
  if (inList) {
    scrolled = false;
    // The id is shared, so a press still waiting on another button must be cancelled before its id
    // is overwritten.
    cancelPendingPress();
    std::weak_ptr<Button> self = weak_from_this();
    // A move or release within this time cancels the timer. A flick through the list therefore
    // shows no press, and a very short tap runs its action without pressed look or click.
    pendingPressTimer = platform::loop().addTimer(KINDLE ? 0.1 : 0.05, [self] {
      if (auto b = self.lock(); b && b->bounds) b->touchExpired();
    });
    xStart = e.x, yStart = e.y;
    didSideSwipe = false;
    return true;
  }
  if (sound) {
    platform::log("playing alternate sound");
  } else {
    click();
  }
  pressedLook();
  return true;
}

// Outside a list the look follows the finger: it turns normal when the finger leaves the button
// and pressed again when it returns. In a list a move means a possible scroll, so it ends the
// pending press and restores the normal look.
bool Button::buttonTouchMove(const TouchEvent& e) {
  if (disabled || !bounds) return true;
  bool in = inside(e);
  if (!inList) {
    if (overlay()) {
      show(unselectedState, true);
      show(alpha, in);
    } else {
      show(unselectedState, !in);
      show(selectedState, in);
    }
    return true;
  }
  cancelPendingPress();
  // Off iOS a move must exceed 15 units on one axis to count as a scroll; on iOS a change of any
  // size counts. With yStart 100, a move to 115 changes nothing, while 116 inside the button sets
  // scrolled, and going back to 105 leaves it set. Outside the button scrolled becomes false, and
  // the inside test on release drops the press instead.
  if (KINDLE || !platform::device::isIOS()) {
    if (std::abs(e.y - yStart) > 15) {
      scrolled = in;
      platform::log("kindle did scroll", e.y, yStart);
    }
    if (std::abs(e.x - xStart) > 15) {
      scrolled = in;
      platform::log("kindle did scroll", e.x, xStart);
    }
  } else if (e.y != yStart || e.x != xStart) {
    scrolled = in;
  }
  // Fires once per press, to either side; buttonTouchDown rearms it. From xStart 200, x = 350 is
  // not enough, 351 is.
  if (std::abs(e.x - xStart) > 150 && !didSideSwipe) {
    didSideSwipe = true;
    platform::log("did side swipe", xStart, e.x);
    if (sideSwipeCallback) {
      platform::log("calling side swipe callback");
      sideSwipeCallback();
    }
  }
  // The delay may have run out before this move, so the pressed look has to be taken back.
  if (overlay()) {
    show(alpha, false);
  } else {
    show(unselectedState, true);
    show(selectedState, false);
  }
  return true;
}

// The action runs only when the finger lifts inside the button, and in a list only when no scroll
// was noted.
bool Button::buttonTouchUp(const TouchEvent& e) {
  if (disabled) return true;
  if (inList) {
    cancelPendingPress();
    // Every system this runs as (iOS, Android and its Kindle build) drops a scrolled press.
    if (scrolled) {
      normalLook();
      return true;
    }
  }
  // Restored before the action, which may remove the button or change its look itself.
  normalLook();
  if (bounds && inside(e) && touchupAction) {
    auto keep = shared_from_this();  // the action may remove the button
    touchupAction(*this, e);
  }
  return true;
}

void Button::remove() {
  if (auto t = buttonText.lock()) t->remove();
  buttonText = {};
  if (auto o = unselectedState.lock()) o->remove();
  if (auto o = selectedState.lock()) o->remove();
  if (auto o = alpha.lock()) o->remove();
  if (auto o = bounds.lock()) o->remove();
}

void Button::setVisible(bool visible) {
  show(unselectedState, visible);
  if (overlay())
    show(alpha, false);
  else if (visible)
    show(selectedState, false);
}

// The normal image stands for the whole button; once it is gone the level reads 0.
int Button::getLevel() const {
  auto n = unselectedState.lock();
  return n ? n->level() : 0;
}

// Spreads the parts over three levels. For 10 the pressed image or overlay gets 11, the normal
// image and rectangle 12, the label 13. getLevel() then reads 12, not the 10 passed in.
void Button::setLevel(int level) {
  if (auto o = selectedState.lock()) o->setLevel(level + 1);
  if (auto o = alpha.lock()) o->setLevel(level + 1);
  if (auto o = unselectedState.lock()) o->setLevel(level + 2);
  if (auto o = bounds.lock()) o->setLevel(level + 2);
  if (auto o = buttonText.lock()) o->setLevel(level + 3);
}

// Moves images and rectangle together, so the touch area stays with the picture. The label is not
// moved here; TextButton::setX adds that.
void Button::setX(double nx) {
  for (Handle<platform::DisplayObject> h : {Handle<platform::DisplayObject>(unselectedState),
                                            Handle<platform::DisplayObject>(selectedState),
                                            Handle<platform::DisplayObject>(bounds), Handle<platform::DisplayObject>(alpha)})
    if (auto o = h.lock()) o->setX(nx);
  x = nx;
}

void Button::setY(double ny) {
  for (Handle<platform::DisplayObject> h : {Handle<platform::DisplayObject>(unselectedState),
                                            Handle<platform::DisplayObject>(selectedState),
                                            Handle<platform::DisplayObject>(bounds), Handle<platform::DisplayObject>(alpha)})
    if (auto o = h.lock()) o->setY(ny);
  y = ny;
}

void Button::enable() {
  disabled = false;
  show(unselectedState, true);
  if (overlay())
    show(alpha, false);
  else
    show(selectedState, false);
}

// The pressed look doubles as the disabled look. It stays until enable(), because the touch
// handlers leave a disabled button alone.
void Button::disable() {
  disabled = true;
  if (overlay()) {
    if (auto a = alpha.lock()) {
      a->setLevel(getLevel() + 1);
      a->setVisible(true);
    }
  } else {
    show(unselectedState, false);
    show(selectedState, true);
  }
}

// On an overlay button selectedState is the overlay, so it takes this colour in place of its
// black.
void Button::setPenColor(double r, double g, double b, double a) {
  if (auto o = unselectedState.lock()) o->setColor(r, g, b, a);
  if (auto o = selectedState.lock()) o->setColor(r, g, b, a);
}

// Counts up from the object's level, one step for each live handle. Over an object at 5, a
// two-image button gets 6 for the pressed image, 7 for the normal one and 8 for the rectangle. On
// an overlay button the first two handles name one object, which ends at 7, with 8 and 9 for the
// rest.
void Button::putOver(const Handle<platform::DisplayObject>& object) {
  auto target = object.lock();
  if (!target) return;
  int level = target->level();
  for (Handle<platform::DisplayObject> h : {Handle<platform::DisplayObject>(selectedState),
                                            Handle<platform::DisplayObject>(alpha),
                                            Handle<platform::DisplayObject>(unselectedState),
                                            Handle<platform::DisplayObject>(bounds)})
    if (auto o = h.lock()) o->setLevel(++level);
}

// Each call puts its object before the earlier ones, so the order of the list decides the
// stacking: the rectangle ends in front and the pressed image behind the normal one.
void Button::bringToFront() {
  for (Handle<platform::DisplayObject> h : {Handle<platform::DisplayObject>(selectedState),
                                            Handle<platform::DisplayObject>(alpha),
                                            Handle<platform::DisplayObject>(unselectedState),
                                            Handle<platform::DisplayObject>(bounds)})
    if (auto o = h.lock()) o->toFront();
}

// Reads the image's position, so the base call must move the image first. An image 100 wide at x =
// 200 puts the label at 150, its left edge.
void TextButton::setX(double nx) {
  Button::setX(nx);
  auto n = unselectedState.lock();
  if (auto t = buttonText.lock(); t && n) t->setX(n->x() - n->contentWidth() / 2);
}

// The label goes a quarter of the image's height above the image's y: for y = 100 and height 40
// that is 90.
void TextButton::setY(double ny) {
  Button::setY(ny);
  auto n = unselectedState.lock();
  if (auto t = buttonText.lock(); t && n) t->setY(n->y() - n->contentHeight() / 4);
}

void TextButton::setText(const std::string& text) {
  auto t = buttonText.lock();
  platform::log("changing state from ", t ? t->text() : std::string(), text);
  if (t) t->setText(text);
}

void TextButton::setTextColor(double r, double g, double b) {
  if (auto t = buttonText.lock()) t->setColor(r, g, b);
}

void TextButton::remove() {
  if (auto t = buttonText.lock()) t->remove();
  Button::remove();
}

// Builds the common parts of each kind of button. With into the caller supplies the object to
// fill, which lets createTextButton pass a derived one; otherwise a plain Button is made.
std::shared_ptr<Button> createButton(const std::string& image, const std::string& selectedImage, double x, double y,
                                     const Handle<platform::Group>& group, ButtonAction action, bool inList,
                                     const platform::LayerRef& layerIn, std::shared_ptr<Button> into) {
  platform::LayerRef layer = layerIn ? layerIn : display::mainLayer();
  auto b = into ? std::move(into) : std::make_shared<Button>();
  b->inList = inList;
  b->selectedState = display::newImage(selectedImage, {group, layer});
  b->unselectedState = display::newImage(image, {group, layer});
  if (auto o = b->selectedState.lock()) o->setPosition(x, y);
  auto n = b->unselectedState.lock();
  // An image that could not be created counts as 0 by 0; the rectangle and a later label are then
  // laid out from that size.
  double w = n ? n->contentWidth() : 0, h = n ? n->contentHeight() : 0;
  if (n) n->setPosition(x, y);
  b->bounds = display::newRect(x - w / 2 - 20, y - h / 2 - 20, w + 20, h + 20, {group, layer});
  std::weak_ptr<Button> self = b;
  if (auto r = b->bounds.lock()) {
    // Made fully transparent: the rectangle is there to take touches, not to be seen.
    r->setAlpha(0);
    // Wraps a member function as a handler that holds the button weakly. If the button is gone,
    // the touch is still reported as handled.
    auto route = [self](bool (Button::*fn)(const TouchEvent&)) {
      return [self, fn](const TouchEvent& e) {
        auto btn = self.lock();  // held for the call: a handler may let the button go
        return btn ? ((*btn).*fn)(e) : true;
      };
    };
    r->setTouchHandler(TouchPhase::Began, route(&Button::buttonTouchDown));
    r->setTouchHandler(TouchPhase::Moved, route(&Button::buttonTouchMove));
    r->setTouchHandler(TouchPhase::Ended, route(&Button::buttonTouchUp));
    // The system took the touch away: the waiting press is dropped and the look restored, and no
    // action runs.
    r->setTouchHandler(TouchPhase::Cancelled, [self](const TouchEvent&) {
      if (auto btn = self.lock(); btn && !btn->disabled) {
        cancelPendingPress();
        btn->normalLook();
      }
      return true;
    });
  }
  b->x = x, b->y = y;
  // addLabel lays the label out from these sizes, so they must be set before a label is added.
  b->originalWidth = w, b->originalHeight = h;
  if (action)
    b->touchupAction = std::move(action);
  else
    platform::log("touchup action is nil");
  // The handlers above hold the button weakly, so its shared pointer is handed over together with
  // the rectangle that needs it.
  keepWhile(b->bounds, b);
  return b;
}

// Builds a button from one image; its pressed look is the same image in black at half opacity,
// laid over the normal one.
std::shared_ptr<Button> createAlphaButton(const std::string& image, double x, double y,
                                          const Handle<platform::Group>& group, ButtonAction action, bool inList,
                                          const platform::LayerRef& layerIn) {
  platform::LayerRef layer = layerIn ? layerIn : display::mainLayer();
  auto overlay = display::newImage(image, {group, layer});
  if (auto o = overlay.lock()) {
    o->setPosition(x, y);
    o->setColor(0, 0, 0, 255);
    o->setAlpha(0.5);
  }
  auto b = createButton(image, image, x, y, group, std::move(action), inList, layer);
  // The overlay is not hidden here but put behind the normal image. With that image at 10 it waits
  // at 7, and pressedLook() lifts it to 11.
  if (auto o = overlay.lock()) o->setLevel(b->getLevel() - 3);
  // createButton needs a second image, so it was given the same one again; that copy gives way to
  // the overlay. Both fields then name one object, which code using either field relies on.
  if (auto dup = b->selectedState.lock()) dup->remove();
  b->alpha = overlay;
  b->selectedState = overlay;
  return b;
}

// Unlike createAlphaButton, the overlay starts hidden and shares the normal image's level. The
// picture loaded from selectedImage is removed again, and the darkened normal image serves as the
// pressed look.
std::shared_ptr<Button> createButtonWithAlpha(const std::string& image, const std::string& selectedImage, double x,
                                              double y, const Handle<platform::Group>& group, ButtonAction action,
                                              bool inList) {
  auto overlay = display::newImage(image, {group, display::mainLayer()});
  if (auto o = overlay.lock()) {
    o->setPosition(x, y);
    o->setColor(0, 0, 0, 255);
    o->setAlpha(0.5);
    o->setVisible(false);
  }
  auto b = createButton(image, selectedImage, x, y, group, std::move(action), inList);
  if (auto dup = b->selectedState.lock()) dup->remove();
  if (auto o = overlay.lock()) o->setLevel(b->getLevel());
  b->alpha = overlay;
  b->selectedState = overlay;
  return b;
}

namespace {

// The label's box is the image's box shifted by the offsets.
Handle<platform::Text> addLabel(Button& b, const std::string& text, const std::string& font, double size,
                                double dx, double dy, const Handle<platform::Group>& group,
                                const platform::LayerRef& layer, double height, bool centred) {
  platform::display::TextOptions t;
  t.text = text;
  t.font = font;
  t.size = size;
  // b.x is the image's centre, so half the width leads to its left edge. For a centre of 200,
  // width 100 and dx 5 the box starts at 155 and, being as wide as the image, ends at 255.
  t.left = b.x - b.originalWidth / 2 + dx;
  t.top = b.y - b.originalHeight / 2 + dy;
  t.width = b.originalWidth;
  t.height = height;
  t.align = platform::TextAlign::Center;
  t.group = group;
  t.layer = layer;
  auto label = display::newText(t);
  if (centred) centreLabel(label, t.top, height);
  return label;
}

}  // namespace

// Drops the fixed box height but keeps the width, then sets y to the middle of the row: top 80 and
// height 40 give 100.
void centreLabel(const Handle<platform::Text>& label, double top, double height) {
  if (auto l = label.lock()) {
    l->setBox(l->boxWidth(), 0);
    l->setY(top + height / 2);
  }
}

std::shared_ptr<Button> createButtonWithOptions(const ButtonOptions& o) {
  platform::LayerRef layer = resolveLayer(o.layer, o.layerName);
  // A missing coordinate means the middle of the view. Rounding down keeps the button on whole
  // units: 160.5 becomes 160.
  double x = std::floor(o.x.value_or(viewWidth / 2)), y = std::floor(o.y.value_or(viewHeight / 2));
  auto b = o.over ? createButton(o.defaultImage, *o.over, x, y, o.group, o.action, o.inList, layer)
                  : createAlphaButton(o.defaultImage, x, y, o.group, o.action, o.inList, layer);
  if (o.text) {
    // fontFace wins over font, and the app's default font fills in for both. In the same way
    // textSize wins over fontSize, with 24 as the last resort.
    std::string font = o.fontFace ? *o.fontFace : o.font ? *o.font : DEFAULT_APP_FONT.value_or("");
    double size = o.textSize ? *o.textSize : o.fontSize.value_or(24);
    b->buttonText = addLabel(*b, *o.text, font, size, o.textXOffset, o.textYOffset, o.group,
                             layer ? layer : display::mainLayer(), b->originalHeight, true);
    if (auto t = b->buttonText.lock()) {
      // fontColor wins over textColor; with neither, the label keeps the colour it was created
      // with.
      if (auto c = o.fontColor ? o.fontColor : o.textColor) t->setColor(*c);
      if (o.textShader) t->setShader(kSpriteShader);
    }
  }
  return b;
}

std::shared_ptr<TextButton> createTextButton(const std::string& text, double size, const std::string& image,
                                             const std::string& selectedImage, double x, double y,
                                             const Handle<platform::Group>& group, ButtonAction action, bool inList,
                                             const std::string& font) {
  auto tb = std::make_shared<TextButton>();
  // The result is ignored because createButton fills and returns tb itself. The null layer makes
  // it use the main layer, the one the label is given below.
  createButton(image, selectedImage, x, y, group, std::move(action), inList, nullptr, tb);
  // The label gets a fixed height of 70 from the image's top edge and is not centred, unlike the
  // labels of createButtonWithOptions.
  tb->buttonText = addLabel(*tb, text, font, size, 0, 0, group, display::mainLayer(), 70, false);
  return tb;
}

}  // namespace engine
