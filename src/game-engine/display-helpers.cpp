/*
 * Places, scales, swaps and pulses display objects for the game's scenes. Objects arrive as
 * handles that may have outlived what they point to, so the functions test or lock them first and
 * do nothing when the object is gone. Swapping copies the old picture's place onto the new one,
 * reads its size or its "scale" field, and only then removes it. A pulse is two tweens chained
 * through a completion callback, while TextPulse changes the font size from a repeating timer.
 */
#include "game-engine/display-helpers.h"

#include <cmath>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;

// The id of the timer that a TextPulse started last, whichever instance it was; each instance also
// keeps its own in timer_.
platform::TimerId visualEffectTimer = 0;

namespace {
void load() { visualEffectTimer = 0; }

// The length of one half of a pulse; growing and shrinking back takes two halves, 800 ms.
constexpr double kPulseMs = 400;

// The step is added to both scale factors, not set as their value, so a step and its negative
// bring the object back to where it began.
void pulseStep(const Handle<DisplayObject>& o, double step, std::function<void()> then) {
  platform::TweenOptions opt;
  opt.timeMs = kPulseMs;
  opt.onComplete = std::move(then);
  display::tweenBy(o, platform::TweenTargets{.xScale = step, .yScale = step}, opt);
}

// The picture made from the bytes, standing where the placeholder stood; the placeholder
// goes. Empty when nothing could be made.
Handle<platform::Image> swapIn(std::string_view bytes, const Handle<DisplayObject>& placeholder) {
  // The placeholder is still on the display when this returns: the callers need its size or
  // "scale" field first and remove it themselves.
  auto old = placeholder.lock();
  if (!old) return {};
  auto parent = old->parent();
  auto picture = display::newImageFromBytes(bytes, {parent, old->layer()});
  auto img = picture.lock();
  if (!img) return {};
  img->setPosition(old->x(), old->y());
  img->setRotation(old->rotation());
  img->setVisible(old->visible());
  img->setLevel(old->level());
  return picture;
}
}  // namespace

constinit const Module kDisplayHelpersModule{"game-engine/display-helpers", {&kDeviceHelpersModule}, &load};

void scaleForFullWidth(const Handle<DisplayObject>& image) {
  auto o = image.lock();
  // The width is a divisor, so an image without one is left alone. With viewWidth 480 and a
  // content width of 320 the factor is 1.5; the height keeps factor 1.
  if (!o || o->contentWidth() <= 0) return;
  double s = viewWidth / o->contentWidth();
  o->setScale(s, 1);
  platform::log("scaleForFullWidth", s);
}

void scaleForFullHeight(const Handle<DisplayObject>& image) {
  auto o = image.lock();
  if (!o || o->contentHeight() <= 0) return;
  o->setScale(1, viewHeight / o->contentHeight());
}

Handle<platform::Image> loadImageWithWidthAndHeight(const std::string& path, double width, double height,
                                                   const platform::LayerRef& layer) {
  auto picture = display::newImage(path, {{}, layer});
  if (auto img = picture.lock()) {
    // Each axis gets its own factor, so the proportions may change: 100 x 100 asked of a 50 x 200
    // picture gives 2 and 0.5. An axis without extent keeps 1.
    double sx = img->contentWidth() > 0 ? width / img->contentWidth() : 1;
    double sy = img->contentHeight() > 0 ? height / img->contentHeight() : 1;
    img->setScale(sx, sy);
    // imageLoaded and replaceImage read this field from the old object to size the picture that
    // follows it.
    img->fields()["scale"] = sx;
    platform::log("scale the image", sx, sy);
  }
  return picture;
}

void imageLoadedWithWidthAndHeight(std::string_view bytes, const Handle<DisplayObject>& placeholder) {
  auto img = swapIn(bytes, placeholder).lock();
  if (!img) return;
  // This lock needs no test: swapIn gives a picture only when the placeholder was alive, and
  // nothing has removed it since.
  auto old = placeholder.lock();
  double sx = img->contentWidth() > 0 ? old->width() / img->contentWidth() : 1;
  double sy = img->contentHeight() > 0 ? old->height() / img->contentHeight() : 1;
  img->setScale(sx, sy);
  old->remove();
}

