/*
 * Maintains the display tree. Groups own their children, children point back weakly, and
 * transforms, alpha and visibility are found by walking up the parents. Siblings stay sorted by
 * level and then by sequence number, so code that alters either must sort again. A visible effect
 * on the stage is reported to the loop, and since onStage reads the current parents and flags, it
 * has to be asked before an object leaves and after it arrives. Removal flags a whole subtree,
 * detaches it and only then lets go of the widgets it kept alive.
 */
#include "platform/display/object.h"

#include <algorithm>
#include <iterator>

#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"

namespace platform {

namespace {
// Shared by all groups, so a child inserted or raised last gets the highest number among its
// siblings.
std::uint64_t gNextSeq = 1;
}  // namespace

void markDisplayChanged() { loop().markDisplayChanged(); }

std::uint64_t newStamp() {
  static std::uint64_t last = 0;
  return ++last;
}

// Climbs until an object has no parent and checks that this root is the stage; a hidden or removed
// object on the way ends the climb with false. p keeps the parent alive while o points at it.
bool DisplayObject::onStage() const {
  const DisplayObject* o = this;
  for (std::shared_ptr<Group> p; !o->removed_ && o->visible_; o = p.get())
    if (!(p = o->parent_.lock())) return o == &Display::instance().stage();
  return false;
}

void DisplayObject::changed() const {
  // The stamp advances off the stage too, while the loop hears only of changes that can show.
  stamp_ = newStamp();
  if (onStage()) markDisplayChanged();
}

void DisplayObject::setAnchor(double ax, double ay) {
  write(anchorX_, ax, "setAnchor");
  write(anchorY_, ay, "setAnchor");
}

void DisplayObject::setAlpha(double a) { write(alpha_, std::clamp(a, 0.0, 1.0), "setAlpha"); }

void DisplayObject::setVisible(bool v) {
  noteWrite("setVisible");
  if (visible_ == v) return;
  // Hidden, it no longer counts as on the stage: ask before and after.
  const bool shown = onStage();
  visible_ = v;
  if (shown || onStage()) markDisplayChanged();
}

void DisplayObject::setLayer(const LayerRef& layer) {
  noteWrite("setLayer");
  // Compares owners without locking either reference: when neither orders before the other, they
  // share one owner and the layer is unchanged.
  if (!layer_.owner_before(layer.weak()) && !layer.weak().owner_before(layer_)) return;
  layer_ = layer.weak();
  changed();
}

RectF DisplayObject::localBounds() const {
  double w = contentWidth(), h = contentHeight();
  // The anchor is a fraction of the size: 0.5 on a width of 100 puts the left edge at -50.
  return {-anchorX_ * w, -anchorY_ * h, w, h};
}

void DisplayObject::setLevel(int level) {
  noteWrite("setLevel");
  if (level_ == level) return;
  level_ = level;
  if (auto p = parent_.lock()) p->sortChildren();
  changed();
}

void DisplayObject::toFront() {
  auto p = parent_.lock();
  if (!p) return;
  // Raises the level to the highest among the siblings and never lowers it; the fresh sequence
  // number then wins the tie. Beside a sibling at level 3, an object at 0 moves to 3.
  level_ = std::max(level_, p->highestLevel());
  seq_ = gNextSeq++;
  p->sortChildren();
  changed();
}

Handle<Group> DisplayObject::parent() const { return Handle<Group>(parent_.lock()); }

void DisplayObject::logDeadWrite(const char* what) const {
  log("display: a write through a dead handle changes nothing", what);
}

LayerRef DisplayObject::layer() const {
  // An object whose layer was never set, or no longer exists, falls back to the main layer.
  if (auto l = layer_.lock()) return l;
  return Display::instance().mainLayer();
}

void DisplayObject::markRemoved() {
  std::vector<std::shared_ptr<void>> gone;  // destroyed once every flag is set
  markRemovedInto(gone);
}

void DisplayObject::markRemovedInto(std::vector<std::shared_ptr<void>>& gone) {
  removed_ = true;
  clearTouchHandlers();
  // Moved out rather than destroyed here, so that no widget's destructor runs during the walk over
  // the children.
  std::move(kept_.begin(), kept_.end(), std::back_inserter(gone));
  kept_.clear();
  if (kind_ == ObjectKind::Group)
    for (auto& c : static_cast<Group*>(this)->children_) c->markRemovedInto(gone);
}

void DisplayObject::remove() {
  if (removed_ || this == &Display::instance().stage()) return;
  // Locals are destroyed in reverse order, so gone is emptied while self still holds this object.
  auto self = shared_from_this();  // lives to the end of this call
  // The widgets kept alive go last, once the tree is consistent: their destructors may
  // remove or make other objects.
  std::vector<std::shared_ptr<void>> gone;
  // Must come before the flags are set, because a removed object no longer counts as on the stage.
  if (onStage()) markDisplayChanged();
  markRemovedInto(gone);
  if (auto p = parent_.lock()) p->detach(this);
  parent_.reset();
}

void DisplayObject::keepAlive(std::shared_ptr<void> owner) {
  // Nothing is stored after removal, since the pass that empties this list has already run.
  if (!removed_ && owner) kept_.push_back(std::move(owner));
}

void DisplayObject::setTouchHandler(TouchPhase phase, TouchHandler fn) {
  if (removed_) return;
  touch_[static_cast<int>(phase)] = std::move(fn);
}

void DisplayObject::setTouchHandler(TouchHandler fn) {
  if (removed_) return;
  for (auto& h : touch_) h = fn;
}

void DisplayObject::clearTouchHandlers() {
  for (auto& h : touch_) h = nullptr;
}

bool DisplayObject::hasTouchHandler() const {
  return std::any_of(touch_.begin(), touch_.end(), [](auto& h) { return static_cast<bool>(h); });
}

Affine DisplayObject::localTransform() const {
  // Applied from right to left: scale, rotate, then move. With scale 2, rotation 90 and position
  // (10, 0), the point (1, 0) goes to (2, 0), (0, 2) and finally (10, 2).
  return Affine::translate(x_, y_) * Affine::rotateDegrees(rotation_) * Affine::scale(xScale_, yScale_);
}

Affine DisplayObject::worldTransform() const {
  Affine m = localTransform();
  // Each parent is multiplied in on the left, so the outermost transform is applied last.
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) m = p->localTransform() * m;
  return m;
}

