#pragma once
// The display: one stage (the root group), the named layers in their paint order, touch
// routing and the picture and text services the objects use.
//
// How a backend paints a frame: call paintList(). It walks every layer in paint order
// (the main layer first, then the others in the order of the stack) and, inside a layer,
// the tree in paint order (children by draw level, then insertion), and gives each visible
// image, rectangle and text box with:
//   - object: read its kind and every visual property (Image: path, placeholder, pixels,
//     mask and its dirty rectangle; Text: spans, font, size, align, box, styles, shader;
//     colour, alpha), in its own units, content rectangle object->localBounds();
//   - toPixels: the object's own units to window pixels (tree, layer transform, viewport);
//   - alpha: the object's alpha times its parents';
//   - clip: the clip rectangle in window pixels, when it or a parent is clipped.
// Groups are not painted; a layer's transform and viewport are already in toPixels (read
// layers() for the layer itself). Touches come in through touch(phase, x, y), in view units.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/loop.h"
#include "platform/display/object.h"

namespace platform {

struct TouchEvent {
  TouchPhase phase = TouchPhase::Began;
  double x = 0, y = 0;            // view units
  double xStart = 0, yStart = 0;  // where the touch began
  Handle<DisplayObject> target{};  // the object that has the touch, if any
};

// Where a layer made on demand goes in the stack.
struct LayerPlace {
  enum Where { Top, Before, After };
  Where where = Top;
  std::string relativeTo{};  // a layer's name for Before and After
  static LayerPlace top() { return {}; }
  static LayerPlace before(std::string name) { return {Before, std::move(name)}; }
  static LayerPlace after(std::string name) { return {After, std::move(name)}; }
};

struct PaintItem {
  std::shared_ptr<const DisplayObject> object;
  const Layer* layer = nullptr;
  Affine toPixels;
  double alpha = 1;
  std::optional<RectF> clip;  // window pixels
  // The content's box in window pixels (axis-aligned around it when rotated).
  RectF pixelBounds() const { return toPixels.bounds(object->localBounds()); }
};

class Display {
 public:
  // The current display: objects, widgets and backends all reach it here (a layer does
  // not know its display).
  static Display& instance();

  // A fresh display: an empty stage, only the main layer, no listeners, no focus, no
  // tweens. The screen, the decoder, the measurer and the asset folders stay.
  void reset();
  // The current display made anew, as at start-up (platform::resetAll(), a headless
  // replay): nothing of the old one stays but its place, so references to it stay good.
  void makeFresh();

  // The root group: objects made without a group go here.
  Group& stage() { return *stage_; }
  Handle<Group> stageHandle() { return Handle<Group>(stage_); }

  // The screen: view units mapped onto the window's pixels.
  void setScreen(double unitWidth, double unitHeight, double pixelWidth, double pixelHeight);
  const std::shared_ptr<Viewport>& screenViewport() const { return screen_; }
  double viewWidth() const { return screen_->unitWidth; }
  double viewHeight() const { return screen_->unitHeight; }

  // Layers in paint order; the main layer, where objects without a layer go, is first.
  static constexpr std::string_view kMainLayerName = "main";
  const std::shared_ptr<Layer>& mainLayer() const { return layers_.front(); }
  const std::vector<std::shared_ptr<Layer>>& layers() const { return layers_; }
  // The layer of that name; nullptr when there is none.
  LayerRef layer(std::string_view name) const;
  // A new layer on the viewport (the screen's when none) at the place asked; an existing
  // name gives the existing layer, unmoved. A place relative to a missing layer is the top.
  LayerRef createLayer(const std::string& name, std::shared_ptr<Viewport> viewport = nullptr,
                       const LayerPlace& place = {});

  // Pictures. A bundled asset is read from the first asset folder that has it (the
  // game's own folder first, then, say, the generated placeholder art).
  void setAssetRoots(std::vector<std::string> roots);
  void setAssetRoot(const std::string& root) { setAssetRoots({root}); }
  const std::vector<std::string>& assetRoots() const { return assetRoots_; }
  const std::string& assetRoot() const { return assetRoots_.front(); }
  // The file of a bundled asset: in the first folder that has it; nullopt when none has
  // it or the path would leave the asset folders (absolute, or with "..").
  std::optional<std::string> assetFile(const std::string& path) const;
  void setImageDecoder(std::shared_ptr<ImageDecoder> decoder) { decoder_ = std::move(decoder); }
  const std::shared_ptr<ImageDecoder>& imageDecoder() const { return decoder_; }
  // A bundled asset, at its own size or the asked one. A missing asset (or no decoder)
  // gives a labelled placeholder at the asked size; a missing one is logged once.
  Handle<Image> newAssetImage(const std::string& path, std::optional<TextSize> size, Group* parent);
  // A picture file at a full path (a documents file) or picture bytes; an empty handle
  // when they cannot be made into a picture (or there is no decoder).
  Handle<Image> newFileImage(const std::string& fullPath, std::optional<TextSize> size, Group* parent);
  Handle<Image> newBytesImage(std::string_view bytes, std::optional<TextSize> size, Group* parent);
  // Asset pictures are decoded when first drawn: an image whose decoder reads its size
  // from the file's header holds no pixels, and a renderer that keeps an asset as its own
  // texture (for the run) lets an image's decoded pixels go; later images of that file
  // take its size alone. assetPixels decodes the file of an asset image that holds no
  // pixels (nothing for a placeholder). Masked pictures keep their pixels: their texture
  // is remade with the mask.
  void releasePixels(const Image& img);
  std::shared_ptr<const DecodedImage> assetPixels(const Image& img) const;
  // Placeholder size for an asset whose size is neither known nor asked.
  static constexpr double kPlaceholderSize = 64;

