/*
 * Holds the object tree, the layer stack, the picture caches and the state of the touch under way
 * for the program's one display. New pictures enter the tree through finishImage. A touch relies
 * on Began, which picks the focus object and lists the interceptors around it; the later phases
 * work from that saved state. Painting walks the tree from the back, hit testing from the front.
 * Handlers may call back into the display, so they are copied before a call and moved out of the
 * lists before they are destroyed.
 */
#include "platform/display/display.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/core/reset.h"
#include "platform/display/tween.h"

namespace platform {

namespace {
constexpr double kDefaultViewWidth = 960, kDefaultViewHeight = 640;

// A bundled asset path stays inside the asset root: no absolute path, no "..".
bool isSafeAssetPath(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  // Runs once more for the empty segment after a final slash; start then passes size and the loop
  // ends.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Whole segments are compared: "ui/../x.png" is refused at its second segment, while
    // "a..b.png" is one segment and passes.
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}
}  // namespace

Display& Display::instance() {
  static Display* d = [] {
    auto* display = new Display();  // never destroyed: handles may outlive statics
    // The hook and the reset entry hold a plain pointer, which stays good because the display is
    // never deleted and makeFresh replaces its contents in place. They are registered here and not
    // in the constructor, since makeFresh constructs another Display.
    Loop::instance().addCancelHook([display](OwnerId owner) { display->cancelOwner(owner); });
    addReset("display", [display] { display->makeFresh(); });
    return display;
  }();
  return *d;
}

Display::Display()
    : stage_(std::make_shared<Group>()),
      screen_(std::make_shared<Viewport>(Viewport{kDefaultViewWidth, kDefaultViewHeight, kDefaultViewWidth,
                                                  kDefaultViewHeight})),
      measurer_(std::make_shared<EstimateTextMeasurer>()) {
  // The main layer must stay first and present: mainLayer() reads front(), and reset() steps past
  // begin(). It shares screen_, so it follows setScreen.
  layers_.push_back(std::make_shared<Layer>(std::string(kMainLayerName), screen_));
}

void Display::cancelOwner(OwnerId owner) {
  // The cancelled handlers are destroyed after both lists are consistent again.
  std::vector<Listener> listeners;
  std::vector<Interceptor> interceptors;
  moveOutIf(touchListeners_, listeners, [owner](auto& l) { return l.owner == owner; });
  moveOutIf(interceptors_, interceptors, [owner](auto& l) { return l.owner == owner; });
}

void Display::reset() {
  // What goes is destroyed only once the display is a fresh one: a handler's captures may
  // call back into the display as they die.
  auto oldStage = std::exchange(stage_, std::make_shared<Group>());
  markDisplayChanged();
  auto listeners = std::exchange(touchListeners_, {});
  auto interceptors = std::exchange(interceptors_, {});
  std::vector<std::shared_ptr<Layer>> oldLayers(layers_.begin() + 1, layers_.end());
  // The main layer object stays and is overwritten in place, so references to it remain valid.
  layers_.resize(1);
  *layers_.front() = Layer(std::string(kMainLayerName), screen_);
  touchInterceptors_.clear();
  interceptedBy_ = 0;
  focus_ = {};
  loggedMissing_.clear();
  assetPixels_.clear();
  releasedSizes_.clear();
  outlineText_ = false;
  Tweens::instance().cancelAll();
  oldStage->removeChildren();
}

void Display::makeFresh() {
  reset();  // the old objects go dead while this display is still consistent
  // A text measured by the old measurer must not pass for measured by the new one.
  auto generation = measurerGeneration_;
  Display old = std::exchange(*this, Display());
  // The new display would start again at 1; after generation 3 it gets 4 instead.
  measurerGeneration_ = generation + 1;
}

// The viewport is overwritten in place, so each layer that shares it changes along. The arguments
// come units first, while Viewport takes pixels first.
void Display::setScreen(double unitWidth, double unitHeight, double pixelWidth, double pixelHeight) {
  *screen_ = Viewport{pixelWidth, pixelHeight, unitWidth, unitHeight};
  markDisplayChanged();
}

// ---- Layers

LayerRef Display::layer(std::string_view name) const {
  for (auto& l : layers_)
    if (l->name() == name) return l;
  return nullptr;
}

LayerRef Display::createLayer(const std::string& name, std::shared_ptr<Viewport> viewport, const LayerPlace& place) {
  // The viewport and place passed in are then ignored, which keeps layer names unique.
  if (auto existing = layer(name)) return existing;
  auto l = std::make_shared<Layer>(name, viewport ? std::move(viewport) : screen_);
  auto at = layers_.end();
  // In a stack of main, hud, popup, After hud inserts at index 2 and Before hud at 1. Before main
  // is treated as After main; an unknown name leaves the insert position at the end, which is the
  // top.
  if (place.where != LayerPlace::Top) {
    auto rel = std::find_if(layers_.begin(), layers_.end(), [&](auto& x) { return x->name() == place.relativeTo; });
    // Nothing goes below the main layer.
    if (rel != layers_.end()) at = place.where == LayerPlace::After || rel == layers_.begin() ? rel + 1 : rel;
  }
  layers_.insert(at, l);
  markDisplayChanged();
  return l;
}

// ---- Pictures

void Display::setAssetRoots(std::vector<std::string> roots) {
  // The list is never empty, which assetRoot() relies on when it reads front().
  assetRoots_ = roots.empty() ? std::vector<std::string>{"."} : std::move(roots);
}

std::optional<std::string> Display::assetFile(const std::string& path) const {
  if (!isSafeAssetPath(path)) return std::nullopt;
  for (auto& root : assetRoots_) {
    std::string full = root + "/" + path;
    std::error_code ec;
    if (std::filesystem::is_regular_file(full, ec)) return full;
  }
  return std::nullopt;
}

Handle<Image> Display::finishImage(std::shared_ptr<Image> img, Group* parent) {
  Handle<Image> h(img);
  (parent ? *parent : *stage_).insert(h);
  return h;
}

namespace {
void takeDecoded(Image& img, DecodedImage&& d, std::optional<TextSize> size, int& pw, int& ph,
                 std::shared_ptr<const DecodedImage>& pixels) {
  pw = d.width;
  ph = d.height;
  if (!d.rgba.empty()) pixels = std::make_shared<const DecodedImage>(std::move(d));
  img.setSize(size ? size->width : pw, size ? size->height : ph);
}
}  // namespace

// Tries the cheapest source first: pixels another image still holds, the size the decoder reads
// from the file, the size noted by releasePixels, a full decode, and last a placeholder. Only the
// full decode produces new pixels.
Handle<Image> Display::newAssetImage(const std::string& path, std::optional<TextSize> size, Group* parent) {
  auto img = std::make_shared<Image>();
  img->source_ = ImageSource::Asset;
  img->path_ = path;
  std::optional<DecodedImage> d;
  auto file = assetFile(path);
  std::shared_ptr<const DecodedImage> shared;
  if (decoder_ && file)
    if (auto it = assetPixels_.find(*file); it != assetPixels_.end()) shared = it->second.lock();
  std::optional<std::pair<int, int>> undecoded;
  if (decoder_ && file && !shared && !(undecoded = decoder_->sizeOfFile(*file)))
    if (auto it = releasedSizes_.find(*file); it != releasedSizes_.end()) undecoded = it->second;
  if (shared) {
    img->pixelW_ = shared->width;
    img->pixelH_ = shared->height;
    img->pixels_ = std::move(shared);
    img->setSize(size ? size->width : img->pixelW_, size ? size->height : img->pixelH_);
  } else if (undecoded) {
    std::tie(img->pixelW_, img->pixelH_) = *undecoded;
    img->setSize(size ? size->width : img->pixelW_, size ? size->height : img->pixelH_);
  } else if (decoder_ && file && (d = decoder_->decodeFile(*file))) {
    takeDecoded(*img, std::move(*d), size, img->pixelW_, img->pixelH_, img->pixels_);
    if (img->pixels_) {
      // Entries are weak, so dead ones are swept here to stop the map from growing with every file
      // ever decoded.
      std::erase_if(assetPixels_, [](const auto& entry) { return entry.second.expired(); });
      assetPixels_[*file] = img->pixels_;
    }
  } else {
    img->placeholder_ = true;
    img->setSize(size ? size->width : kPlaceholderSize, size ? size->height : kPlaceholderSize);
    // Without a decoder every asset is a placeholder, so only unsafe paths are logged then. insert
    // reports true once per path, which limits each to one log line until reset() clears the set.
    if ((decoder_ || !isSafeAssetPath(path)) && loggedMissing_.insert(path).second) log("missing image", path);
  }
  return finishImage(std::move(img), parent);
}

void Display::releasePixels(const Image& img) {
  if (img.source_ != ImageSource::Asset || !img.pixels_ || img.mask_) return;
  // Noted before the pixels go, since the size is read from them. Other images that share the
  // pixels keep them.
  if (auto file = assetFile(img.path_)) releasedSizes_[*file] = {img.pixels_->width, img.pixels_->height};
  img.pixels_.reset();
}

std::shared_ptr<const DecodedImage> Display::assetPixels(const Image& img) const {
  if (img.source_ != ImageSource::Asset || img.placeholder_ || !decoder_) return nullptr;
  auto file = assetFile(img.path_);
  if (!file) return nullptr;
  auto d = decoder_->decodeFile(*file);
  if (!d || d->rgba.empty()) return nullptr;
  return std::make_shared<const DecodedImage>(std::move(*d));
}

Handle<Image> Display::newFileImage(const std::string& fullPath, std::optional<TextSize> size, Group* parent) {
  std::optional<DecodedImage> d;
  if (decoder_) d = decoder_->decodeFile(fullPath);
  if (!d) {
    log("cannot make a picture of", fullPath);
    return {};
  }
  auto img = std::make_shared<Image>();
  img->source_ = ImageSource::Document;
  img->path_ = fullPath;
  takeDecoded(*img, std::move(*d), size, img->pixelW_, img->pixelH_, img->pixels_);
  return finishImage(std::move(img), parent);
}

Handle<Image> Display::newBytesImage(std::string_view bytes, std::optional<TextSize> size, Group* parent) {
  std::optional<DecodedImage> d;
  if (decoder_) d = decoder_->decodeBytes(bytes);
  if (!d) {
    log("cannot make a picture of", bytes.size(), "bytes");
    return {};
  }
  auto img = std::make_shared<Image>();
  // There is no path to decode again from; releasePixels leaves such a picture alone because its
  // source is not Asset.
  img->source_ = ImageSource::Bytes;
  takeDecoded(*img, std::move(*d), size, img->pixelW_, img->pixelH_, img->pixels_);
  return finishImage(std::move(img), parent);
}

// ---- Geometry

std::optional<RectF> Display::clipInLayer(const DisplayObject& o) const {
  std::optional<RectF> clip;
  for (const DisplayObject* p = &o; p; p = p->parent().lock().get()) {
    if (!p->clip()) continue;
    // Clip rectangles are already in layer units, so no group transform is applied. The x ranges 0
    // to 100 and 50 to 200 leave 50 to 100.
    RectF r = p->clip()->rect();
    clip = clip ? clip->intersect(r) : r;
  }
  return clip;
}

bool Display::containsPoint(const DisplayObject& o, double x, double y) const {
  if (o.kind() == ObjectKind::Group) {
    for (auto& c : static_cast<const Group&>(o).children())
      if (c->visible() && containsPoint(*c, x, y)) return true;
    return false;
  }
  // The point goes to window pixels first, the one space all layers share; from there it is taken
  // back into layer units for the clip and into the object's own units for its bounds.
  PointF px = screen_->toPixels().apply(x, y);
  Affine layerToPixels = o.layer()->toPixels();
  if (!layerToPixels.invertible()) return false;
  if (auto clip = clipInLayer(o)) {
    PointF q = layerToPixels.inverse().apply(px.x, px.y);
    if (!clip->contains(q.x, q.y)) return false;
  }
  Affine m = layerToPixels * o.worldTransform();
  if (!m.invertible()) return false;
  PointF local = m.inverse().apply(px.x, px.y);
  return o.localBounds().contains(local.x, local.y);
}

std::optional<RectF> Display::screenBounds(const DisplayObject& o) const {
  if (o.removed()) return std::nullopt;
  Affine m = pixelsToView() * o.layer()->toPixels() * o.worldTransform();
  return m.bounds(o.localBounds());
}

// ---- Touch

namespace {
// Walks from the front: children in reverse paint order, each group's children before
// the group itself. `covered` says whether some visible object lies under the point.
std::shared_ptr<DisplayObject> hitWalk(const Display& d, const std::shared_ptr<DisplayObject>& o, double x, double y,
                                       bool& covered) {
  covered = false;
  if (!o->visible()) return nullptr;
  if (o->kind() == ObjectKind::Group) {
    auto& kids = static_cast<Group&>(*o).children();
    // A child without a handler does not block those behind it: with a plain label over a button,
    // the label sets covered and the walk goes on to the button. The group itself can get the
    // touch only if nothing inside it was hit.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      bool c = false;
      if (auto hit = hitWalk(d, *it, x, y, c)) return hit;
      covered = covered || c;
    }
  } else {
    covered = d.containsPoint(*o, x, y);
  }
  return covered && o->hasTouchHandler() ? o : nullptr;
}
}  // namespace

