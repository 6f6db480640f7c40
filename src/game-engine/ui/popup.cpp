/*
 * Lays out a modal message from its pictures and texts, and takes it down again with a fade. The
 * factories only fill in a Popup's options; nothing is drawn until display, or the simpler show,
 * builds a fresh group and inserts it into a parent. Both give their buttons an action from
 * closing, which leads to hide. The object must be owned by a shared_ptr, since display, show and
 * hide call shared_from_this.
 */
#include "game-engine/ui/popup.h"

#include <cmath>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/ui/util.h"

namespace engine {

namespace display = platform::display;
using platform::Handle;

constinit const Module kPopupModule{"game-engine/ui/popup", {&kUiUtilModule, &kButtonModule}, nullptr};

namespace {

// Sets no colour, so the text keeps the default of TextOptions unless the caller changes it. Left
// and top are the corner of the box in which the text is centred, not its middle.
display::TextOptions whiteText(const std::string& text, double left, double top, double width, double height) {
  display::TextOptions t;
  t.text = text;
  t.font = DEFAULT_APP_FONT.value_or("");
  t.size = 18;
  t.left = left, t.top = top, t.width = width, t.height = height;
  t.align = platform::TextAlign::Center;
  return t;
}

}  // namespace

// Copies the options as they are, without the layer and position defaults that newPopupWithOptions
// fills in; display has its own fallback for a missing x or y.
std::shared_ptr<Popup> newPopup(const PopupOptions& params) {
  auto p = std::make_shared<Popup>();
  p->params = params;
  p->parentGroup = params.group;
  return p;
}

std::shared_ptr<Popup> newPopupWithOptions(const std::optional<PopupOptions>& options) {
  if (!options) {
    printError("no options to create popup");
    return std::make_shared<Popup>();
  }
  PopupOptions o = *options;
  // A layer name wins over a layer given directly. With neither, the popup layer is used, and its
  // priority is set again for each such popup.
  if (o.layerName) {
    platform::log("create popup with layername", *o.layerName);
    o.layer = resolveLayer(nullptr, o.layerName);
  } else if (!o.layer) {
    platform::log("create the new popup at a high priority");
    o.layer = resolveLayer(nullptr, std::string(POPUP_LAYER));
    o.layer->setPriority(POUP_LAYER_LEVEL);
  }
  if (!o.x) o.x = viewWidth / 2;
  if (!o.y) o.y = viewHeight / 2;
  return newPopup(o);
}

bool Popup::eatTouch(const platform::TouchEvent&) {
  platform::log("eat popup touch");
  return true;
}

// The popup owns its buttons, so the action refers back to it weakly. The buttons are looked up at
// the time of the press: the primary button's action is made before the close button exists, yet
// still disables it. The locked pointer keeps the popup alive while the callback runs, and hide
// comes last, so the callback still finds the popup in place.
ButtonAction Popup::closing(std::function<void()> callback) {
  std::weak_ptr<Popup> self = weak_from_this();
  return [self, callback = std::move(callback)](Button&, const platform::TouchEvent&) {
    auto p = self.lock();
    if (!p) return;
    for (auto* b : {p->primaryButton.get(), p->closeButton.get()})
      if (b) b->disable();
    if (callback) callback();
    p->hide();
  };
}

void Popup::display(const Handle<platform::Group>& into) {
  auto g = display::newGroup();
  group = g;
  const PopupOptions& o = params;
  const platform::LayerRef& layer = o.layer;
  popupTransparentBackground = newTranslucentBackground({.group = g, .alpha = 60, .layer = layer});
  popupBackground = display::newImage(o.backgroundImage, {g, layer});
  // Positions derive from the picture's centre and size. For a 400 by 300 picture centred on (500,
  // 400), the primary button is centred at y 500, and the message box starts at x 325, y 270 and
  // is 350 wide, which leaves 25 on either side. Without the picture, the size counts as zero.
  double bx = o.x.value_or(viewWidth / 2), by = o.y.value_or(viewHeight / 2), bw = 0, bh = 0;
  if (auto bg = popupBackground.lock()) {
    bg->setPosition(bx, by);
    bw = bg->contentWidth(), bh = bg->contentHeight();
  }
  platform::log("primary button text color", o.primaryButtonTextColor
                                                  ? std::to_string(o.primaryButtonTextColor->r) + "," +
                                                        std::to_string(o.primaryButtonTextColor->g) + "," +
                                                        std::to_string(o.primaryButtonTextColor->b)
                                                  : std::string("nil"));
  primaryButton = createButtonWithOptions({.defaultImage = o.primaryButtonImage,
                                           .x = bx,
                                           .y = by + bh / 3,
                                           .group = g,
                                           .action = closing(o.primaryButtonTouch),
                                           .layer = layer});
  button = primaryButton;
  // The button's position is its centre, so half its size is taken off to get the corner of a
  // label box that covers it exactly.
  auto label = whiteText(o.primaryButtonText, primaryButton->x - primaryButton->originalWidth / 2,
                         primaryButton->y - primaryButton->originalHeight / 2, primaryButton->originalWidth,
                         primaryButton->originalHeight);
  label.group = g, label.layer = layer;
  if (o.primaryButtonTextColor) label.color = *o.primaryButtonTextColor;
  buttonText = display::newText(label);
  centreLabel(buttonText, label.top, primaryButton->originalHeight);
  primaryButton->buttonText = buttonText;
  if (o.closeButtonImage) {
    closeButton = createButtonWithOptions({.defaultImage = *o.closeButtonImage,
                                           .x = bx + bh / 2 + 110,
                                           .y = by - bh / 2 + 40,
                                           .group = g,
                                           .action = closing(o.closeButtonTouch),
                                           .layer = layer});
    button = closeButton;
  }
  auto msg = whiteText(o.message, bx - (bw - 50) / 2, by - bh / 3 - 30, bw - 50, 200);
  msg.group = g, msg.layer = layer;
  messageText = display::newText(msg);
  if (auto m = messageText.lock()) m->toFront();
  // The group is filled first and put into its parent last. A group in the options takes
  // precedence over the argument.
  auto parent = o.group ? o.group : into;
  if (auto p = parent.lock()) p->insert(g);
  keepWhile(group, shared_from_this());
}

void Popup::show(const std::string& message, const std::string& backgroundImage, const std::string& buttonImage,
                 const std::string& buttonImageOver, const Handle<platform::Group>& into) {
  auto g = display::newGroup();
  group = g;
  auto cover = display::newRect(0, 0, viewWidth, viewHeight, {g, nullptr});
  // The cover is made before the other parts, so they go above it, and its handler takes the
  // touches that reach it.
  if (auto c = cover.lock()) {
    c->setColor(0, 0, 0, 60);
    c->setTouchHandler(&Popup::eatTouch);
    c->toFront();
  }
  popupTransparentBackground = cover;
  popupBackground = display::newImage(backgroundImage, {g, nullptr});
  double by = viewHeight / 2, bw = 0, bh = 0;
  if (auto bg = popupBackground.lock()) {
    bg->setPosition(viewWidth / 2, viewHeight / 2);
    by = bg->y(), bw = bg->contentWidth(), bh = bg->contentHeight();
  }
  // An empty callback is passed, so a press just disables the button and hides the popup.
  primaryButton = createButton(buttonImage, buttonImageOver, viewWidth / 2, viewHeight / 2, g, closing({}));
  button = primaryButton;
  headerText = display::newText([&] {
    auto t = whiteText(message, 0, by - bh / 4, bw, 70);
    t.group = g;
    return t;
  }());
  if (auto h = headerText.lock()) h->toFront();
  if (auto p = into.lock()) p->insert(g);
  keepWhile(group, shared_from_this());
}

void Popup::hide() {
  platform::log("hide popup");
  // The flag is set once and not cleared again, so one Popup serves one showing. A call before the
  // group exists returns without setting it, and a later hide still works.
  if (hidden_) return;
  auto g = group.lock();
  if (!g) return;
  hidden_ = true;
  platform::log("transition to remove");
  // The tween's completion holds the popup strongly, so it outlives the fade even if its other
  // owners let go. The group is looked up again at the end because it may have been removed in the
  // meantime.
  auto self = shared_from_this();
  platform::TweenOptions fade;
  fade.timeMs = 100;
  fade.onComplete = [self] {
    if (auto gg = self->group.lock()) gg->remove();
    self->group = {};
  };
  display::tweenTo(group, {.alpha = 0.0}, fade);
}

}  // namespace engine