  void setTextMeasurer(std::shared_ptr<TextMeasurer> m) {
    if (m) measurer_ = std::move(m), measurerGeneration_++, markDisplayChanged();
  }
  TextMeasurer& textMeasurer() { return *measurer_; }
  // Changes with every setTextMeasurer, so that texts measure again.
  std::uint64_t measurerGeneration() const { return measurerGeneration_; }

  // Debug: a backend outlines every text box when set.
  bool outlineTextBoxes() const { return outlineText_; }
  void setOutlineTextBoxes(bool on) { outlineText_ != on ? (outlineText_ = on, markDisplayChanged()) : void(); }

  // Touch input, in view units. The object on which a touch begins (the first visible
  // object with a touch handler under the point, walking the tree from the front) gets its
  // moves and its end, also outside it. What it does not swallow goes to the screen-wide
  // listeners in the order added, until one swallows.
  void touch(TouchPhase phase, double x, double y);
  Handle<DisplayObject> hitTest(double x, double y) const;
  Handle<DisplayObject> focus() const { return focus_; }
  ListenerId addTouchListener(TouchHandler fn, OwnerId owner = kNoOwner);
  void removeTouchListener(ListenerId id);
  std::size_t touchListenerCount() const { return touchListeners_.size(); }
  // A group's interceptor sees each phase of a touch that began on an object inside the
  // group before that object does (outer groups first). Returning true takes the touch:
  // the object hears Cancelled, and the rest of the touch goes to that interceptor alone.
  // So a scrolling view lets its rows' buttons take a tap, and takes a drag from them.
  ListenerId addTouchInterceptor(const Handle<Group>& group, TouchHandler fn, OwnerId owner = kNoOwner);
  void removeTouchInterceptor(ListenerId id);

  // Everything that would be painted, in paint order (see the top of this file).
  std::vector<PaintItem> paintList() const;
  // An object's content box on screen, in view units; nullopt when not displayed.
  std::optional<RectF> screenBounds(const DisplayObject& o) const;
  // Does the point (view units) fall on the object's content (and inside its clips)?
  bool containsPoint(const DisplayObject& o, double x, double y) const;

  // Window pixels to view units.
  Affine pixelsToView() const { return screen_->toPixels().inverse(); }

 private:
  Display();
  void cancelOwner(OwnerId owner);
  Handle<Image> finishImage(std::shared_ptr<Image> img, Group* parent);
  std::optional<RectF> clipInLayer(const DisplayObject& o) const;

  std::shared_ptr<Group> stage_;
  std::shared_ptr<Viewport> screen_;
  std::vector<std::shared_ptr<Layer>> layers_;
  std::vector<std::string> assetRoots_{"."};
  std::shared_ptr<ImageDecoder> decoder_;
  std::shared_ptr<TextMeasurer> measurer_;
  std::uint64_t measurerGeneration_ = 1;
  std::set<std::string> loggedMissing_;
  // Decoded asset pictures by file, shared while any image shows them: a picture that
  // several objects show (a background the lobby and its store both draw) is decoded once.
  std::map<std::string, std::weak_ptr<const DecodedImage>> assetPixels_;
  // Pixel sizes of the asset files whose decoded pixels a renderer let go.
  std::map<std::string, std::pair<int, int>> releasedSizes_;
  bool outlineText_ = false;

  struct Listener {
    ListenerId id;
    OwnerId owner;
    TouchHandler fn;
  };
  std::vector<Listener> touchListeners_;
  struct Interceptor {
    ListenerId id;
    OwnerId owner;
    std::weak_ptr<Group> group;
    TouchHandler fn;
  };
  std::vector<Interceptor> interceptors_;
  std::vector<ListenerId> touchInterceptors_;  // of the touch under way, outermost first
  ListenerId interceptedBy_ = 0;
  bool interceptorCall(ListenerId id, const TouchEvent& ev);
  ListenerId nextListener_ = 1;
  Handle<DisplayObject> focus_;
  double xStart_ = 0, yStart_ = 0;
};

}  // namespace platform
