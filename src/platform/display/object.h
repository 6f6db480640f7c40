#pragma once
// Display objects: groups, images, filled rectangles and text boxes, plus the layers they
// paint on and the clip rectangles that cut them. A parent owns its children; code holds
// Handle<T>, a weak handle, so that work aimed at a removed object does nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/value.h"
#include "platform/display/geometry.h"
#include "platform/display/media.h"

namespace platform {

class DisplayObject;
class Group;
class Layer;
class ScratchMask;

enum class ObjectKind { Group, Image, Rect, Text };
enum class TouchPhase { Began, Moved, Ended, Cancelled };

// What a frame shows changed: the next frame is drawn (see Loop::markDisplayChanged). For
// what changes drawing outside the objects' own setters (layers, clips, masks, the viewports).
void markDisplayChanged();
// A number never given before: what an object draws is known by its stamp (see
// DisplayObject::stamp).
std::uint64_t newStamp();

struct TouchEvent;
// Returns true when it swallows the touch (it then goes no further).
using TouchHandler = std::function<bool(const TouchEvent&)>;

// A weak handle to a display object. Reading through a handle whose object was removed
// reads a fresh detached object, and changing it changes nothing.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::shared_ptr<T> p) : p_(std::move(p)) {}  // NOLINT: handles are made from owners
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  Handle(const Handle<U>& o) : p_(o.weak()) {}  // NOLINT

  // The object while it is displayed, else nullptr.
  std::shared_ptr<T> lock() const {
    auto p = p_.lock();
    return p && !p->removed() ? p : nullptr;
  }
  bool alive() const { return lock() != nullptr; }
  explicit operator bool() const { return alive(); }

  struct Pin {
    std::shared_ptr<T> p;
    T* operator->() const { return p.get(); }
  };
  Pin operator->() const {
    if (auto p = lock()) return {p};
    auto dead = std::make_shared<T>();
    dead->markRemoved();
    dead->standIn_ = true;
    return {dead};
  }
  template <class U>
  Handle<U> as() const { return Handle<U>(std::dynamic_pointer_cast<U>(p_.lock())); }

  const std::weak_ptr<T>& weak() const { return p_; }
  // Never pointed at anything (unlike a handle whose object went away).
  bool empty() const { return !p_.owner_before(std::weak_ptr<T>{}) && !std::weak_ptr<T>{}.owner_before(p_); }
  bool sameAs(const DisplayObject* o) const { auto p = p_.lock(); return p && p.get() == o; }
  template <class U>
  bool operator==(const Handle<U>& o) const {
    return !p_.owner_before(o.weak()) && !o.weak().owner_before(p_) && !p_.expired();
  }

 private:
  std::weak_ptr<T> p_;
};

// A layer as the code that draws on it holds it. The display owns its layers, so a layer
// that a reset dropped is gone for its holders too: a gone layer tests false, reads a
// fresh detached layer, and changing it changes nothing.
class LayerRef {
 public:
  LayerRef() = default;
  LayerRef(std::nullptr_t) {}                                   // NOLINT
  LayerRef(const std::shared_ptr<Layer>& layer) : p_(layer) {}  // NOLINT: made from the owner

  std::shared_ptr<Layer> lock() const { return p_.lock(); }
  // The layer while the display has it, else nullptr.
  Layer* get() const { return p_.lock().get(); }
  explicit operator bool() const { return !p_.expired(); }
  struct Pin {
    std::shared_ptr<Layer> p;
    Layer* operator->() const { return p.get(); }
  };
  Pin operator->() const;
  bool operator==(const LayerRef& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return !*this; }
  const std::weak_ptr<Layer>& weak() const { return p_; }

 private:
  std::weak_ptr<Layer> p_;
};

// A rectangle that cuts what is drawn of an object and its children. The corners are in
// the object's layer units; the location moves the rectangle (and can be tweened).
class ClipRect {
 public:
  ClipRect() = default;
  ClipRect(double x0, double y0, double x1, double y1) : rect_{x0, y0, x1 - x0, y1 - y0} {}
  const RectF& baseRect() const { return rect_; }
  double x() const { return x_; }
  double y() const { return y_; }
  void setLocation(double x, double y) { setX(x), setY(y); }
  void setX(double x) { x_ != x ? (x_ = x, markDisplayChanged()) : void(); }
  void setY(double y) { y_ != y ? (y_ = y, markDisplayChanged()) : void(); }
  RectF rect() const { return {rect_.x + x_, rect_.y + y_, rect_.w, rect_.h}; }

