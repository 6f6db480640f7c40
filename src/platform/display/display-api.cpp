/*
 * Turns plain arguments into objects on the one shared Display and keeps no state of its own. A
 * constructor first resolves the group, then makes the object and inserts it, here through make or
 * in the display for pictures. Where a layer can be asked for, placed sets it last. When the group
 * is gone nothing is made, and the empty handle passes through the remaining steps. Layers and
 * view size are forwarded to Display, tweens to Tweens.
 */
#include "platform/display/display-api.h"

#include "platform/system/files.h"

namespace platform::display {

namespace {
Display& d() { return Display::instance(); }

// The group to insert into: the stage when none was given, nullptr when it is gone.
Group* parentOf(const Handle<Group>& g) {
  if (g.empty()) return &d().stage();
  // The lock ends with this return, so the pointer is only borrowed: use it at once and do not
  // keep it.
  return g.lock().get();
}

template <class T>
Handle<T> placed(Handle<T> h, const Place& place) {
  // Without a layer the object keeps the one it was made with.
  if (auto o = h.lock(); o && place.layer) o->setLayer(place.layer);
  return h;
}

template <class T>
Handle<T> make(const Handle<Group>& parent) {
  Group* p = parentOf(parent);
  if (!p) return {};
  auto o = std::make_shared<T>();
  Handle<T> h(o);
  p->insert(h);
  return h;
}
}  // namespace

Handle<Group> stage() { return d().stageHandle(); }

Handle<Group> newGroup(const Handle<Group>& parent) { return make<Group>(parent); }

Handle<Image> newImage(const std::string& assetPath, const Place& place) {
  Group* p = parentOf(place.group);
  if (!p) return {};
  return placed(d().newAssetImage(assetPath, std::nullopt, p), place);
}

Handle<Image> newImageRect(const std::string& assetPath, double width, double height, const Place& place) {
  Group* p = parentOf(place.group);
  if (!p) return {};
  return placed(d().newAssetImage(assetPath, TextSize{width, height}, p), place);
}

Handle<Image> newImageFromFile(std::string_view folder, std::string_view name, const Place& place,
                               std::optional<TextSize> size) {
  Group* p = parentOf(place.group);
  auto path = files::pathOf(folder, name);
  // A dead group or a name that gives no path ends here, before a picture is decoded.
  if (!p || !path) return {};
  return placed(d().newFileImage(*path, size, p), place);
}

Handle<Image> newImageFromBytes(std::string_view bytes, const Place& place, std::optional<TextSize> size) {
  Group* p = parentOf(place.group);
  if (!p) return {};
  return placed(d().newBytesImage(bytes, size, p), place);
}

Handle<Rect> newRect(double left, double top, double width, double height, const Place& place) {
  auto h = make<Rect>(place.group);
  if (auto r = h.lock()) {
    r->setSize(width, height);
    // For example, left 10 and width 100 put x at 60.
    r->setPosition(left + width / 2, top + height / 2);
  }
  return placed(h, place);
}

Handle<Text> newText(const TextOptions& o) {
  auto h = make<Text>(o.group);
  if (auto t = h.lock()) {
    t->setText(o.text);
    t->setFont(o.font);
    t->setSize(o.size);
    t->setAlign(o.align);
    t->setBox(o.width, o.height);
    t->setColor(o.color);
    t->setShader(o.shader);
    for (auto& [name, style] : o.styles) t->setStyle(name, style);
    // Comes after the setters because the content size is read back from the text as set up above;
    // left 10 and a content width of 80 give x 50.
    t->setPosition(o.left + t->contentWidth() / 2, o.top + t->contentHeight() / 2);
  }
  // The group slot stays empty because make has already inserted the text.
  return placed(h, {{}, o.layer});
}

std::shared_ptr<ClipRect> newClipRect(double x0, double y0, double x1, double y1) {
  return std::make_shared<ClipRect>(x0, y0, x1, y1);
}

LayerRef mainLayer() { return d().mainLayer(); }
LayerRef layer(std::string_view name) { return d().layer(name); }
LayerRef createLayer(const std::string& name, std::shared_ptr<Viewport> viewport, const LayerPlace& place) {
  return d().createLayer(name, std::move(viewport), place);
}
double viewWidth() { return d().viewWidth(); }
double viewHeight() { return d().viewHeight(); }

TweenId tweenTo(const Handle<DisplayObject>& target, const TweenTargets& targets, TweenOptions options) {
  return Tweens::instance().to(target, targets, std::move(options));
}

TweenId tweenBy(const Handle<DisplayObject>& target, const TweenTargets& deltas, TweenOptions options) {
  // options is this function's own copy, so the caller's stays as it was.
  options.delta = true;
  return Tweens::instance().to(target, deltas, std::move(options));
}

void cancelTween(TweenId id) { Tweens::instance().cancel(id); }

}  // namespace platform::display