void imageLoaded(std::string_view bytes, const Handle<DisplayObject>& placeholder) {
  auto img = swapIn(bytes, placeholder).lock();
  if (!img) return;
  auto old = placeholder.lock();
  // One factor serves both axes, 1 when the placeholder carries no "scale" field. Here the new
  // picture's own size counts, not the placeholder's measured size.
  double s = platform::getNumber(old->fields(), "scale", 1.0);
  img->setScale(s, s);
  old->remove();
}

void replaceImage(const Handle<DisplayObject>& newImage, const Handle<DisplayObject>& oldImage) {
  auto img = newImage.lock();
  auto old = oldImage.lock();
  if (!img || !old) return;
  platform::log("replacing image");
  // The new image joins the old one's group before the position is copied, since x and y are
  // relative to the group. An old image without a group leaves the new one where it is.
  if (auto parent = old->parent().lock()) parent->insert(newImage);
  img->setLayer(old->layer());
  img->setPosition(old->x(), old->y());
  img->setRotation(old->rotation());
  img->setVisible(old->visible());
  img->setLevel(old->level());
  double s = platform::getNumber(old->fields(), "scale", 1.0);
  img->setScale(s, s);
  old->remove();
}

void pulseButton(const Handle<DisplayObject>& normalStateImage) { growImage(normalStateImage); }

void growImage(const Handle<DisplayObject>& image) {
  if (!image) return;
  // The handle is captured, not the object, so an image removed during the first half is caught by
  // the test in shrinkImage. A scale of 1 goes to 1.07 and back to 1.
  pulseStep(image, 0.07, [image] { shrinkImage(image); });
}

void shrinkImage(const Handle<DisplayObject>& image) {
  if (!image) return;
  pulseStep(image, -0.07, nullptr);
}

void pulseText(const Handle<platform::Text>& text, std::optional<std::string> newText) {
  growText(text, std::move(newText));
}

void growText(const Handle<platform::Text>& text, std::optional<std::string> newText) {
  if (!text) return;
  platform::log("grow text");
  // The new text travels through both halves and is set when the shrinking ends, not at the
  // largest size.
  pulseStep(text, 0.1, [text, newText] { shrinkText(text, newText); });
}

void shrinkText(const Handle<platform::Text>& text, std::optional<std::string> newText) {
  if (!text) return;
  platform::log("shrink text");
  pulseStep(text, -0.1, [text, newText] {
    // Without a new text the old one stays; an empty string counts as a new text and blanks the
    // field.
    if (auto t = text.lock(); t && newText) t->setText(*newText);
    platform::log("shrink button done");
  });
}

bool backgroundEatTouch(const platform::TouchEvent&) {
  platform::log("eat background touch");
  return true;
}

void startTransition() { transitionInProgress = true; }

void finishTransition() {
  transitionInProgress = false;
  platform::log("transition in progress", transitionInProgress);
}

void removeText(const Handle<DisplayObject>& o) {
  if (auto p = o.lock()) p->remove();
}

void removeImage(const Handle<DisplayObject>& o) { removeText(o); }

Handle<DisplayObject> getItemFromScene(const std::vector<std::pair<std::string, Handle<DisplayObject>>>& entries,
                                       std::string_view name) {
  Handle<DisplayObject> found;
  // The search does not stop at a match, so of two entries with the same name the later one wins.
  // No match gives an empty handle.
  for (const auto& [entryName, item] : entries)
    if (entryName == name) found = item;
  return found;
}

// The timer's callback holds a bare pointer to this object, so it must not outlive it.
TextPulse::~TextPulse() { platform::loop().cancelTimer(timer_); }

void TextPulse::start(const Handle<platform::Text>& text) {
  count = 0;
  textField = text;
  // A pulse still running is cancelled first; otherwise two timers would both step the count and
  // the size.
  platform::loop().cancelTimer(timer_);
  timer_ = visualEffectTimer = platform::loop().addTimer(0.05, [this] { grow(); }, 20);
}

void TextPulse::grow() {
  // The count goes up even when the text is gone. Ticks 1 to 9 add one to the size and ticks from
  // the tenth on take one off; a fraction is dropped first, so 24.6 becomes 25 on a growing tick.
  ++count;
  auto t = textField.lock();
  if (!t) return;
  double size = std::floor(t->size());
  t->setSize(count < 10 ? size + 1 : size - 1);
}

}  // namespace engine