 private:
  RectF rect_;
  double x_ = 0, y_ = 0;
};

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  explicit DisplayObject(ObjectKind kind = ObjectKind::Group) : kind_(kind) {}
  virtual ~DisplayObject() = default;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  ObjectKind kind() const { return kind_; }
  Handle<DisplayObject> handle() { return Handle<DisplayObject>(shared_from_this()); }

  // Position of the anchor point (the centre by default) in the parent's units.
  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double x) { write(x_, x, "setX"); }
  void setY(double y) { write(y_, y, "setY"); }
  void setPosition(double x, double y) { write(x_, x, "setPosition"), write(y_, y, "setPosition"); }
  void translate(double dx, double dy) { write(x_, x_ + dx, "translate"), write(y_, y_ + dy, "translate"); }
  // 0..1 across the content: 0,0 the top-left corner, 0.5,0.5 the centre.
  double anchorX() const { return anchorX_; }
  double anchorY() const { return anchorY_; }
  void setAnchor(double ax, double ay);

  double xScale() const { return xScale_; }
  double yScale() const { return yScale_; }
  void setXScale(double s) { write(xScale_, s, "setXScale"); }
  void setYScale(double s) { write(yScale_, s, "setYScale"); }
  void setScale(double sx, double sy) { write(xScale_, sx, "setScale"), write(yScale_, sy, "setScale"); }
  double rotation() const { return rotation_; }  // degrees, clockwise on screen
  void setRotation(double deg) { write(rotation_, deg, "setRotation"); }
  void rotate(double deg) { write(rotation_, rotation_ + deg, "rotate"); }
  double alpha() const { return alpha_; }  // 0..1
  void setAlpha(double a);
  bool visible() const { return visible_; }
  void setVisible(bool v);
  // Fill of a rectangle, tint of an image, colour of a text (0..255).
  const Color& color() const { return color_; }
  void setColor(const Color& c) { write(color_, c, "setColor"); }
  void setColor(double r, double g, double b, double a = 255) { write(color_, Color{r, g, b, a}, "setColor"); }

  // Unscaled size of the content, and the drawn size (scaled).
  virtual double contentWidth() const { return w_; }
  virtual double contentHeight() const { return h_; }
  double width() const { return contentWidth() * std::abs(xScale_); }
  double height() const { return contentHeight() * std::abs(yScale_); }
  // The content's rectangle in the object's own units (the anchor at 0,0).
  virtual RectF localBounds() const;

  // Draw levels order siblings (lower first); equal levels keep insertion order.
  int level() const { return level_; }
  void setLevel(int level);
  // Draws above every sibling: level raised to the highest among them, and last at it.
  void toFront();

  Handle<Group> parent() const;
  // The layer it paints on; the main layer when it has none.
  LayerRef layer() const;
  void setLayer(const LayerRef& layer);
  const std::shared_ptr<ClipRect>& clip() const { return clip_; }
  void setClip(std::shared_ptr<ClipRect> clip) { write(clip_, std::move(clip), "setClip"); }

  // Takes it and its children off the display; their handles go dead, their tweens stop
  // and their touch handlers are dropped. A second call does nothing.
  void remove();
  bool removed() const { return removed_; }
  bool displayed() const { return !removed_; }
  // Marks it and its children removed, without taking it off its parent.
  void markRemoved();

  // Keeps `owner` (the widget made around this object) alive exactly as long as the object
  // is displayed: it goes when the object is removed or destroyed. A removed object keeps
  // nothing.
  void keepAlive(std::shared_ptr<void> owner);

  // Free fields for the code that made it.
  Value& fields() { return fields_; }
  const Value& fields() const { return fields_; }

  void setTouchHandler(TouchPhase phase, TouchHandler fn);
  // One handler for every phase.
  void setTouchHandler(TouchHandler fn);
  void clearTouchHandlers();
  bool hasTouchHandler() const;
  const TouchHandler& touchHandler(TouchPhase phase) const { return touch_[static_cast<int>(phase)]; }

  // Own transform (anchor point at x,y; rotation, then scale about it).
  Affine localTransform() const;
  // Own units to layer units, through every parent.
  Affine worldTransform() const;
  // Visible itself and every parent; alpha times every parent's alpha.
  bool effectivelyVisible() const;
  double effectiveAlpha() const;

  std::uint64_t insertionOrder() const { return seq_; }
  // Changes with every change of what it draws (its own drawn properties, a particle
  // system's particles), never back to a value it or another object had.
  std::uint64_t stamp() const { return stamp_; }

  // Shown, or hidden only by its alpha: displayed, visible with every parent, on the stage.
  bool onStage() const;

 protected:
  void setContentSize(double w, double h) { write(w_, w, "setSize"), write(h_, h, "setSize"); }
  // A drawn property's write: when the value changes on an object on the stage, the next
  // frame is drawn (what is hidden or off the stage draws nothing until it shows).
  template <class T, class V>
  void write(T& field, V&& value, const char* what) {
    noteWrite(what);
    if (field == value) return;
    field = std::forward<V>(value);
    changed();
  }
  void changed() const;
  friend class Group;

  ObjectKind kind_;
  double x_ = 0, y_ = 0;
  double anchorX_ = 0.5, anchorY_ = 0.5;
  double xScale_ = 1, yScale_ = 1;
  double rotation_ = 0;
  double alpha_ = 1;
  bool visible_ = true;
  bool removed_ = false;
  Color color_;
  int level_ = 0;
  std::uint64_t seq_ = 0;
  mutable std::uint64_t stamp_ = newStamp();
  double w_ = 0, h_ = 0;
  std::weak_ptr<Group> parent_;
  std::weak_ptr<Layer> layer_;
  std::shared_ptr<ClipRect> clip_;
  Value fields_ = Value::object();
  std::array<TouchHandler, 4> touch_;
  std::vector<std::shared_ptr<void>> kept_;
  // markRemoved(), and what they kept alive moves to `gone`.
  void markRemovedInto(std::vector<std::shared_ptr<void>>& gone);

  // The detached object that a dead handle reads: a write to it is lost, which debug
  // builds log (it is code that kept a handle past its object).
  template <class>
  friend class Handle;
  bool standIn_ = false;