Handle<DisplayObject> Display::hitTest(double x, double y) const {
  bool covered = false;
  return Handle<DisplayObject>(hitWalk(*this, stage_, x, y, covered));
}

ListenerId Display::addTouchListener(TouchHandler fn, OwnerId owner) {
  // Listeners and interceptors share one counter that starts at 1, leaving 0 to mean no
  // interceptor in interceptedBy_.
  ListenerId id = nextListener_++;
  touchListeners_.push_back({id, owner, std::move(fn)});
  return id;
}

void Display::removeTouchListener(ListenerId id) {
  std::vector<Listener> gone;
  moveOutIf(touchListeners_, gone, [id](auto& l) { return l.id == id; });
}

ListenerId Display::addTouchInterceptor(const Handle<Group>& group, TouchHandler fn, OwnerId owner) {
  ListenerId id = nextListener_++;
  interceptors_.push_back({id, owner, group.weak(), std::move(fn)});
  return id;
}

void Display::removeTouchInterceptor(ListenerId id) {
  std::vector<Interceptor> gone;
  moveOutIf(interceptors_, gone, [id](auto& l) { return l.id == id; });
}

bool Display::interceptorCall(ListenerId id, const TouchEvent& ev) {
  // Looked up by id at each call, because it may have been removed since the touch began; it then
  // counts as not taking the touch.
  auto it = std::find_if(interceptors_.begin(), interceptors_.end(), [id](auto& l) { return l.id == id; });
  if (it == interceptors_.end()) return false;
  TouchHandler fn = it->fn;  // a copy: the interceptor may remove itself
  return fn(ev);
}