// Looks at the visible flags without asking where the chain ends, so an object outside the stage
// can pass here and still fail onStage.
bool DisplayObject::effectivelyVisible() const {
  if (!visible_ || removed_) return false;
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (!p->visible_) return false;
  return true;
}

double DisplayObject::effectiveAlpha() const {
  double a = alpha_;
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) a *= p->alpha_;
  return a;
}

// ---- Group

void Group::insert(const Handle<DisplayObject>& child) {
  noteWrite("insert");
  auto c = child.lock();
  if (!c || removed_) return;
  // A group placed inside its own descendant would form a loop, and the walks up the parents would
  // never end.
  for (const DisplayObject* a = this; a; a = a->parent_.lock().get())
    if (a == c.get()) return;  // into itself or its own child
  if (c->onStage()) markDisplayChanged();  // it leaves where it showed
  if (auto old = c->parent_.lock()) old->detach(c.get());
  c->parent_ = std::static_pointer_cast<Group>(shared_from_this());
  // Inserting a child again into the same group therefore moves it behind its siblings of equal
  // level in the order.
  c->seq_ = gNextSeq++;
  children_.push_back(c);
  sortChildren();
  // Comes last so that onStage is judged through the new parent.
  c->changed();
}

void Group::sortChildren() {
  std::stable_sort(children_.begin(), children_.end(), [](const auto& a, const auto& b) {
    return a->level_ != b->level_ ? a->level_ < b->level_ : a->seq_ < b->seq_;
  });
}

// Leaves the child's parent_ as it was; insert and remove each set or reset it themselves.
void Group::detach(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](auto& c) { return c.get() == child; });
  if (it != children_.end()) children_.erase(it);
}