#ifdef NDEBUG
  void noteWrite(const char*) const {}
#else
  void noteWrite(const char* what) const {
    if (standIn_) logDeadWrite(what);
  }
#endif
  void logDeadWrite(const char* what) const;
};

class Group : public DisplayObject {
 public:
  Group() : DisplayObject(ObjectKind::Group) {}

  // Moves the child here from wherever it was; it goes last among its level. Inserting
  // into a removed group, or a group into itself or its own child, does nothing.
  void insert(const Handle<DisplayObject>& child);
  // Children in paint order (level, then insertion).
  const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
  std::size_t numChildren() const { return children_.size(); }
  Handle<DisplayObject> child(std::size_t i) const;
  // The highest draw level among the direct children; 0 when empty.
  int highestLevel() const;
  void removeChildren();

  // Not a content of its own: the box around its visible children, in its own units.
  RectF localBounds() const override;
  double contentWidth() const override { return localBounds().w; }
  double contentHeight() const override { return localBounds().h; }

 private:
  friend class DisplayObject;
  void sortChildren();
  void detach(DisplayObject* child);
  std::vector<std::shared_ptr<DisplayObject>> children_;
};

enum class ImageSource { Asset, Document, Bytes };

class Image : public DisplayObject {
 public:
  Image() : DisplayObject(ObjectKind::Image) {}

  ImageSource source() const { return source_; }
  // The asset path or documents file it was made from ("" for bytes).
  const std::string& path() const { return path_; }
  // A stand-in drawn as a labelled box: the picture was missing or not decoded.
  bool placeholder() const { return placeholder_; }
  const std::string& label() const { return path_; }
  int pixelWidth() const { return pixelW_; }
  int pixelHeight() const { return pixelH_; }
  // Decoded pixels when the decoder gave them and no renderer has let them go (see
  // Display::releasePixels).
  const std::shared_ptr<const DecodedImage>& pixels() const { return pixels_; }
  void setSize(double w, double h) { setContentSize(w, h); }

  // A scratch mask multiplies the drawn alpha, stretched over the content.
  const std::shared_ptr<ScratchMask>& mask() const { return mask_; }
  void setMask(std::shared_ptr<ScratchMask> mask) { write(mask_, std::move(mask), "setMask"); }

 private:
  friend class Display;
  ImageSource source_ = ImageSource::Asset;
  std::string path_;
  bool placeholder_ = false;
  int pixelW_ = 0, pixelH_ = 0;
  // Let go once a renderer holds them as a texture: the image itself is unchanged.
  mutable std::shared_ptr<const DecodedImage> pixels_;
  std::shared_ptr<ScratchMask> mask_;
};

