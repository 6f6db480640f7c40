#include "platform/backend/sdl/tree-renderer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/display/scratch-mask.h"
#include "platform/system/image-buffer.h"
#include "platform/backend/sdl/fonts.h"
#include "platform/backend/sdl/video.h"

namespace platform::sdl {

namespace {

constexpr int kMaxTextPixels = 4096;
// Text textures not drawn for this many frames are freed.
constexpr std::uint64_t kTextKeepFrames = 120;
// Asset textures no live picture shows (a scene that has gone, a banner between two cards)
// stay up to this many bytes, the latest drawn first: what comes back soon is not decoded
// again, and a background that has gone does not linger.
constexpr std::size_t kUnshownAssetBytes = 2u << 20;

SDL_Color toSdl(const Color& c, double alpha) {
  auto ch = [](double v) { return static_cast<Uint8>(std::clamp(std::lround(v), 0L, 255L)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha)};
}

int fontPixels(double size, double scale) { return std::max(1, static_cast<int>(std::lround(size * scale))); }

// Words, single separators and line breaks of a piece, in order.
std::vector<std::string> tokens(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\n') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      out.emplace_back(1, c);
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

double textWidth(TTF_Font* font, const std::string& s) {
  int w = 0, h = 0;
  if (!font || s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
  return w;
}

SDL_Texture* textureFromRgba(SDL_Renderer* r, int w, int h, const std::uint8_t* rgba, bool streaming) {
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32,
                                     streaming ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, rgba, w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

bool allOpaque(const std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return false;
  return true;
}

std::string baseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  return name.empty() ? path : name;
}

// The area of a polygon inside a rectangle (the polygon cut at each of its edges; one not
// convex may keep edges along them, which add no area).
double areaInside(std::vector<PointF> poly, const RectF& r) {
  auto cut = [&](auto inside, auto cross) {
    std::vector<PointF> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const PointF a = poly[i], b = poly[(i + 1) % poly.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
    poly = std::move(out);
  };
  auto atX = [](double x) {
    return [x](PointF a, PointF b) { return PointF{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  auto atY = [](double y) {
    return [y](PointF a, PointF b) { return PointF{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  cut([&](PointF p) { return p.x >= r.x; }, atX(r.x));
  cut([&](PointF p) { return p.x <= r.right(); }, atX(r.right()));
  cut([&](PointF p) { return p.y >= r.y; }, atY(r.y));
  cut([&](PointF p) { return p.y <= r.bottom(); }, atY(r.bottom()));
  double twice = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const PointF a = poly[i], b = poly[(i + 1) % poly.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2;
}

// A particle's unit square, centred on 0,0, to pixels.
Affine particleSquare(const Affine& toPixels, const Particle& p) {
  return toPixels * Affine::translate(p.pos.x, p.pos.y) * Affine::rotateDegrees(p.rotation) *
         Affine::scale(p.size, p.size);
}

}  // namespace

namespace {
constexpr int kReachSectors = 128;
// Filtering reads the texels within a texel of where a pixel samples; a tenth more for
// rounding.
constexpr double kTexelReach = 1.1;
constexpr int kReachLevels[] = {1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,  24,
                                28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255};
constexpr int kLevels = static_cast<int>(std::size(kReachLevels));
int levelFor(int least) {
  int i = 0;
  while (i + 1 < kLevels && kReachLevels[i + 1] <= least) ++i;
  return i;
}
PointF sectorRay(double k) {
  const double step = 2 * M_PI / kReachSectors;
  return {std::cos(k * step), std::sin(k * step)};
}
}  // namespace

// Each texel's square of reach lies in the sectors its corners span (all, around the
// centre); in each, the fan's triangle holds it when its corners lie as far out as its
// farthest point along the sector's middle needs.
ParticleReach::ParticleReach(const std::vector<std::uint8_t>& alpha, int w, int h)
    : w_(w), h_(h), need_(static_cast<std::size_t>(kLevels) * kReachSectors, 0), any_(kLevels, false),
      outlines_(kLevels) {
  const double step = 2 * M_PI / kReachSectors, cosHalf = std::cos(step / 2), r = kTexelReach;
  PointF middle[kReachSectors];
  for (int k = 0; k < kReachSectors; ++k) middle[k] = sectorRay(k + 0.5);
  const double cx = w / 2.0, cy = h / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int a = alpha[static_cast<std::size_t>(y) * w + x];
      if (a == 0) continue;
      const int level = levelFor(a);
      any_[level] = true;
      double* need = &need_[static_cast<std::size_t>(level) * kReachSectors];
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      int from = 0, to = kReachSectors - 1;
      if (std::abs(px) > r || std::abs(py) > r) {
        const double mid = std::atan2(py, px);
        double lo = 0, hi = 0;
        for (double sx : {-r, r})
          for (double sy : {-r, r}) {
            const double d = std::remainder(std::atan2(py + sy, px + sx) - mid, 2 * M_PI);
            lo = std::min(lo, d), hi = std::max(hi, d);
          }
        from = static_cast<int>(std::floor((mid + lo) / step)), to = static_cast<int>(std::floor((mid + hi) / step));
      }
      for (int k = from; k <= to; ++k) {
        const int s = ((k % kReachSectors) + kReachSectors) % kReachSectors;
        const PointF u = middle[s];
        need[s] = std::max(need[s], (px * u.x + py * u.y + r * (std::abs(u.x) + std::abs(u.y))) / cosHalf);
      }
    }
  // A texel counts for every least alpha up to its own.
  for (int i = kLevels - 2; i >= 0; --i) {
    any_[i] = any_[i] || any_[i + 1];
    for (int k = 0; k < kReachSectors; ++k) {
      double& n = need_[static_cast<std::size_t>(i) * kReachSectors + k];
      n = std::max(n, need_[static_cast<std::size_t>(i + 1) * kReachSectors + k]);
    }
  }
}

const std::vector<PointF>& ParticleReach::outline(int least) {
  const int level = levelFor(least);
  std::optional<std::vector<PointF>>& made = outlines_[level];
  if (made) return *made;
  made.emplace();
  if (!any_[level]) return *made;
  // Each corner as far out as both its sectors need; then cut to the texture's square.
  const double* need = &need_[static_cast<std::size_t>(level) * kReachSectors];
  std::vector<PointF> poly;
  for (int k = 0; k < kReachSectors; ++k) {
    const double r = std::max(need[k], need[(k + kReachSectors - 1) % kReachSectors]);
    poly.push_back({r * sectorRay(k).x, r * sectorRay(k).y});
  }
  const double cx = w_ / 2.0, cy = h_ / 2.0;
  const PointF corner[4] = {{-cx, -cy}, {cx, -cy}, {cx, cy}, {-cx, cy}};
  for (int i = 0; i < 4 && !poly.empty(); ++i) {
    // Kept: the side inside the square, left of its edge as angles grow.
    const PointF a = corner[i], d{corner[(i + 1) % 4].x - a.x, corner[(i + 1) % 4].y - a.y};
    auto side = [&](PointF p) { return d.x * (p.y - a.y) - d.y * (p.x - a.x); };
    std::vector<PointF> out;
    for (std::size_t j = 0; j < poly.size(); ++j) {
      const PointF p = poly[j], q = poly[(j + 1) % poly.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      if ((sp >= 0) != (sq >= 0)) out.push_back({p.x + (q.x - p.x) * sp / (sp - sq), p.y + (q.y - p.y) * sp / (sp - sq)});
    }
    poly = std::move(out);
  }
  for (PointF& p : poly) p = {p.x / w_, p.y / h_};
  if (poly.size() >= 3) *made = std::move(poly);
  return *made;
}

void TreeRenderer::count(const PointF p[4]) { count({p[0], p[1], p[2], p[3]}); }

void TreeRenderer::count(std::vector<PointF> polygon) {
  if (auto area = targetArea()) pixels_ += areaInside(std::move(polygon), *area);
}

double pixelScale(const Affine& m) { return std::max(0.01, std::sqrt(std::abs(m.a * m.d - m.b * m.c))); }

LaidOutText layoutText(const TextBlock& block, double scale) {
  LaidOutText out;
  const double wrap = block.wrapWidth > 0 ? block.wrapWidth * scale : 0;
  LaidOutText::Line line;
  auto metrics = [&](std::size_t piece) {
    TTF_Font* f = fonts::open(block.pieces[piece].font, fontPixels(block.pieces[piece].size, scale));
    return f;
  };
  auto extend = [&](std::size_t piece) {
    if (TTF_Font* f = metrics(piece)) {
      line.height = std::max(line.height, static_cast<double>(TTF_FontLineSkip(f)));
      line.ascent = std::max(line.ascent, static_cast<double>(TTF_FontAscent(f)));
    }
  };
  auto addText = [&](std::size_t piece, const std::string& text, double width) {
    if (!line.runs.empty() && line.runs.back().piece == piece) {
      line.runs.back().text += text;
      line.runs.back().width += width;
    } else {
      line.runs.push_back({piece, text, line.width, width});
    }
    line.width += width;
    extend(piece);
  };
  auto endLine = [&](std::size_t piece) {
    // Trailing blanks take no room.
    while (!line.runs.empty() && !line.runs.back().text.empty() && line.runs.back().text.back() == ' ') {
      auto& run = line.runs.back();
      run.text.pop_back();
      double w = textWidth(metrics(run.piece), run.text);
      line.width -= run.width - w;
      run.width = w;
      if (run.text.empty()) line.runs.pop_back();
    }
    if (line.height == 0 && piece < block.pieces.size()) extend(piece);
    line.top = out.height;
    out.height += line.height;
    out.width = std::max(out.width, line.width);
    out.lines.push_back(std::move(line));
    line = {};
  };
  std::size_t lastPiece = 0;
  for (std::size_t p = 0; p < block.pieces.size(); ++p) {
    lastPiece = p;
    for (const std::string& tok : tokens(block.pieces[p].text)) {
      if (tok == "\n") {
        endLine(p);
        continue;
      }
      // Taken again for every word: a line's end can measure another piece's size meanwhile.
      double w = textWidth(metrics(p), tok);
      if (tok != " " && wrap > 0 && line.width > 0 && line.width + w > wrap + 0.5) endLine(p);
      if (tok == " " && line.runs.empty() && !out.lines.empty()) continue;  // no blank at a wrapped line's start
      addText(p, tok, w);
    }
  }
  endLine(lastPiece);
  return out;
}

// The texels with any alpha, bounded; and two rectangles of opaque ones, each the best of
// those that reach as far up, left and right as they can from a row (found from the row's
// histogram of opaque texels above it, a stack of rising columns).
TreeRenderer::Shape TreeRenderer::shapeOf(const std::vector<std::uint8_t>& rgba, int w, int h) {
  Shape s;
  auto alpha = [&](int x, int y) { return rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3]; };
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (alpha(x, y) != 0) x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = y + 1;
  if (x1 > x0) s.ink = {x0, y0, x1 - x0, y1 - y0};
  auto best = [&](auto worth) {
    SDL_Rect found{0, 0, 0, 0};
    long most = 0;
    std::vector<int> up(static_cast<std::size_t>(w) + 1, 0);  // a column of none closes every row
    std::vector<int> rising;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) up[x] = alpha(x, y) == 255 ? up[x] + 1 : 0;
      rising.clear();
      for (int x = 0; x <= w; ++x) {
        while (!rising.empty() && up[rising.back()] >= up[x]) {
          const int height = up[rising.back()];
          rising.pop_back();
          const int left = rising.empty() ? 0 : rising.back() + 1;
          const SDL_Rect r{left, y - height + 1, x - left, height};
          if (const long v = worth(r); v > most) most = v, found = r;
        }
        rising.push_back(x);
      }
    }
    return found;
  };
  auto area = [](const SDL_Rect& r) { return static_cast<long>(r.w) * r.h; };
  s.solid = best(area);
  // The second counts what it adds: it may overlap the first.
  s.moreSolid = best([&](const SDL_Rect& r) {
    SDL_Rect both;
    return area(r) - (SDL_IntersectRect(&r, &s.solid, &both) ? area(both) : 0);
  });
  return s;
}

TreeRenderer::TreeRenderer(SDL_Renderer* renderer) : r_(renderer) {
  SDL_RendererInfo info;
  software_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

TreeRenderer::~TreeRenderer() {
  for (auto& [k, c] : assets_)
    if (c.texture) SDL_DestroyTexture(c.texture);
  for (auto& [k, t] : blocks_)
    if (t.text.texture) SDL_DestroyTexture(t.text.texture);
  for (auto& [k, t] : objectTexts_)
    if (t.laidOut.texture) SDL_DestroyTexture(t.laidOut.texture);
  for (auto* m : {&pictures_, &masks_})
    for (auto& [k, o] : *m)
      if (o.texture) SDL_DestroyTexture(o.texture);
}

std::size_t TreeRenderer::cachedTextures() const {
  return assets_.size() + blocks_.size() + objectTexts_.size() + pictures_.size() + masks_.size();
}

void TreeRenderer::render(const Display& display) {
  ++frame_;
  painted_ = 0;
  pixels_ = 0;
  SDL_RenderSetClipRect(r_, nullptr);
  clip_.reset();
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
  std::optional<Prepared> ready = std::exchange(prepared_, std::nullopt);
  drewPrepared_ = ready && stillHolds(*ready, display);
  if (!drewPrepared_) {
    ready.reset();  // what a stale one holds goes first
    ready = workOut(display);
  }
  const std::vector<PaintItem>& items = ready->items;
  const std::vector<Parts>& parts = ready->parts;
  clearTarget(ready->clear);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PaintItem& item = items[i];
    if (item.alpha <= 0) continue;
    bool drew = false;
    if (parts[i].whole) {
      bool skip = false;
      setClip(item.clip, skip);
      drew = !skip && drawItem(display, item);
    } else {
      // A software GL driver keeps its whole state again for each clip rectangle, some
      // 40 KB each until the frame is drawn: on a GL renderer the quads of fills and of
      // plain copies are cut to the boxes instead, which draws the same pixels.
      const bool cutQuads = !software_ && cutByCorners(item);
      for (const PixelBox& box : parts[i].boxes) {
        setClip(box, cutQuads);
        drew = drawItem(display, item) || drew;
      }
    }
    painted_ += drew;
  }
  SDL_RenderSetClipRect(r_, nullptr);
  clip_.reset();
  cut_.reset();
  evict();
}

void TreeRenderer::clearTarget(const Parts& clear) {
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
  if (clear.whole) {
    SDL_RenderClear(r_);
    if (auto area = targetArea()) pixels_ += area->w * area->h;
    return;
  }
  // Black put in place, as the clear puts it.
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
  for (const PixelBox& b : clear.boxes) {
    const SDL_Rect r{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
    SDL_RenderFillRect(r_, &r);
    pixels_ += static_cast<double>(r.w) * r.h;
  }
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
}

TreeRenderer::PixelBox TreeRenderer::PixelBox::cut(const PixelBox& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

namespace {
int whole(double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); }
}  // namespace

long TreeRenderer::PixelBox::area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }

std::vector<TreeRenderer::PixelBox> TreeRenderer::uncovered(const PixelBox& box, const std::vector<PixelBox>& covers) {
  using Box = PixelBox;
  // A background under a row of cards, each hiding it with two boxes, takes a few dozen.
  constexpr std::size_t kMostBoxes = 64;
  if (box.empty()) return {};
  std::vector<Box> over;
  for (const Box& c : covers)
    if (!box.cut(c).empty()) over.push_back(box.cut(c));
  std::stable_sort(over.begin(), over.end(), [](const Box& a, const Box& b) { return a.area() > b.area(); });
  std::vector<Box> left{box};
  for (const Box& c : over) {
    std::vector<Box> next;
    for (const Box& b : left) {
      const Box in = b.cut(c);
      if (in.empty()) {
        next.push_back(b);
        continue;
      }
      if (b.y0 < in.y0) next.push_back({b.x0, b.y0, b.x1, in.y0});
      if (in.y1 < b.y1) next.push_back({b.x0, in.y1, b.x1, b.y1});
      if (b.x0 < in.x0) next.push_back({b.x0, in.y0, in.x0, in.y1});
      if (in.x1 < b.x1) next.push_back({in.x1, in.y0, b.x1, in.y1});
    }
    if (next.size() <= kMostBoxes) left = std::move(next);
    if (left.empty()) break;
  }
  return left;
}

TreeRenderer::Prepared TreeRenderer::workOut(const Display& display) {
  Prepared p;
  p.display = &display;
  p.frame = loop().frameNumber();
  p.displayChanges = loop().displayChanges();
  if (SDL_GetRendererOutputSize(r_, &p.width, &p.height) != 0) p.width = p.height = -1;
  p.skipCovered = skipCovered_;
  p.items = display.paintList();
  p.parts = visibleParts(display, p.items, p.clear);
  return p;
}

bool TreeRenderer::stillHolds(const Prepared& p, const Display& display) const {
  int w = -1, h = -1;
  if (SDL_GetRendererOutputSize(r_, &w, &h) != 0) w = h = -1;
  return p.display == &display && p.frame == loop().frameNumber() && p.displayChanges == loop().displayChanges() &&
         p.width == w && p.height == h && p.skipCovered == skipCovered_;
}

const std::vector<PaintItem>& TreeRenderer::prepare(const Display& display) {
  prepared_ = workOut(display);
  return prepared_->items;
}

bool TreeRenderer::preparedHidden(std::size_t item) const { return prepared_->parts.at(item).none(); }

bool TreeRenderer::preparedClearHidden() const { return prepared_->clear.none(); }

std::vector<TreeRenderer::Parts> TreeRenderer::visibleParts(const Display& display, const std::vector<PaintItem>& items,
                                                            Parts& clear) {
  std::vector<Parts> parts(items.size());
  clear = {};
  int tw = 0, th = 0;
  if (!skipCovered_ || SDL_GetRendererOutputSize(r_, &tw, &th) != 0) return parts;
  const PixelBox target{0, 0, tw, th};
  // In window pixels, so that a picture hides what lies under it in any layer.
  std::vector<PixelBox> above;
  constexpr std::size_t kMostCovers = 64;
  for (std::size_t i = items.size(); i-- > 0;) {
    const PaintItem& item = items[i];
    if (item.alpha <= 0) continue;
    PixelBox clip = target;
    if (item.clip) {
      // As setClip cuts it.
      clip = clip.cut({whole(std::floor(item.clip->x)), whole(std::floor(item.clip->y)),
                       whole(std::ceil(item.clip->right())), whole(std::ceil(item.clip->bottom()))});
    }
    if (clip.empty()) continue;
    // What it can change; an item whose reach is not known, anywhere in its clip.
    const std::optional<PixelBox> reach = reachOf(display, item);
    const PixelBox r = reach ? reach->cut(clip) : clip;
    if (r.empty()) continue;
    const std::optional<PixelBox> ink = inkOf(item);
    std::vector<PixelBox> shows = uncovered(ink ? ink->cut(r) : r, above);
    if (shows.empty()) {
      parts[i] = {false, {}};
      continue;
    }
    // Cut to what shows, unless that is all it draws anyway.
    if ((shows.size() > 1 || shows[0].area() < r.area()) && cutsExactly(display, item)) parts[i] = {false, std::move(shows)};
    for (const PixelBox& cover : opaqueBoxes(item))
      if (above.size() < kMostCovers && !cover.cut(clip).empty()) above.push_back(cover.cut(clip));
  }
  std::vector<PixelBox> shows = uncovered(target, above);
  if (shows.size() != 1 || shows[0].area() != target.area()) clear = {false, std::move(shows)};
  return parts;
}

std::optional<TreeRenderer::Drawn> TreeRenderer::drawnWith(const Image& img) const {
  if (const auto& mask = img.mask()) {
    auto it = masks_.find(mask.get());
    if (it == masks_.end() || it->second.owner.expired()) return std::nullopt;
    const Owned& o = it->second;
    Drawn d{o.texture, mask->width(), mask->height(), {}};
    d.shape.ink = {0, 0, d.width, d.height};
    // A cover scratched since its texture was made may not be whole.
    if (o.opaque && !mask->dirty()) d.shape.solid = d.shape.ink;
    return d;
  }
  if (img.source() == ImageSource::Asset) {
    auto it = assets_.find(img.path());
    if (it == assets_.end()) return std::nullopt;
    return Drawn{it->second.texture, it->second.width, it->second.height, it->second.shape};
  }
  const auto& px = img.pixels();
  auto it = px ? pictures_.find(px.get()) : pictures_.end();
  if (it == pictures_.end() || it->second.owner.expired()) return std::nullopt;
  return Drawn{it->second.texture, it->second.width, it->second.height, it->second.shape};
}

TreeRenderer::PixelBox TreeRenderer::paddedBox(const RectF& box) {
  return {whole(std::floor(box.x)) - 1, whole(std::floor(box.y)) - 1, whole(std::ceil(box.right())) + 1,
          whole(std::ceil(box.bottom())) + 1};
}

namespace {
// The part of a rectangle showing texels `t` of a texture of w x h, grown by `grow` texels
// on the sides inside the texture (negative: shrunk), and kept within the rectangle.
RectF texelsIn(const RectF& r, const SDL_Rect& t, int w, int h, double grow) {
  auto side = [](double from, double size, int texels, int at, double by) {
    if (at <= 0 || at >= texels) return from + size * std::clamp(at, 0, texels) / texels;
    return from + size * std::clamp(at + by, 0.0, static_cast<double>(texels)) / texels;
  };
  const double x0 = side(r.x, r.w, w, t.x, -grow), x1 = side(r.x, r.w, w, t.x + t.w, grow);
  const double y0 = side(r.y, r.h, h, t.y, -grow), y1 = side(r.y, r.h, h, t.y + t.h, grow);
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}
// Linear filtering reads half a texel each side; another texel is the slack for the
// software renderer's own sampling.
constexpr double kTexelSlack = 1.5;
}  // namespace

std::optional<TreeRenderer::PixelBox> TreeRenderer::reachOf(const Display& display, const PaintItem& item) {
  const DisplayObject& o = *item.object;
  RectF box = item.pixelBounds();
  if (auto* system = dynamic_cast<const ParticleSystem*>(&o)) {
    // Its particles stray from its box: as far as the squares they are drawn on.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const Particle& p : system->particles()) {
      if (p.size <= 0 || p.color.a <= 0) continue;
      const RectF r = particleSquare(item.toPixels, p).bounds({-0.5, -0.5, 1, 1});
      x0 = std::min(x0, r.x), y0 = std::min(y0, r.y), x1 = std::max(x1, r.right()), y1 = std::max(y1, r.bottom());
    }
    if (x1 < x0) return PixelBox{};  // none drawn
    box = {x0, y0, x1 - x0, y1 - y0};
  } else if (o.kind() == ObjectKind::Text) {
    // A text reaches as far as its laid-out texture, laid out here when it changed (as its
    // drawing would), so that a covered text that changes is known covered.
    if (display.outlineTextBoxes()) return std::nullopt;
    const double scale = pixelScale(item.toPixels);
    const Cached* tex = objectText(static_cast<const Text&>(o), scale, !textOffTarget(item.toPixels, o.localBounds()));
    if (!tex) return std::nullopt;
    box = item.toPixels.bounds(textPart(*tex, o.localBounds(), scale));
  }
  return paddedBox(box);
}

std::optional<TreeRenderer::PixelBox> TreeRenderer::inkOf(const PaintItem& item) {
  // A picture's clear texels change nothing.
  const DisplayObject& o = *item.object;
  if (o.kind() != ObjectKind::Image) return std::nullopt;
  const auto drawn = drawnWith(static_cast<const Image&>(o));
  if (!drawn || !drawn->texture || drawn->width <= 0 || drawn->height <= 0 || drawn->shape.ink.w <= 0) return std::nullopt;
  const SDL_Rect& ink = drawn->shape.ink;
  if (ink.x == 0 && ink.y == 0 && ink.w == drawn->width && ink.h == drawn->height) return std::nullopt;
  if (!software_ && plainCopy(item.toPixels, o.localBounds(), drawn->width, drawn->height)) {
    // Sampled at its texels' centres, as in opaqueBoxes: its clear texels reach no pixel.
    const RectF b = item.toPixels.bounds(texelsIn(o.localBounds(), ink, drawn->width, drawn->height, 0));
    return PixelBox{whole(std::floor(b.x)), whole(std::floor(b.y)), whole(std::ceil(b.right())),
                    whole(std::ceil(b.bottom()))};
  }
  return paddedBox(item.toPixels.bounds(texelsIn(o.localBounds(), ink, drawn->width, drawn->height, kTexelSlack)));
}

std::vector<TreeRenderer::PixelBox> TreeRenderer::opaqueBoxes(const PaintItem& item) {
  const DisplayObject& o = *item.object;
  const Affine& m = item.toPixels;
  if (m.b != 0 || m.c != 0 || m.a == 0 || m.d == 0) return {};
  const SDL_Color c = toSdl(o.color(), item.alpha);
  if (c.a != 255) return {};
  // The pixels inside the quad as the renderer is given it (in floats): a pixel whose
  // centre is inside is painted by a rasteriser; a software copy paints from the corner
  // cut to a whole pixel for the size cut so.
  std::vector<PixelBox> boxes;
  auto add = [&](const RectF& solid) {
    PointF p[4];
    corners(m, solid, p);
    auto span = [](double a, double b, int& lo, int& hi) {
      const float f0 = static_cast<float>(std::min(a, b)), f1 = static_cast<float>(std::max(a, b));
      if (std::abs(f0) > 1e6f || std::abs(f1) > 1e6f) return false;
      lo = static_cast<int>(std::ceil(f0));
      hi = std::min(static_cast<int>(std::floor(f1)), static_cast<int>(f0) + static_cast<int>(f1 - f0));
      return true;
    };
    PixelBox b;
    if (span(p[0].x, p[2].x, b.x0, b.x1) && span(p[0].y, p[2].y, b.y0, b.y1) && !b.empty()) boxes.push_back(b);
  };
  if (o.kind() == ObjectKind::Rect) {
    add(o.localBounds());
    return boxes;
  }
  if (o.kind() != ObjectKind::Image) return {};
  // Untinted, and the pixels of its texture's solid parts (a masked one's with the mask on).
  const auto& img = static_cast<const Image&>(o);
  if (c.r != 255 || c.g != 255 || c.b != 255) return {};
  const auto drawn = drawnWith(img);
  if (!drawn || !drawn->texture) return {};
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  if (SDL_GetTextureBlendMode(drawn->texture, &mode) != 0 || mode != SDL_BLENDMODE_BLEND) return {};
  const bool sampledAtCentres = !software_ && plainCopy(m, o.localBounds(), drawn->width, drawn->height);
  for (const SDL_Rect& s : {drawn->shape.solid, drawn->shape.moreSolid}) {
    if (s.w <= 0 || s.h <= 0) continue;
    RectF solid = o.localBounds();
    if (sampledAtCentres) {
      // A rasteriser samples a plain copy at its texels' centres: its solid texels are
      // solid pixels.
      solid = texelsIn(solid, s, drawn->width, drawn->height, 0);
    } else if (s.x > 0 || s.y > 0 || s.x + s.w < drawn->width || s.y + s.h < drawn->height) {
      // Where it ends inside the texture, filtering reads the texels beyond; and a pixel
      // less, for a software copy may lie a pixel aside.
      solid = texelsIn(solid, s, drawn->width, drawn->height, -kTexelSlack);
      const double px = 1 / std::abs(m.a), py = 1 / std::abs(m.d);
      const double x0 = solid.x + (s.x > 0 ? px : 0), x1 = solid.right() - (s.x + s.w < drawn->width ? px : 0);
      const double y0 = solid.y + (s.y > 0 ? py : 0), y1 = solid.bottom() - (s.y + s.h < drawn->height ? py : 0);
      if (x1 <= x0 || y1 <= y0) continue;
      solid = {x0, y0, x1 - x0, y1 - y0};
    }
    add(solid);
  }
  return boxes;
}

bool TreeRenderer::plainCopy(const Affine& m, const RectF& r, int width, int height) const {
  if (m.b != 0 || m.c != 0 || m.a <= 0 || m.d <= 0) return false;
  PointF p[4];
  corners(m, r, p);
  const float x0 = static_cast<float>(p[0].x), y0 = static_cast<float>(p[0].y);
  const float x1 = static_cast<float>(p[2].x), y1 = static_cast<float>(p[2].y);
  return x0 == std::floor(x0) && y0 == std::floor(y0) && x1 - x0 == static_cast<float>(width) &&
         y1 - y0 == static_cast<float>(height);
}

bool TreeRenderer::cutsExactly(const Display& display, const PaintItem& item) {
  // A rasteriser's clip only drops pixels; so does a software renderer's, for fills and
  // plain copies, but a scaled copy it samples again from where the clip cuts it.
  const DisplayObject& o = *item.object;
  if (dynamic_cast<const ParticleSystem*>(&o)) return !software_;
  switch (o.kind()) {
    case ObjectKind::Rect:
      return true;
    case ObjectKind::Image: {
      // A placeholder's outline is drawn as lines, which a clip may move.
      const auto drawn = drawnWith(static_cast<const Image&>(o));
      if (!drawn || !drawn->texture) return false;
      return !software_ || plainCopy(item.toPixels, o.localBounds(), drawn->width, drawn->height);
    }
    case ObjectKind::Text: {
      if (display.outlineTextBoxes()) return false;
      if (!software_) return true;
      const double scale = pixelScale(item.toPixels);
      const Cached* tex = objectText(static_cast<const Text&>(o), scale, false);
      return tex && plainCopy(item.toPixels, textPart(*tex, o.localBounds(), scale), tex->part.w, tex->part.h);
    }
    case ObjectKind::Group:
      return true;
  }
  return false;
}

bool TreeRenderer::cutByCorners(const PaintItem& item) const {
  const DisplayObject& o = *item.object;
  const Affine& m = item.toPixels;
  if (dynamic_cast<const ParticleSystem*>(&o) || m.b != 0 || m.c != 0) return false;
  if (o.kind() == ObjectKind::Rect) return true;
  if (o.kind() != ObjectKind::Image) return false;
  // A placeholder's outline is drawn as lines.
  const auto drawn = drawnWith(static_cast<const Image&>(o));
  return drawn && drawn->texture && plainCopy(m, o.localBounds(), drawn->width, drawn->height);
}

void TreeRenderer::setClip(const std::optional<RectF>& clip, bool& skip) {
  skip = false;
  clip_.reset();
  cut_.reset();
  if (!clip) {
    SDL_RenderSetClipRect(r_, nullptr);
    return;
  }
  int x0 = static_cast<int>(std::floor(clip->x)), y0 = static_cast<int>(std::floor(clip->y));
  int x1 = static_cast<int>(std::ceil(clip->right())), y1 = static_cast<int>(std::ceil(clip->bottom()));
  if (x1 <= x0 || y1 <= y0) {
    skip = true;  // an empty clip shows nothing (SDL would read it as "no clip")
    return;
  }
  SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
  SDL_RenderSetClipRect(r_, &r);
  clip_ = RectF{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x1 - x0),
                static_cast<double>(y1 - y0)};
}

std::optional<RectF> TreeRenderer::targetArea() const {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(r_, &w, &h) != 0) return std::nullopt;
  RectF target{0, 0, static_cast<double>(w), static_cast<double>(h)};
  return clip_ ? clip_->intersect(target) : target;
}

bool TreeRenderer::onTarget(const RectF& pixels) const {
  auto area = targetArea();
  if (!area) return true;
  return pixels.right() > area->x && pixels.x < area->right() && pixels.bottom() > area->y &&
         pixels.y < area->bottom();
}

void TreeRenderer::setClip(const PixelBox& box, bool cutQuads) {
  const SDL_Rect r{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
  SDL_RenderSetClipRect(r_, cutQuads ? nullptr : &r);
  cut_.reset();
  if (cutQuads) cut_ = box;
  clip_ = RectF{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.w),
                static_cast<double>(r.h)};
}

bool TreeRenderer::drawItem(const Display& display, const PaintItem& item) {
  const DisplayObject& o = *item.object;
  if (auto* system = dynamic_cast<const ParticleSystem*>(&o))
    return paintParticles(item, *system);  // its particles stray from its own box: each is culled
  // Wholly off the target (a card waiting above the screen): not drawn, and its pictures
  // are not made into textures until it shows. Texts are culled by their laid-out size.
  if (o.kind() != ObjectKind::Text && !onTarget(item.pixelBounds())) return false;
  switch (o.kind()) {
    case ObjectKind::Rect:
      fillRect(item.toPixels, o.localBounds(), toSdl(o.color(), item.alpha));
      break;
    case ObjectKind::Image:
      paintImage(item, static_cast<const Image&>(o));
      break;
    case ObjectKind::Text:
      return paintText(display, item, static_cast<const Text&>(o));
    case ObjectKind::Group:
      break;
  }
  return true;
}

void TreeRenderer::corners(const Affine& m, const RectF& r, PointF p[4]) const {
  p[0] = m.apply(r.x, r.y), p[1] = m.apply(r.right(), r.y), p[2] = m.apply(r.right(), r.bottom());
  p[3] = m.apply(r.x, r.bottom());
}

namespace {
// One side of an upright quad, from a to b with texture coordinates ua to ub, cut to the
// pixels lo to hi: an end inside keeps its place, a cut one has its coordinate where it
// lies, so that every pixel left samples where the whole quad's does. False when nothing
// is left.
bool cutSide(float& a, float& b, float& ua, float& ub, int lo, int hi) {
  const double a0 = a, b0 = b, ua0 = ua, ub0 = ub;
  const auto at = [&](double x) { return static_cast<float>(ua0 + (x - a0) / (b0 - a0) * (ub0 - ua0)); };
  const bool rising = a <= b;
  float &low = rising ? a : b, &high = rising ? b : a;
  float &uLow = rising ? ua : ub, &uHigh = rising ? ub : ua;
  if (high <= lo || low >= hi) return false;
  if (low < lo) low = static_cast<float>(lo), uLow = at(lo);
  if (high > hi) high = static_cast<float>(hi), uHigh = at(hi);
  return true;
}
}  // namespace

void TreeRenderer::quad(SDL_Texture* texture, const Affine& m, const RectF& r, SDL_Color c, const RectF& from) {
  PointF p[4];
  corners(m, r, p);
  auto u0 = static_cast<float>(from.x), v0 = static_cast<float>(from.y);
  auto u1 = static_cast<float>(from.right()), v1 = static_cast<float>(from.bottom());
  float x0 = static_cast<float>(p[0].x), y0 = static_cast<float>(p[0].y);
  float x1 = static_cast<float>(p[2].x), y1 = static_cast<float>(p[2].y);
  if (cut_) {
    // Only upright ones are cut so (cutByCorners).
    if (!cutSide(x0, x1, u0, u1, cut_->x0, cut_->x1) || !cutSide(y0, y1, v0, v1, cut_->y0, cut_->y1)) return;
    p[0] = {x0, y0}, p[1] = {x1, y0}, p[2] = {x1, y1}, p[3] = {x0, y1};
  }
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = SDL_Vertex{{static_cast<float>(p[i].x), static_cast<float>(p[i].y)}, c, {uv[i][0], uv[i][1]}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(r_, texture, v, 4, idx, 6);
  count(p);
}

void TreeRenderer::fillRect(const Affine& m, const RectF& local, SDL_Color color) {
  if (color.a == 0) return;
  quad(nullptr, m, local, color);
}

void TreeRenderer::line(const Affine& m, PointF a, PointF b, SDL_Color color) {
  PointF p = m.apply(a.x, a.y), q = m.apply(b.x, b.y);
  SDL_SetRenderDrawColor(r_, color.r, color.g, color.b, color.a);
  SDL_RenderDrawLineF(r_, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(q.x),
                      static_cast<float>(q.y));
}

void TreeRenderer::outlineRect(const Affine& m, const RectF& r, SDL_Color color) {
  PointF c[4] = {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.bottom()}, {r.x, r.bottom()}};
  for (int i = 0; i < 4; ++i) line(m, c[i], c[(i + 1) % 4], color);
}

// ---- Images

namespace {
bool complete(const std::shared_ptr<const DecodedImage>& px) {
  return px && px->width > 0 && px->rgba.size() >= static_cast<std::size_t>(px->width) * px->height * 4;
}
// An image's pixels, or its asset file's decoded now when the image holds none.
std::shared_ptr<const DecodedImage> pixelsOf(const Image& img) {
  if (complete(img.pixels())) return img.pixels();
  auto again = Display::instance().assetPixels(img);
  return complete(again) ? again : nullptr;
}
}  // namespace

SDL_Texture* TreeRenderer::imageTexture(const Image& img) {
  if (img.source() == ImageSource::Asset) {
    auto it = assets_.find(img.path());
    if (it == assets_.end()) {
      // Nothing is kept for a picture that is missing or does not decode: the file may
      // come with a later download.
      auto px = pixelsOf(img);
      if (!px) return nullptr;
      Cached c;
      c.texture = textureFromRgba(r_, px->width, px->height, px->rgba.data(), false);
      c.width = px->width;
      c.height = px->height;
      c.shape = shapeOf(px->rgba, px->width, px->height);
      it = assets_.emplace(img.path(), std::move(c)).first;
    }
    it->second.used = frame_;
    if (auto self = img.weak_from_this(); !it->second.shownBy.contains(self)) it->second.shownBy.insert(std::move(self));
    // The texture lives as long as this renderer: the decoded copy can go.
    if (it->second.texture) Display::instance().releasePixels(img);
    return it->second.texture;
  }
  const auto& px = img.pixels();
  if (!complete(px)) return nullptr;
  // Documents and bytes can change under one name: keyed by their pixels. New pixels can
  // take the address of pixels freed since the last eviction: that texture is not theirs.
  auto& o = pictures_[px.get()];
  if (o.texture && o.owner.expired()) {
    SDL_DestroyTexture(o.texture);
    o.texture = nullptr;
  }
  if (!o.texture) {
    o.owner = px;
    o.texture = textureFromRgba(r_, px->width, px->height, px->rgba.data(), false);
    o.width = px->width;
    o.height = px->height;
    o.shape = shapeOf(px->rgba, px->width, px->height);
  }
  return o.texture;
}

SDL_Texture* TreeRenderer::maskTexture(const Image& img) {
  const auto& mask = img.mask();
  const int mw = mask->width(), mh = mask->height();
  if (mw <= 0 || mh <= 0) return nullptr;
  auto& o = masks_[mask.get()];
  // The cover's pixels with the mask's alpha put on, row by row (a new card's cover is
  // made whole in one frame).
  auto maskedRows = [&](int x0, int y0, int w, int h, std::uint8_t* out) {
    const std::uint8_t* alpha = mask->data().data();
    for (int y = 0; y < h; ++y) {
      const std::size_t at = static_cast<std::size_t>(y0 + y) * mw + x0;
      const std::uint8_t* b = &o.base[at * 4];
      const std::uint8_t* m = alpha + at;
      std::uint8_t* row = out + static_cast<std::size_t>(y) * w * 4;
      for (int x = 0; x < w; ++x, b += 4, row += 4) {
        row[0] = b[0], row[1] = b[1], row[2] = b[2];
        row[3] = static_cast<std::uint8_t>((b[3] * m[x] + 127) / 255);
      }
    }
  };
  if (!o.texture || o.owner.expired()) {
    if (o.texture) SDL_DestroyTexture(o.texture);
    o.owner = mask;
    o.width = mw;
    o.height = mh;
    // The cover's pixels sampled at the mask's size (white when there are none: the
    // tint then gives the colour).
    o.base.assign(static_cast<std::size_t>(mw) * mh * 4, 255);
    if (auto px = pixelsOf(img)) {
      std::vector<int> columns(mw);
      for (int x = 0; x < mw; ++x) columns[x] = std::min(px->width - 1, x * px->width / mw);
      for (int y = 0; y < mh; ++y) {
        const int sy = std::min(px->height - 1, y * px->height / mh);
        const std::uint8_t* src = &px->rgba[static_cast<std::size_t>(sy) * px->width * 4];
        std::uint8_t* dst = &o.base[static_cast<std::size_t>(y) * mw * 4];
        if (px->width == mw) {
          std::memcpy(dst, src, static_cast<std::size_t>(mw) * 4);
          continue;
        }
        for (int x = 0; x < mw; ++x) std::memcpy(dst + x * 4, src + columns[x] * 4, 4);
      }
    }
    std::vector<std::uint8_t> all(o.base.size());
    maskedRows(0, 0, mw, mh, all.data());
    o.opaque = allOpaque(all);
    // A fresh texture takes everything and leaves the dirty rectangle to the renderers
    // that already hold one.
    o.texture = textureFromRgba(r_, mw, mh, all.data(), true);
    return o.texture;
  }
  if (auto d = mask->takeDirty(); d && d->w > 0 && d->h > 0) {
    std::vector<std::uint8_t> rect(static_cast<std::size_t>(d->w) * d->h * 4);
    maskedRows(d->x, d->y, d->w, d->h, rect.data());
    // Opaque as long as nothing is scratched (a mask filled again is whole again).
    if (!allOpaque(rect)) {
      o.opaque = false;
    } else if (!o.opaque) {
      o.opaque = allOpaque(o.base) && std::all_of(mask->data().begin(), mask->data().end(),
                                                  [](std::uint8_t a) { return a == 255; });
    }
    SDL_Rect r{d->x, d->y, d->w, d->h};
    SDL_UpdateTexture(o.texture, &r, rect.data(), d->w * 4);
  }
  return o.texture;
}

bool TreeRenderer::drawPicture(const Affine& m, const RectF& box, const std::string& path) {
  const std::string key = "file:" + path;
  auto it = assets_.find(key);
  if (it == assets_.end()) {
    Cached c;
    if (auto img = loadImageFile(path)) {
      // Kept small: these are thumbnails.
      double f = std::min(1.0, 256.0 / std::max(img->width, img->height));
      ImageBuffer small = f < 1 ? scaleImage(*img, std::max(1, static_cast<int>(img->width * f)),
                                             std::max(1, static_cast<int>(img->height * f)), ScaleFilter::Linear)
                                : std::move(*img);
      c.texture = textureFromRgba(r_, small.width, small.height, small.pixels.data(), false);
      c.width = small.width;
      c.height = small.height;
    }
    it = assets_.emplace(key, std::move(c)).first;
  }
  it->second.used = frame_;
  if (!it->second.texture) return false;
  double f = std::min(box.w / it->second.width, box.h / it->second.height);
  double w = it->second.width * f, h = it->second.height * f;
  quad(it->second.texture, m, {box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h}, {255, 255, 255, 255});
  return true;
}

void TreeRenderer::paintImage(const PaintItem& item, const Image& img) {
  SDL_Texture* tex = img.mask() ? maskTexture(img) : imageTexture(img);
  if (!tex) {
    paintPlaceholder(item, img);
    return;
  }
  quad(tex, item.toPixels, img.localBounds(), toSdl(img.color(), item.alpha));
}

void TreeRenderer::paintPlaceholder(const PaintItem& item, const Image& img) {
  RectF r = img.localBounds();
  fillRect(item.toPixels, r, toSdl({90, 90, 110, 200}, item.alpha));
  outlineRect(item.toPixels, r, toSdl({230, 230, 230, 255}, item.alpha));
  // The file's name, as large as fits (down to a small size, then cut at the front).
  std::string name = baseName(img.label());
  TextBlock label{{{name, "", 14, {255, 255, 255, 255}}}, 0, TextAlign::Center};
  LaidOutText probe = layoutText(label, 1);
  for (double size = std::min(14.0, r.h / 3); size >= 6; size -= 1) {
    label.pieces[0].size = size;
    probe = layoutText(label, 1);
    if (probe.width <= r.w - 4) break;
  }
  while (probe.width > r.w - 4 && name.size() > 4) {
    name.erase(0, 1);
    while (!name.empty() && (static_cast<unsigned char>(name[0]) & 0xC0) == 0x80) name.erase(0, 1);
    label.pieces[0].text = "…" + name;
    probe = layoutText(label, 1);
  }
  if (probe.width > r.w) return;
  label.wrapWidth = r.w;
  RectF box{r.x, r.y + std::max(0.0, (r.h - probe.height) / 2), r.w, std::min(r.h, probe.height)};
  drawText(item.toPixels, box, label, item.alpha, false);
}

// ---- Particles

SDL_Texture* TreeRenderer::assetTexture(const std::string& path) {
  auto it = assets_.find(path);
  if (it == assets_.end()) {
    Cached c;
    auto file = Display::instance().assetFile(path);
    if (auto img = file ? loadImageFile(*file) : std::nullopt) {
      c.texture = textureFromRgba(r_, img->width, img->height, img->pixels.data(), false);
      c.width = img->width;
      c.height = img->height;
      if (!software_) {  // only a rasteriser cuts particles
        std::vector<std::uint8_t> alpha;
        for (std::size_t i = 3; i < img->pixels.size(); i += 4) alpha.push_back(img->pixels[i]);
        c.reach = std::make_shared<ParticleReach>(alpha, img->width, img->height);
      }
    }
    it = assets_.emplace(path, std::move(c)).first;
  }
  it->second.used = frame_;
  return it->second.texture;
}

namespace {
// Below this many pixels across, a particle costs the GL driver more in the triangles of
// its cut than it saves in pixels.
constexpr double kLeastCutParticle = 96;
}  // namespace

bool TreeRenderer::paintParticles(const PaintItem& item, const ParticleSystem& system) {
  const auto& particles = system.particles();
  if (particles.empty()) return false;
  // The renderers all have plain blending and adding; a file's additive blend adds.
  const bool additive = system.config().blendDestination == kBlendOne;
  SDL_Texture* tex = assetTexture(system.texturePath());
  if (tex) SDL_SetTextureBlendMode(tex, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  // A rasteriser draws each on the part of its square that can still show: a pixel moves
  // only where a texel's alpha times the particle's (of 255 each) comes to half of 255.
  ParticleReach* reach = tex && !software_ && skipCovered_ ? assets_.at(system.texturePath()).reach.get() : nullptr;
  const double scale = pixelScale(item.toPixels);
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  v.reserve(particles.size() * 4);
  idx.reserve(particles.size() * 6);
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Particle& p : particles) {
    if (p.size <= 0 || p.color.a <= 0) continue;
    Affine m = particleSquare(item.toPixels, p);
    if (!onTarget(m.bounds({-0.5, -0.5, 1, 1}))) continue;
    auto ch = [](double x) { return static_cast<Uint8>(std::clamp(std::lround(x * 255), 0L, 255L)); };
    SDL_Color colour{ch(p.color.r), ch(p.color.g), ch(p.color.b), ch(p.color.a * item.alpha)};
    if (colour.a == 0) continue;  // it changes no pixel
    int base = static_cast<int>(v.size());
    const std::vector<PointF>* outline = reach ? &reach->outline((128 + colour.a - 1) / colour.a) : nullptr;
    if (outline && outline->empty()) continue;
    if (outline && p.size * scale >= kLeastCutParticle) {
      // A fan around the centre.
      auto vertex = [&](PointF u) {
        const PointF q = m.apply(u.x, u.y);
        v.push_back({{static_cast<float>(q.x), static_cast<float>(q.y)}, colour,
                     {static_cast<float>(u.x + 0.5), static_cast<float>(u.y + 0.5)}});
      };
      vertex({0, 0});
      std::vector<PointF> drawn;
      for (const PointF& u : *outline) vertex(u), drawn.push_back(m.apply(u.x, u.y));
      count(std::move(drawn));
      const int n = static_cast<int>(outline->size());
      for (int i = 0; i < n; ++i) idx.insert(idx.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
      continue;
    }
    PointF c[4] = {m.apply(-0.5, -0.5), m.apply(0.5, -0.5), m.apply(0.5, 0.5), m.apply(-0.5, 0.5)};
    count(c);
    for (int i = 0; i < 4; ++i)
      v.push_back({{static_cast<float>(c[i].x), static_cast<float>(c[i].y)}, colour, {uv[i][0], uv[i][1]}});
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
  }
  if (v.empty()) return false;
  SDL_RenderGeometry(r_, tex, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
  return true;
}

// ---- Text

namespace {
std::uint64_t textHash(const TextBlock& block, double scale, int width, int height, bool shadow) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::size_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(std::hash<double>{}(scale)), mix(static_cast<std::size_t>(width)), mix(static_cast<std::size_t>(height));
  mix(std::hash<double>{}(block.wrapWidth)), mix(static_cast<std::size_t>(block.align)), mix(shadow);
  for (const auto& p : block.pieces) {
    mix(std::hash<std::string>{}(p.text)), mix(std::hash<std::string>{}(p.font)), mix(std::hash<double>{}(p.size));
    mix((std::size_t{p.color.r} << 24) | (p.color.g << 16) | (p.color.b << 8) | p.color.a);
  }
  return h;
}
bool sameBlock(const TextBlock& a, const TextBlock& b) {
  if (a.wrapWidth != b.wrapWidth || a.align != b.align || a.pieces.size() != b.pieces.size()) return false;
  for (std::size_t i = 0; i < a.pieces.size(); ++i) {
    const TextPiece &x = a.pieces[i], &y = b.pieces[i];
    if (x.text != y.text || x.font != y.font || x.size != y.size || x.color.r != y.color.r || x.color.g != y.color.g ||
        x.color.b != y.color.b || x.color.a != y.color.a)
      return false;
  }
  return true;
}
}  // namespace

const TreeRenderer::Cached* TreeRenderer::textTexture(const TextBlock& block, double scale, int width, int height,
                                                      bool shadow) {
  const std::uint64_t key = textHash(block, scale, width, height, shadow);
  auto [from, to] = blocks_.equal_range(key);
  for (auto it = from; it != to; ++it) {
    BlockText& t = it->second;
    if (t.scale == scale && t.width == width && t.height == height && t.shadow == shadow && sameBlock(t.block, block)) {
      t.text.used = frame_;
      return t.text.texture ? &t.text : nullptr;
    }
  }
  auto it = blocks_.emplace(key, BlockText{block, scale, width, height, shadow, {}});
  Cached& c = it->second.text;
  c.used = frame_;
  return makeText(c, block, scale, width, height, shadow) ? &c : nullptr;
}

bool TreeRenderer::makeText(Cached& c, const TextBlock& block, double scale, int width, int height, bool shadow) {
  LaidOutText layout = layoutText(block, scale);
  const int boxWidth = width;
  width = std::clamp(std::max(width, static_cast<int>(std::ceil(layout.width))), 1, kMaxTextPixels);
  height = std::clamp(std::max(height, static_cast<int>(std::ceil(layout.height))), 1, kMaxTextPixels);
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!canvas) return false;
  SDL_FillRect(canvas, nullptr, 0);
  SDL_Rect ink{0, 0, 0, 0};  // what the runs drew on
  const double shadowOffset = shadow ? std::max(1.0, scale * 1.5) : 0;
  for (const auto& line : layout.lines) {
    double offset = block.align == TextAlign::Center ? (boxWidth - line.width) / 2
                    : block.align == TextAlign::Right ? boxWidth - line.width
                                                      : 0;
    for (const auto& run : line.runs) {
      const TextPiece& piece = block.pieces[run.piece];
      TTF_Font* font = fonts::open(piece.font, fontPixels(piece.size, scale));
      if (!font || run.text.empty()) continue;
      // Baselines line up across pieces of different sizes.
      int y = static_cast<int>(std::lround(line.top + line.ascent - TTF_FontAscent(font)));
      int x = static_cast<int>(std::lround(offset + run.x));
      auto blit = [&](SDL_Color colour, int dx, int dy, SDL_BlendMode mode) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, run.text.c_str(), colour);
        if (!s) return;
        SDL_SetSurfaceBlendMode(s, mode);
        SDL_Rect at{x + dx, y + dy, s->w, s->h};
        SDL_UnionRect(&ink, &at, &ink);
        SDL_BlitSurface(s, nullptr, canvas, &at);
        SDL_FreeSurface(s);
      };
      if (shadow) {
        int d = static_cast<int>(std::lround(shadowOffset));
        blit({0, 0, 0, static_cast<Uint8>(piece.color.a * 0.6)}, d, d, SDL_BLENDMODE_NONE);
        blit(piece.color, 0, 0, SDL_BLENDMODE_BLEND);
      } else {
        blit(piece.color, 0, 0, SDL_BLENDMODE_NONE);  // runs never overlap: copy keeps straight alpha
      }
    }
  }
  // The texture holds the drawn part alone (a short word in a wide box is most of a box's
  // pixels), with a clear border so that filtering at its edges reads what the whole box had.
  constexpr int kBorder = 2;
  SDL_Rect whole{0, 0, width, height}, part{0, 0, 1, 1};
  if (ink.w > 0 && ink.h > 0) {
    SDL_Rect grown{ink.x - kBorder, ink.y - kBorder, ink.w + 2 * kBorder, ink.h + 2 * kBorder};
    if (!SDL_IntersectRect(&grown, &whole, &part)) part = {0, 0, 1, 1};
  }
  c.texture = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, part.w, part.h);
  if (c.texture)
    SDL_UpdateTexture(c.texture, nullptr,
                      static_cast<const Uint8*>(canvas->pixels) + part.y * canvas->pitch + part.x * 4, canvas->pitch);
  SDL_FreeSurface(canvas);
  if (!c.texture) return false;
  SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(c.texture, SDL_ScaleModeLinear);
  c.width = width;
  c.height = height;
  c.part = part;
  return true;
}

bool TreeRenderer::textOffTarget(const Affine& m, const RectF& box) const {
  // A laid-out text only grows right and down from its box's corner: unturned, a corner
  // past the target's right or bottom edge (a panel waiting below the screen) stays off
  // it, and the text is not laid out.
  if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0)
    if (auto area = targetArea()) {
      PointF corner = m.apply(box.x, box.y);
      if (corner.x >= area->right() || corner.y >= area->bottom()) return true;
    }
  return false;
}

void TreeRenderer::textPixels(const RectF& box, double scale, int& w, int& h) {
  w = std::clamp(static_cast<int>(std::ceil(box.w * scale)), 1, kMaxTextPixels);
  h = std::clamp(static_cast<int>(std::ceil(box.h * scale)), 1, kMaxTextPixels);
}

RectF TreeRenderer::textPart(const Cached& tex, const RectF& box, double scale) {
  return {box.x + tex.part.x / scale, box.y + tex.part.y / scale, tex.part.w / scale, tex.part.h / scale};
}

bool TreeRenderer::drawText(const Affine& m, const RectF& box, const TextBlock& block, double alpha, bool shadow) {
  if (textOffTarget(m, box)) return false;
  int w = 0, h = 0;
  textPixels(box, pixelScale(m), w, h);
  const Cached* tex = textTexture(block, pixelScale(m), w, h, shadow);
  return tex && drawLaidOut(*tex, m, box, alpha);
}

bool TreeRenderer::drawLaidOut(const Cached& tex, const Affine& m, const RectF& box, double alpha) {
  const double scale = pixelScale(m);
  RectF drawn{box.x, box.y, tex.width / scale, tex.height / scale};
  if (!onTarget(m.bounds(drawn))) return false;
  const RectF part = textPart(tex, box, scale);
  const auto a = static_cast<Uint8>(std::clamp(alpha, 0.0, 1.0) * 255);
  quad(tex.texture, m, part, SDL_Color{255, 255, 255, a});
  return true;
}

namespace {
TextBlock blockOf(const Text& text) {
  TextBlock block;
  block.wrapWidth = text.boxWidth();
  block.align = text.align();
  SDL_Color base = toSdl(text.color(), 1.0);
  base.a = 255;  // the box's own alpha goes on the whole texture
  for (const TextSpan& span : text.spans()) {
    TextPiece piece{span.text, text.font(), text.size(), base};
    if (!span.style.empty()) {
      const TextStyle& st = text.styles().at(span.style);
      if (!st.font.empty()) piece.font = st.font;
      if (st.size > 0) piece.size = st.size;
      piece.color = toSdl({st.r * 255, st.g * 255, st.b * 255, st.a * 255}, 1.0);
    }
    block.pieces.push_back(std::move(piece));
  }
  return block;
}
}  // namespace

bool TreeRenderer::ObjectText::madeFrom(const Text& t, double s) const {
  // The colour's alpha goes on when drawn: a fade does not lay the text out again.
  const Color c = t.color(), mine = color;
  return scale == s && t.text() == text && t.font() == font && t.size() == size && t.align() == align &&
         t.boxWidth() == boxWidth && t.boxHeight() == boxHeight && c.r == mine.r && c.g == mine.g && c.b == mine.b &&
         t.styles() == styles;
}

const TreeRenderer::Cached* TreeRenderer::objectText(const Text& text, double scale, bool make) {
  auto it = objectTexts_.find(&text);
  if (it != objectTexts_.end() && !it->second.owner.expired() && it->second.madeFrom(text, scale)) {
    it->second.laidOut.used = frame_;
    return it->second.laidOut.texture ? &it->second.laidOut : nullptr;
  }
  if (!make) return nullptr;
  ObjectText& o = objectTexts_[&text];
  if (o.laidOut.texture) SDL_DestroyTexture(o.laidOut.texture);
  o = ObjectText{text.weak_from_this(), text.text(), text.font(), text.size(), text.align(), text.boxWidth(),
                 text.boxHeight(), text.color(), text.styles(), scale, {}};
  o.laidOut.used = frame_;
  const TextBlock block = blockOf(text);
  if (block.pieces.empty()) return nullptr;
  int w = 0, h = 0;
  textPixels(text.localBounds(), scale, w, h);
  return makeText(o.laidOut, block, scale, w, h, fonts::shadowed(text.font())) ? &o.laidOut : nullptr;
}

bool TreeRenderer::paintText(const Display& display, const PaintItem& item, const Text& text) {
  const RectF box = text.localBounds();
  const double alpha = item.alpha * text.color().a / 255.0;
  bool drawn = false;
  if (!textOffTarget(item.toPixels, box))
    if (const Cached* tex = objectText(text, pixelScale(item.toPixels), true))
      drawn = drawLaidOut(*tex, item.toPixels, box, alpha);
  if (!display.outlineTextBoxes()) return drawn;
  const TextBlock block = blockOf(text);
  // Debug outlines: the box white, the laid-out text blue, each baseline red.
  outlineRect(item.toPixels, box, {255, 255, 255, 255});
  if (block.pieces.empty()) return drawn;
  const double scale = pixelScale(item.toPixels);
  LaidOutText layout = layoutText(block, scale);
  for (const auto& l : layout.lines) {
    double offset = block.align == TextAlign::Center ? (box.w * scale - l.width) / 2
                    : block.align == TextAlign::Right ? box.w * scale - l.width
                                                      : 0;
    RectF lr{box.x + offset / scale, box.y + l.top / scale, l.width / scale, l.height / scale};
    outlineRect(item.toPixels, lr, {60, 120, 255, 255});
    double by = box.y + (l.top + l.ascent) / scale;
    line(item.toPixels, {lr.x, by}, {lr.right(), by}, {255, 40, 40, 255});
  }
  return drawn;
}

void TreeRenderer::evict() {
  auto stale = [&](const Cached& c) {
    if (frame_ - c.used <= kTextKeepFrames) return false;
    if (c.texture) SDL_DestroyTexture(c.texture);
    return true;
  };
  std::erase_if(blocks_, [&](auto& entry) { return stale(entry.second.text); });
  // A text's own goes with it, or when it has not shown for as long.
  std::erase_if(objectTexts_, [&](auto& entry) {
    if (!entry.second.owner.expired() && frame_ - entry.second.laidOut.used <= kTextKeepFrames) return false;
    if (entry.second.laidOut.texture) SDL_DestroyTexture(entry.second.laidOut.texture);
    return true;
  });
  std::vector<std::map<std::string, Cached>::iterator> unshown;
  for (auto it = assets_.begin(); it != assets_.end(); ++it) {
    if (it->second.used == frame_) continue;
    std::erase_if(it->second.shownBy, [](const auto& w) { return w.expired(); });
    if (it->second.shownBy.empty()) unshown.push_back(it);
  }
  std::sort(unshown.begin(), unshown.end(), [](auto a, auto b) { return a->second.used > b->second.used; });
  std::size_t kept = 0;
  for (auto it : unshown) {
    std::size_t bytes = static_cast<std::size_t>(it->second.width) * it->second.height * 4;
    if (kept + bytes <= kUnshownAssetBytes) {
      kept += bytes;
      continue;
    }
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    assets_.erase(it);
  }
  for (auto* m : {&pictures_, &masks_})
    for (auto it = m->begin(); it != m->end();) {
      if (it->second.owner.expired()) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        it = m->erase(it);
      } else {
        ++it;
      }
    }
}

}  // namespace platform::sdl
