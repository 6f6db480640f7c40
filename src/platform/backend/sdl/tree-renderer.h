#pragma once
// Paints the display tree with an SDL renderer, in window pixels: every item of the
// display's paint list (layers in stack order, then tree order) with its transform,
// alpha, tint and clip. Images become textures (bundled assets cached by path, other
// pictures while their pixels live), text is laid out and drawn with SDL_ttf, scratch
// masks are streaming textures that take only the mask's changed rectangle; particle
// systems draw every live particle as its texture on a square of its size. What lies
// wholly off the target (or outside its clip) is not drawn, nor what opaque pictures
// painted later cover whole; what they cover in part, and a picture's clear margins, are
// cut off by clip rectangles where that leaves every pixel as it was (always on a GL
// renderer; on a software one for plain copies and fills). On a GL renderer a large
// particle is drawn only where its texture can still move a pixel at its alpha (to a
// level or so of rounding: its triangles are not the square's). The window and the
// off-screen canvas draw the same way.
#include <SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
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

// Where a particle picture's texels can reach a pixel, linear filtering reading the texels
// within a texel of where it samples: worked out in one pass over its alpha (w x h, row by
// row) for a few least alphas, a particle's taken down to the nearest of them.
class ParticleReach {
 public:
  ParticleReach(const std::vector<std::uint8_t>& alpha, int w, int h);
  // Where its texels of at least `least` alpha reach: a polygon around the centre, in the
  // unit square centred on 0,0 that a particle is drawn on; empty when none has it.
  const std::vector<PointF>& outline(int least);

 private:
  int w_, h_;
  std::vector<double> need_;  // by least alpha and sector: how far out its texels reach
  std::vector<bool> any_;     // by least alpha: a texel has it
  std::vector<std::optional<std::vector<PointF>>> outlines_;
};

class TreeRenderer {
 public:
  explicit TreeRenderer(SDL_Renderer* renderer);
  ~TreeRenderer();
  TreeRenderer(const TreeRenderer&) = delete;
  TreeRenderer& operator=(const TreeRenderer&) = delete;

  SDL_Renderer* renderer() const { return r_; }

  // Clears to black and paints the whole tree; the caller presents.
  void render(const Display& display);

  // Primitives in pixels through a transform, for the overlay.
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
  // The pixels the last frame covered, each draw counted (the clear, every quad, cut to the
  // target and its clip): what overdraw costs.
  double pixelsDrawnLastFrame() const { return pixels_; }

  // Off, what opaque pictures cover is drawn all the same (to compare frames).
  void setSkipCovered(bool skip) { skipCovered_ = skip, prepared_.reset(); }
  // Works out the frame render would draw of the display now (to judge it before drawing):
  // its paint list, and which items (and whether the clear) opaque pictures painted later
  // cover whole, which render does not draw at all. The next render draws the frame as
  // worked out here when nothing changed since (the same loop frame, no display change,
  // the same target size), else works it out again; either way it is used once.
  const std::vector<PaintItem>& prepare(const Display& display);
  bool preparedHidden(std::size_t item) const;
  bool preparedClearHidden() const;
  void dropPrepared() { prepared_.reset(); }
  // Whether the last frame drew the frame prepared for it.
  bool drewPreparedLastFrame() const { return drewPrepared_; }