Handle<DisplayObject> Group::child(std::size_t i) const {
  return i < children_.size() ? Handle<DisplayObject>(children_[i]) : Handle<DisplayObject>();
}

int Group::highestLevel() const {
  int best = 0;
  // Lets negative levels count: -5 and -2 give -2 rather than 0, and only a group without children
  // gives 0.
  bool any = false;
  for (auto& c : children_) {
    best = any ? std::max(best, c->level_) : c->level_;
    any = true;
  }
  return best;
}

void Group::removeChildren() {
  // Each remove erases from children_ through detach, so the loop runs over a copy.
  auto copy = children_;
  for (auto& c : copy) c->remove();
}

RectF Group::localBounds() const {
  bool any = false;
  double l = 0, t = 0, r = 0, b = 0;
  for (auto& c : children_) {
    if (!c->visible()) continue;
    RectF box = c->localTransform().bounds(c->localBounds());
    // Starting from the first box keeps the origin out of the result: one child spanning 50 to 80
    // gives x = 50 and w = 30. With no visible child the box is all zeros.
    if (!any) l = box.x, t = box.y, r = box.right(), b = box.bottom();
    l = std::min(l, box.x), t = std::min(t, box.y), r = std::max(r, box.right()), b = std::max(b, box.bottom());
    any = true;
  }
  return {l, t, r - l, b - t};
}

// ---- Text

std::vector<TextSpan> Text::spans() const {
  std::vector<TextSpan> out;
  std::string style, cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back({cur, style});
    cur.clear();
  };
  for (std::size_t i = 0; i < text_.size();) {
    if (text_[i] == '<') {
      auto close = text_.find('>', i);
      if (close != std::string::npos) {
        std::string tag = text_.substr(i + 1, close - i - 1);
        // Styles do not nest: a tag opens only outside a style and only when its name is known.
        // Other brackets stay in the text as written, and a style left open runs to the end.
        if (style.empty() && styles_.count(tag)) {
          flush();
          style = tag;
          i = close + 1;
          continue;
        }
        if (!style.empty() && tag == "/") {
          flush();
          style.clear();
          i = close + 1;
          continue;
        }
      }
    }
    cur += text_[i++];
  }
  flush();
  return out;
}

std::string Text::plainText() const {
  std::string s;
  for (auto& sp : spans()) s += sp.text;
  return s;
}

TextSize Text::measured() const {
  TextMeasurer& m = Display::instance().textMeasurer();
  std::uint64_t gen = Display::instance().measurerGeneration();
  std::string plain = plainText();
  auto& c = measured_;
  // The cache holds for one measurer generation as well as one text, font, size and wrap width, so
  // a new generation measures again. The box height is no part of the key because it does not
  // affect the measuring.
  if (c.by != gen || c.text != plain || c.font != font_ || c.size != size_ || c.wrap != boxW_) {
    c = {gen, plain, font_, size_, boxW_, m.measure(font_, size_, plain, boxW_)};
  }
  return c.result;
}

// A fixed box width is returned without measuring the text.
double Text::contentWidth() const { return boxW_ > 0 ? boxW_ : measured().width; }
double Text::contentHeight() const { return boxH_ > 0 ? boxH_ : measured().height; }

// ---- Viewport and Layer

Affine Viewport::toPixels() const {
  // A view with no unit size gets a factor of 1 instead of a division by zero; 1920 pixels over
  // 960 units give 2.
  double sx = unitWidth > 0 ? pixelWidth / unitWidth : 1;
  double sy = unitHeight > 0 ? pixelHeight / unitHeight : 1;
  return Affine::scale(sx, sy);
}

Affine Layer::transform() const {
  // The pivot is moved to the origin before scaling, so the pivot point lands on the location at
  // any scale.
  return Affine::translate(location_.x, location_.y) * Affine::scale(scale_.x, scale_.y) *
         Affine::translate(-pivot_.x, -pivot_.y);
}

// Without a viewport, one unit is one pixel.
Affine Layer::toPixels() const { return (viewport_ ? viewport_->toPixels() : Affine()) * transform(); }

}  // namespace platform