class Rect : public DisplayObject {
 public:
  Rect() : DisplayObject(ObjectKind::Rect) {}
  void setSize(double w, double h) { setContentSize(w, h); }
};

enum class TextAlign { Left, Center, Right };

// A named inline style: a span written "<name>text</>" is drawn in it. Colour 0..1.
struct TextStyle {
  std::string font{};
  double size = 0;
  double r = 1, g = 1, b = 1, a = 1;
  bool operator==(const TextStyle&) const = default;
};

struct TextSpan {
  std::string text;
  std::string style;  // "" for the box's own font, size and colour
  bool operator==(const TextSpan&) const = default;
};

class Text : public DisplayObject {
 public:
  Text() : DisplayObject(ObjectKind::Text) {}

  const std::string& text() const { return text_; }
  void setText(std::string t) { write(text_, std::move(t), "setText"); }
  const std::string& font() const { return font_; }
  void setFont(std::string f) { write(font_, std::move(f), "setFont"); }
  double size() const { return size_; }
  void setSize(double s) { write(size_, s, "setSize"); }
  TextAlign align() const { return align_; }
  void setAlign(TextAlign a) { write(align_, a, "setAlign"); }
  // The box; 0 means "as wide (or high) as the text".
  double boxWidth() const { return boxW_; }
  double boxHeight() const { return boxH_; }
  void setBox(double w, double h) { write(boxW_, w, "setBox"), write(boxH_, h, "setBox"); }
  const std::string& shader() const { return shader_; }
  void setShader(std::string s) { write(shader_, std::move(s), "setShader"); }
  const std::map<std::string, TextStyle>& styles() const { return styles_; }
  void setStyle(const std::string& name, const TextStyle& style) {
    auto [at, added] = styles_.try_emplace(name, style);
    added ? changed() : write(at->second, style, "setStyle");
  }

  // The text cut at the markup of its known styles; unknown tags stay as text.
  std::vector<TextSpan> spans() const;
  std::string plainText() const;
  // The size of the text itself (through the display's text measurer).
  TextSize measured() const;

  double contentWidth() const override;
  double contentHeight() const override;

 private:
  std::string text_;
  std::string font_;
  double size_ = 16;
  TextAlign align_ = TextAlign::Left;
  double boxW_ = 0, boxH_ = 0;
  std::string shader_;
  std::map<std::string, TextStyle> styles_;
  // The last measure: painting asks for the size every frame.
  struct Measured {
    std::uint64_t by = 0;  // the display's measurer generation
    std::string text, font;
    double size = 0, wrap = 0;
    TextSize result;
  };
  mutable Measured measured_;
};

// Size in pixels and the units mapped onto it; several layers may share one.
struct Viewport {
  double pixelWidth = 0, pixelHeight = 0;
  double unitWidth = 0, unitHeight = 0;
  // Units to pixels.
  Affine toPixels() const;
};

// A named drawing layer. Its transform moves what it draws: a point p of the layer's units
// is drawn at (p - pivot) * scale + location.
class Layer {
 public:
  Layer(std::string name, std::shared_ptr<Viewport> viewport) : name_(std::move(name)), viewport_(std::move(viewport)) {}
  const std::string& name() const { return name_; }
  const std::shared_ptr<Viewport>& viewport() const { return viewport_; }
  void setViewport(std::shared_ptr<Viewport> v) { viewport_ = std::move(v), markDisplayChanged(); }

  PointF pivot() const { return pivot_; }
  PointF location() const { return location_; }
  PointF scale() const { return scale_; }
  void setPivot(double x, double y) { set(pivot_, {x, y}); }
  void setLocation(double x, double y) { set(location_, {x, y}); }
  void setScale(double sx, double sy) { set(scale_, {sx, sy}); }
  Affine transform() const;
  // Layer units to window pixels (transform, then viewport).
  Affine toPixels() const;

  // Kept for the code that sets it; painting follows the stack order.
  int priority() const { return priority_; }
  void setPriority(int p) { priority_ = p; }

 private:
  void set(PointF& field, PointF value) { field == value ? void() : (field = value, markDisplayChanged()); }
  std::string name_;
  std::shared_ptr<Viewport> viewport_;
  PointF pivot_{0, 0}, location_{0, 0}, scale_{1, 1};
  int priority_ = 0;
};

inline LayerRef::Pin LayerRef::operator->() const {
  if (auto p = p_.lock()) return {p};
  return {std::make_shared<Layer>("", std::make_shared<Viewport>())};
}

}  // namespace platform