void Display::touch(TouchPhase phase, double x, double y) {
  if (phase == TouchPhase::Began) {
    xStart_ = x, yStart_ = y;
    focus_ = hitTest(x, y);
    interceptedBy_ = 0;
    touchInterceptors_.clear();
    if (auto target = focus_.lock()) {
      std::vector<const DisplayObject*> chain;  // the target's groups, innermost first
      for (auto g = target->parent().lock(); g; g = g->parent().lock()) chain.push_back(g.get());
      // The chain is stored innermost first and read backwards: for a row in a list on the stage,
      // the stage is asked first, then the list, then the row. Interceptors of one group keep the
      // order they were added in.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& ic : interceptors_)
          if (auto g = ic.group.lock(); g && g.get() == *it && !g->removed()) touchInterceptors_.push_back(ic.id);
    }
  }
  bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
  TouchEvent ev{phase, x, y, xStart_, yStart_, focus_};
  bool swallowed = false;
  if (interceptedBy_) {
    ListenerId by = interceptedBy_;
    // Cleared before the call, so an interceptor that calls back finds the touch already over.
    if (ending) interceptedBy_ = 0, touchInterceptors_.clear();
    interceptorCall(by, ev);
    return;
  }
  // A copy, since an interceptor may reset the display, which clears the list.
  auto chain = touchInterceptors_;
  for (ListenerId id : chain) {
    if (!interceptorCall(id, ev)) continue;
    interceptedBy_ = ending ? 0 : id;
    touchInterceptors_.clear();
    // On Began the object has heard nothing yet, so there is nothing to cancel.
    if (auto target = focus_.lock(); target && phase != TouchPhase::Began) {
      TouchHandler h = target->touchHandler(TouchPhase::Cancelled);
      if (h) h(TouchEvent{TouchPhase::Cancelled, x, y, xStart_, yStart_, focus_});
    }
    focus_ = {};
    return;
  }
  if (auto target = focus_.lock()) {
    TouchHandler h = target->touchHandler(phase);  // a copy: the handler may remove its object
    if (h) swallowed = h(ev);
  }
  if (ending) focus_ = {}, touchInterceptors_.clear();
  if (swallowed) return;
  auto listeners = touchListeners_;
  for (auto& l : listeners) {
    // The loop runs over a copy, so a listener removed by an earlier one must be skipped, and one
    // added meanwhile waits for the next event.
    bool still = std::any_of(touchListeners_.begin(), touchListeners_.end(), [&](auto& x) { return x.id == l.id; });
    if (still && l.fn(ev)) return;
  }
}

