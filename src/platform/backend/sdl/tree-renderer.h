#pragma once
// Paints the display tree with an SDL renderer, in window pixels: every item of the
// display's paint list (layers in stack order, then tree order) with its transform,
// alpha, tint and clip. Images become textures (bundled assets cached by path, other
// pictures while their pixels live), text is laid out and drawn with SDL_ttf, scratch
// masks are streaming textures that take only the mask's changed rectangle; particle
// systems draw every live particle as its texture on a square of its size. A software
// renderer blends a tinted, turned square through a slow general path, so there each
// particle is tinted and turned here (nearest texel, as that path samples) and put on in
// a plain copy, which takes the fast one: the same pixels, to rounding. On a canvas, whose
// surface it reaches, scaled pictures and particles are blended onto the surface here, as
// the renderer's blits blend them (its scaled blend makes a scaled copy first, then blends
// a pixel at a time): the same pixels. What lies wholly off the target (or outside its
// clip) is not drawn.
#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/particles.h"
#include "platform/system/image-buffer.h"

namespace platform::sdl {

// A piece of text in one font, size and colour (a span of a text box).
struct TextPiece {
  std::string text;
  std::string font;
  double size = 16;  // view units
  SDL_Color color{255, 255, 255, 255};
};

struct TextBlock {
  std::vector<TextPiece> pieces;
  double wrapWidth = 0;  // view units; 0 breaks only at '\n'
  TextAlign align = TextAlign::Left;
};

// Lines of a laid-out text, in pixels at the scale it was laid out for.
struct LaidOutText {
  struct Run {
    std::size_t piece = 0;
    std::string text;
    double x = 0;
    double width = 0;
  };
  struct Line {
    std::vector<Run> runs;
    double top = 0;
    double height = 0;
    double ascent = 0;
    double width = 0;
  };
  std::vector<Line> lines;
  double width = 0;
  double height = 0;
};

LaidOutText layoutText(const TextBlock& block, double scale);

class TreeRenderer {
 public:
  explicit TreeRenderer(SDL_Renderer* renderer);
  ~TreeRenderer();
  TreeRenderer(const TreeRenderer&) = delete;
  TreeRenderer& operator=(const TreeRenderer&) = delete;

  SDL_Renderer* renderer() const { return r_; }

  // Clears to black and paints the whole tree; the caller presents.
  void render(const Display& display);

  // Things the renderer does not know (particle systems) paint through this hook: it is
  // asked first for every item and returns true when it painted the item.
  // The hook of every renderer comes from setPainterForAll unless one sets its own.
  using Painter = std::function<bool(SDL_Renderer*, const PaintItem&)>;
  void setExtraPainter(Painter painter) { extra_ = std::move(painter); }
  static void setPainterForAll(Painter painter);

  // Primitives in pixels through a transform, for the overlay and the hook.
  void fillRect(const Affine& toPixels, const RectF& local, SDL_Color color);
  void outlineRect(const Affine& toPixels, const RectF& local, SDL_Color color);
  void line(const Affine& toPixels, PointF a, PointF b, SDL_Color color);
  // Text in a box (local units, its top-left at box.x, box.y), vertically from the top;
  // false when nothing of it falls on the target.
  bool drawText(const Affine& toPixels, const RectF& box, const TextBlock& block, double alpha, bool shadow);

  // A picture file fitted into the box (cached by path); false when it is no picture.
  bool drawPicture(const Affine& toPixels, const RectF& box, const std::string& path);

  std::size_t cachedTextures() const;
  // The paint items the last frame drew (not culled, not hidden, not fully transparent).
  std::size_t paintedLastFrame() const { return painted_; }

 private:
  struct Cached {
    SDL_Texture* texture = nullptr;
    std::uint64_t used = 0;
    int width = 0, height = 0;
    SDL_Rect part{0, 0, 0, 0};  // a text's: where in its width x height the texture lies
    // The pictures that drew with an asset's texture; it is kept while one of them lives.
    std::set<std::weak_ptr<const DisplayObject>, std::owner_less<>> shownBy;
  };
  struct Owned {
    std::weak_ptr<const void> owner;
    SDL_Texture* texture = nullptr;
    std::vector<std::uint8_t> base;  // the cover's RGBA at the mask's size (masks only)
  };

  void paintItem(const Display& display, const PaintItem& item);
  void paintImage(const PaintItem& item, const Image& img);
  void paintText(const Display& display, const PaintItem& item, const Text& text);
  void paintPlaceholder(const PaintItem& item, const Image& img);
  void paintParticles(const PaintItem& item, const ParticleSystem& system);
  bool paintParticlesInSheet(const PaintItem& item, const ParticleSystem& system, bool additive);
  const ImageBuffer* particleImage(const std::string& path);
  SDL_Texture* assetTexture(const std::string& path);
  SDL_Texture* imageTexture(const Image& img);
  SDL_Texture* maskTexture(const Image& img);
  // The texture of a text laid out in a box of width x height pixels; it grows to the
  // right and down when the text needs more room than the box.
  const Cached* textTexture(const TextBlock& block, double scale, int width, int height, bool shadow);
  // The transformed rectangle's corners as the quad gives them to the renderer.
  void corners(const Affine& m, const RectF& r, PointF p[4]) const;
  // A picture scaled onto a canvas, blended on here: the software renderer's scaled
  // blend scales into a new surface first, then blends it on, a pixel at a time. The
  // same pixels; false when the renderer's own path must draw it.
  bool drawScaled(SDL_Texture* texture, const Affine& m, const RectF& r);
  // The part `from` of the texture (in its own 0..1 units) on the transformed rectangle.
  void quad(SDL_Texture* texture, const Affine& m, const RectF& r, SDL_Color c, const RectF& from = {0, 0, 1, 1});
  bool makeSheet();
  // A faded text drawn from its pixels with the fade put in, through the sheet: the
  // software renderer's modulated blend is its slow general path.
  bool drawFaded(const Cached& text, Uint8 alpha, const Affine& m, const RectF& drawn);
  void setClip(const std::optional<RectF>& clip, bool& skip);
  // The target and its current clip, in pixels.
  std::optional<RectF> targetArea() const;
  // Does a box in pixels reach into the target and its current clip?
  bool onTarget(const RectF& pixels) const;
  void evict();
  // The surface under a canvas's renderer, when it draws unscaled on the whole of it.
  SDL_Surface* directTarget() const;

  SDL_Renderer* r_;
  std::uint64_t frame_ = 0;
  std::size_t painted_ = 0;
  std::optional<RectF> clip_;  // the clip set for the item being painted
  Painter extra_;
  std::map<std::string, Cached> assets_;
  std::map<std::string, Cached> texts_;
  std::map<const void*, Owned> pictures_;
  std::map<const void*, Owned> masks_;
  bool software_ = false;
  std::map<std::string, ImageBuffer> particleImages_;  // the particle pictures, for the layer
  // Particles drawn by the software renderer: each tinted and turned into a cell of this
  // sheet, then put on in a plain copy (on a canvas, blended straight onto it).
  static constexpr int kSheetSize = 1024;
  SDL_Texture* sheet_ = nullptr;
  // A canvas's surface, while this frame may write its pixels itself (see directTarget).
  SDL_Surface* target_ = nullptr;
};

// The scale of a transform's unit square in pixels (its area's square root).
double pixelScale(const Affine& m);

}  // namespace platform::sdl