 private:
  // Where a picture's texels show, in texels: every texel with any alpha lies in `ink`,
  // and every texel of `solid` (the largest such rectangle) is opaque, as is every texel
  // of `moreSolid` (the one that adds the most opaque texels to it: the other band of a
  // rounded panel, the lid above a chest).
  struct Shape {
    SDL_Rect ink{0, 0, 0, 0};
    SDL_Rect solid{0, 0, 0, 0};
    SDL_Rect moreSolid{0, 0, 0, 0};
  };
  struct Cached {
    SDL_Texture* texture = nullptr;
    std::uint64_t used = 0;
    int width = 0, height = 0;
    SDL_Rect part{0, 0, 0, 0};  // a text's: where in its width x height the texture lies
    Shape shape;                // pictures only
    // The pictures that drew with an asset's texture; it is kept while one of them lives.
    std::set<std::weak_ptr<const DisplayObject>, std::owner_less<>> shownBy;
    std::shared_ptr<ParticleReach> reach;  // particle pictures only
  };
  // The texels with any alpha, bounded; and the two rectangles of opaque ones.
  static Shape shapeOf(const std::vector<std::uint8_t>& rgba, int width, int height);
  struct Owned {
    std::weak_ptr<const void> owner;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    Shape shape;                     // pictures only
    bool opaque = false;             // every pixel's alpha full (masks only)
    std::vector<std::uint8_t> base;  // the cover's RGBA at the mask's size (masks only)
  };
  // The texture an image drew with in the last frame, its size and shape (a masked one's
  // solid only while whole and not scratched since).
  struct Drawn {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    Shape shape;
  };
  std::optional<Drawn> drawnWith(const Image& img) const;
  // Whole pixels, from x0, y0 up to (not including) x1, y1.
  struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    PixelBox cut(const PixelBox& o) const;
    long area() const;
  };
  // What of `box` the covers leave, in disjoint boxes: the largest covers first, and a
  // cover that would cut it into too many boxes is left out (what it hides is then drawn
  // and painted over).
  static std::vector<PixelBox> uncovered(const PixelBox& box, const std::vector<PixelBox>& covers);
  static PixelBox paddedBox(const RectF& box);
  // Where an item (or the clear) is drawn: whole, within its own clip; or inside these
  // boxes alone (none: not at all).
  struct Parts {
    bool whole = true;
    std::vector<PixelBox> boxes;
    bool none() const { return !whole && boxes.empty(); }
  };
  // Of every item, and of the clear, the parts that opaque pictures painted later leave
  // showing.
  std::vector<Parts> visibleParts(const Display& display, const std::vector<PaintItem>& items, Parts& clear);
  // A frame's paint list and what of it shows, and what it was worked out from.
  struct Prepared {
    const Display* display = nullptr;
    std::uint64_t frame = 0, displayChanges = 0;
    int width = -1, height = -1;
    bool skipCovered = true;
    std::vector<PaintItem> items;
    std::vector<Parts> parts;
    Parts clear;
  };
  Prepared workOut(const Display& display);
  bool stillHolds(const Prepared& p, const Display& display) const;
  // Every pixel the item can change (nullopt when not known), and boxes of pixels it
  // surely paints opaque (none when not such a picture).
  std::optional<PixelBox> reachOf(const Display& display, const PaintItem& item);
  std::vector<PixelBox> opaqueBoxes(const PaintItem& item);
  // The pixels a picture's texels with any alpha can change, when less than its box.
  std::optional<PixelBox> inkOf(const PaintItem& item);
  // Does a clip rectangle cut the item's drawing without changing a pixel inside it?
  bool cutsExactly(const Display& display, const PaintItem& item);
  // Is the rectangle a plain copy of a texture of that size, unscaled on whole pixels?
  bool plainCopy(const Affine& m, const RectF& r, int width, int height) const;
  // Draws the item within the clip set; false when nothing of it was drawn.
  bool drawItem(const Display& display, const PaintItem& item);
  void clearTarget(const Parts& clear);
  void paintImage(const PaintItem& item, const Image& img);
  bool paintText(const Display& display, const PaintItem& item, const Text& text);
  void paintPlaceholder(const PaintItem& item, const Image& img);
  bool paintParticles(const PaintItem& item, const ParticleSystem& system);
  SDL_Texture* assetTexture(const std::string& path);
  SDL_Texture* imageTexture(const Image& img);
  SDL_Texture* maskTexture(const Image& img);
  // The texture of a text laid out in a box of width x height pixels; it grows to the
  // right and down when the text needs more room than the box.
  const Cached* textTexture(const TextBlock& block, double scale, int width, int height, bool shadow);
  // A text object's texture, laid out again only when what it shows changed (or, with
  // `make` false, none then).
  const Cached* objectText(const Text& text, double scale, bool make);
  bool makeText(Cached& c, const TextBlock& block, double scale, int width, int height, bool shadow);
  bool textOffTarget(const Affine& m, const RectF& box) const;
  static void textPixels(const RectF& box, double scale, int& w, int& h);
  // Where in the box the texture's drawn part lies, in the box's units.
  static RectF textPart(const Cached& tex, const RectF& box, double scale);
  bool drawLaidOut(const Cached& tex, const Affine& m, const RectF& box, double alpha);
  // The transformed rectangle's corners as the quad gives them to the renderer.
  void corners(const Affine& m, const RectF& r, PointF p[4]) const;
  // The part `from` of the texture (in its own 0..1 units) on the transformed rectangle.
  void quad(SDL_Texture* texture, const Affine& m, const RectF& r, SDL_Color c, const RectF& from = {0, 0, 1, 1});
  void setClip(const std::optional<RectF>& clip, bool& skip);
  // The clip for the box of an item cut so: SDL's clip rectangle, or (cutQuads) no clip,
  // each quad cut to the box by its corners instead.
  void setClip(const PixelBox& box, bool cutQuads);
  // Whether an item's quads cut to a box by their corners draw just what a clip to it
  // draws: upright fills, and pictures copied a texel to a pixel.
  bool cutByCorners(const PaintItem& item) const;
  // The target and its current clip, in pixels.
  std::optional<RectF> targetArea() const;
  // Does a box in pixels reach into the target and its current clip?
  bool onTarget(const RectF& pixels) const;
  // Counts a drawn quad's pixels (its corners in order), as far as it reaches the target.
  void count(const PointF p[4]);
  void count(std::vector<PointF> polygon);
  void evict();

  SDL_Renderer* r_;
  std::uint64_t frame_ = 0;
  std::size_t painted_ = 0;
  double pixels_ = 0;
  bool skipCovered_ = true;
  std::optional<Prepared> prepared_;
  bool drewPrepared_ = false;
  bool software_ = false;  // a software renderer: a clip moves the pixels of a scaled copy
  std::optional<RectF> clip_;  // the clip set for the item being painted
  std::optional<PixelBox> cut_;  // the box its quads are cut to, when no clip is set for it
  std::map<std::string, Cached> assets_;
  // Texts drawn from a block (the overlay's, a placeholder's label), by a hash of the block.
  struct BlockText {
    TextBlock block;
    double scale = 0;
    int width = 0, height = 0;
    bool shadow = false;
    Cached text;
  };
  std::unordered_multimap<std::uint64_t, BlockText> blocks_;
  // A text object's texture and what it was made from.
  struct ObjectText {
    std::weak_ptr<const DisplayObject> owner;
    std::string text, font;
    double size = 0;
    TextAlign align = TextAlign::Left;
    double boxWidth = 0, boxHeight = 0;
    Color color;
    std::map<std::string, TextStyle> styles;
    double scale = 0;
    Cached laidOut;
    bool madeFrom(const Text& t, double scale) const;
  };
  std::map<const void*, ObjectText> objectTexts_;
  std::map<const void*, Owned> pictures_;
  std::map<const void*, Owned> masks_;
};

// The scale of a transform's unit square in pixels (its area's square root).
double pixelScale(const Affine& m);

}  // namespace platform::sdl