// ---- Painting

namespace {
struct Walk {
  const Display& d;
  std::unordered_map<const Layer*, std::size_t> layerIndex;
  std::vector<std::pair<std::size_t, PaintItem>> items;

  void visit(const std::shared_ptr<DisplayObject>& o, const Affine& parentWorld, double parentAlpha,
             std::optional<RectF> clip) {
    if (!o->visible() || o->removed()) return;
    Affine world = parentWorld * o->localTransform();
    double alpha = parentAlpha * o->alpha();
    // clip is passed by value, so narrowing it here affects this subtree and not its siblings.
    if (o->clip()) clip = clip ? clip->intersect(o->clip()->rect()) : o->clip()->rect();
    if (o->kind() == ObjectKind::Group) {
      for (auto& c : static_cast<Group&>(*o).children()) visit(c, world, alpha, clip);
      return;
    }
    LayerRef layer = o->layer();
    auto it = layerIndex.find(layer.get());
    if (it == layerIndex.end()) {  // a layer from before a reset: the main one
      layer = d.mainLayer();
      it = layerIndex.find(layer.get());
    }
    Affine layerToPixels = layer->toPixels();
    PaintItem item{o, layer.get(), layerToPixels * world, alpha, std::nullopt};
    // Converted per item, since children of one clipped group may sit on layers with different
    // transforms.
    if (clip) item.clip = layerToPixels.bounds(*clip);
    items.emplace_back(it->second, std::move(item));
  }
};
}  // namespace

std::vector<PaintItem> Display::paintList() const {
  Walk w{*this, {}, {}};
  for (std::size_t i = 0; i < layers_.size(); ++i) w.layerIndex[layers_[i].get()] = i;
  w.visit(stage_, Affine(), 1.0, std::nullopt);
  // Must be stable to keep tree order inside a layer: A on main, B on hud, C on main come out as
  // A, C, B.
  std::stable_sort(w.items.begin(), w.items.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<PaintItem> out;
  out.reserve(w.items.size());
  for (auto& [i, item] : w.items) out.push_back(std::move(item));
  return out;
}

}  // namespace platform
