#include "platform/backend/sdl/tree-renderer.h"

#include <SDL_ttf.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/core/log.h"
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

TreeRenderer::Painter& sharedPainter() {
  static TreeRenderer::Painter p;
  return p;
}

std::string baseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  return name.empty() ? path : name;
}

// Pixels blended onto the target as the software renderer's blit blends RGBA32 onto
// RGBA32: each product shifted down by 8, the source's alpha times 255 in the alpha,
// nothing of a clear pixel and all of an opaque one; four at a time without branches.
void blendRow(std::uint8_t* d, const std::uint8_t* s, int n) {
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i alphaLane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  auto two = [&](__m128i sv, __m128i dv) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, 0xFF), 0xFF);
    const __m128i mixed = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sv, _mm_or_si128(a, alphaLane)), 8),
                                        _mm_srli_epi16(_mm_mullo_epi16(dv, _mm_xor_si128(a, full)), 8));
    const __m128i clear = _mm_cmpeq_epi16(a, zero), opaque = _mm_cmpeq_epi16(a, full);
    return _mm_or_si128(_mm_andnot_si128(_mm_or_si128(clear, opaque), mixed),
                        _mm_or_si128(_mm_and_si128(clear, dv), _mm_and_si128(opaque, sv)));
  };
  const __m128i alphas = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= n; i += 4, s += 16, d += 16) {
    const __m128i sb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Four clear or four opaque pixels (most of a picture) need no arithmetic.
    const __m128i sa = _mm_and_si128(sb, alphas);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, _mm_setzero_si128())) == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphas)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), sb);
      continue;
    }
    const __m128i db = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i lo = two(_mm_unpacklo_epi8(sb, zero), _mm_unpacklo_epi8(db, zero));
    const __m128i hi = two(_mm_unpackhi_epi8(sb, zero), _mm_unpackhi_epi8(db, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i, s += 4, d += 4) {
    const unsigned a = s[3];
    if (a == 0) continue;
    if (a == 255) {
      std::memcpy(d, s, 4);
      continue;
    }
    const unsigned na = 255 - a;
    d[0] = static_cast<std::uint8_t>((s[0] * a >> 8) + (d[0] * na >> 8));
    d[1] = static_cast<std::uint8_t>((s[1] * a >> 8) + (d[1] * na >> 8));
    d[2] = static_cast<std::uint8_t>((s[2] * a >> 8) + (d[2] * na >> 8));
    d[3] = static_cast<std::uint8_t>((a * 255 >> 8) + (d[3] * na >> 8));
  }
}

}  // namespace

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
    TTF_Font* font = metrics(p);
    for (const std::string& tok : tokens(block.pieces[p].text)) {
      if (tok == "\n") {
        endLine(p);
        continue;
      }
      double w = textWidth(font, tok);
      if (tok != " " && wrap > 0 && line.width > 0 && line.width + w > wrap + 0.5) endLine(p);
      if (tok == " " && line.runs.empty() && !out.lines.empty()) continue;  // no blank at a wrapped line's start
      addText(p, tok, w);
    }
  }
  endLine(lastPiece);
  return out;
}

TreeRenderer::TreeRenderer(SDL_Renderer* renderer) : r_(renderer) {
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

SDL_Surface* TreeRenderer::directTarget() const {
  SDL_Surface* s = canvasSurface(r_);
  if (!s || s->format->format != SDL_PIXELFORMAT_RGBA32 || SDL_GetRenderTarget(r_) || SDL_MUSTLOCK(s)) return nullptr;
  // Written in the renderer's own pixels only: no scale, the viewport the whole surface.
  float sx = 0, sy = 0;
  SDL_RenderGetScale(r_, &sx, &sy);
  SDL_Rect view{};
  SDL_RenderGetViewport(r_, &view);
  if (sx != 1 || sy != 1 || view.x != 0 || view.y != 0 || view.w != s->w || view.h != s->h) return nullptr;
  return s;
}

void TreeRenderer::setPainterForAll(Painter painter) { sharedPainter() = std::move(painter); }

TreeRenderer::~TreeRenderer() {
  if (sheet_) SDL_DestroyTexture(sheet_);
  for (auto* m : {&assets_, &texts_})
    for (auto& [k, c] : *m)
      if (c.texture) SDL_DestroyTexture(c.texture);
  for (auto* m : {&pictures_, &masks_})
    for (auto& [k, o] : *m)
      if (o.texture) SDL_DestroyTexture(o.texture);
}

std::size_t TreeRenderer::cachedTextures() const {
  return assets_.size() + texts_.size() + pictures_.size() + masks_.size();
}

void TreeRenderer::render(const Display& display) {
  ++frame_;
  painted_ = 0;
  target_ = software_ ? directTarget() : nullptr;
  SDL_RenderSetClipRect(r_, nullptr);
  SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
  SDL_RenderClear(r_);
  for (const PaintItem& item : display.paintList()) paintItem(display, item);
  target_ = nullptr;
  SDL_RenderSetClipRect(r_, nullptr);
  clip_.reset();
  evict();
}

void TreeRenderer::setClip(const std::optional<RectF>& clip, bool& skip) {
  skip = false;
  clip_.reset();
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

void TreeRenderer::paintItem(const Display& display, const PaintItem& item) {
  bool skip = false;
  setClip(item.clip, skip);
  if (skip || item.alpha <= 0) return;
  if (const Painter& hook = extra_ ? extra_ : sharedPainter(); hook && hook(r_, item)) return;
  const DisplayObject& o = *item.object;
  if (auto* system = dynamic_cast<const ParticleSystem*>(&o)) {
    paintParticles(item, *system);  // its particles stray from its own box: each is culled
    return;
  }
  // Wholly off the target (a card waiting above the screen): not drawn, and its pictures
  // are not made into textures until it shows. Texts are culled by their laid-out size.
  if (o.kind() != ObjectKind::Text) {
    if (!onTarget(item.pixelBounds())) return;
    ++painted_;
  }
  switch (o.kind()) {
    case ObjectKind::Rect:
      fillRect(item.toPixels, o.localBounds(), toSdl(o.color(), item.alpha));
      break;
    case ObjectKind::Image:
      paintImage(item, static_cast<const Image&>(o));
      break;
    case ObjectKind::Text:
      paintText(display, item, static_cast<const Text&>(o));
      break;
    case ObjectKind::Group:
      break;
  }
}

void TreeRenderer::corners(const Affine& m, const RectF& r, PointF p[4]) const {
  p[0] = m.apply(r.x, r.y), p[1] = m.apply(r.right(), r.y), p[2] = m.apply(r.right(), r.bottom());
  p[3] = m.apply(r.x, r.bottom());
  if (software_ && m.b == 0 && m.c == 0) {
    // The software renderer takes an upright quad as a copy of size (right - left) in
    // floats, cut to whole pixels: at a fractional place that can come out a pixel short
    // of the texture's size, which sends the copy through its scaled path (off the edge,
    // scaling the whole picture first). A whole size stays whole: the corner is moved
    // toward zero onto a grid where corner plus size is exact, which keeps its pixel.
    auto exact = [](double& lo, double& hi) {
      const double size = std::round(hi - lo);
      if (size == 0 || std::abs(hi - lo - size) > 1e-3 || std::abs(lo) >= 4096 || std::abs(hi) >= 4096) return;
      lo = std::trunc(lo * 1024) / 1024;
      hi = lo + size;
    };
    exact(p[0].x, p[2].x);
    exact(p[0].y, p[2].y);
    p[1] = {p[2].x, p[0].y};
    p[3] = {p[0].x, p[2].y};
  }
}

void TreeRenderer::quad(SDL_Texture* texture, const Affine& m, const RectF& r, SDL_Color c, const RectF& from) {
  PointF p[4];
  corners(m, r, p);
  const auto u0 = static_cast<float>(from.x), v0 = static_cast<float>(from.y);
  const auto u1 = static_cast<float>(from.right()), v1 = static_cast<float>(from.bottom());
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = SDL_Vertex{{static_cast<float>(p[i].x), static_cast<float>(p[i].y)}, c, {uv[i][0], uv[i][1]}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(r_, texture, v, 4, idx, 6);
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
      // The software renderer's stay readable, for drawScaled.
      c.texture = textureFromRgba(r_, px->width, px->height, px->rgba.data(), software_);
      c.width = px->width;
      c.height = px->height;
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
    // A fresh texture takes everything and leaves the dirty rectangle to the renderers
    // that already hold one.
    o.texture = textureFromRgba(r_, mw, mh, all.data(), true);
    return o.texture;
  }
  if (auto d = mask->takeDirty(); d && d->w > 0 && d->h > 0) {
    std::vector<std::uint8_t> rect(static_cast<std::size_t>(d->w) * d->h * 4);
    maskedRows(d->x, d->y, d->w, d->h, rect.data());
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
  const SDL_Color c = toSdl(img.color(), item.alpha);
  const bool plain = c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
  if (plain && target_ && drawScaled(tex, item.toPixels, img.localBounds())) return;
  quad(tex, item.toPixels, img.localBounds(), c);
}

namespace {

// Where the software renderer's linear scaling samples along one side: the first step's
// place and the step in 16.16 fixed point, and how many pixels at each end take the edge.
struct ScaleSteps {
  std::int64_t start = 0;
  int step = 0, lowPad = 0, highPad = 0;
};

ScaleSteps scaleSteps(int from, int to) {
  ScaleSteps s;
  s.step = static_cast<int>((static_cast<std::int64_t>(from) << 16) / to);
  // The first pixel's centre, rounded as the renderer rounds it, back at the pixel's origin.
  const std::int64_t half = 1 << 15;
  s.start = static_cast<int>(((static_cast<std::int64_t>(s.step) * half + 0x8000) >> 16)) - half;
  std::int64_t at = s.start;
  for (int i = 0; i < to; ++i, at += s.step) {
    if (at < 0) {
      ++s.lowPad;
    } else if (static_cast<int>(static_cast<std::uint32_t>(at) >> 16) > from - 2) {
      ++s.highPad;
    }
  }
  return s;
}

// Two rows of texels mixed by weights of 0..128 that add up to 128, kept in 16 bits.
void mixRows(const std::uint8_t* top, const std::uint8_t* bottom, unsigned high, unsigned low, int n,
             std::uint16_t* out) {
  int k = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i h = _mm_set1_epi16(static_cast<short>(high)), l = _mm_set1_epi16(static_cast<short>(low));
  for (; k + 16 <= n; k += 16) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + k));
    auto mix = [&](__m128i tt, __m128i bb) { return _mm_add_epi16(_mm_mullo_epi16(tt, h), _mm_mullo_epi16(bb, l)); };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), mix(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), mix(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero)));
  }
#endif
  for (; k < n; ++k) out[k] = static_cast<std::uint16_t>(top[k] * high + bottom[k] * low);
}

// A texel pair's columns in 16-bit products of two rows, mixed by a column weight of
// 0..128 as the software renderer's linear scaling mixes them.
inline void mixColumns(const std::uint16_t* v, int weight, std::uint8_t* out) {
#ifdef __SSE2__
  const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
  const __m128i w = _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(weight) << 16) | (128u - weight)));
  const __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8)), w);
  const __m128i px = _mm_srli_epi32(sum, 14);
  const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(px, px), px));
  std::memcpy(out, &packed, 4);
#else
  for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((v[c] * (128 - weight) + v[c + 4] * weight) >> 14);
#endif
}

// From about this many pixels on, a scaled picture blended here is quicker than the
// renderer's own scaled blend.
constexpr int kScaledOnCanvasPixels = 128 * 128;

}  // namespace

bool TreeRenderer::drawScaled(SDL_Texture* tex, const Affine& m, const RectF& r) {
  if (m.b != 0 || m.c != 0 || m.a <= 0 || m.d <= 0) return false;
  int tw = 0, th = 0, access = 0;
  Uint32 format = 0;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  if (SDL_QueryTexture(tex, &format, &access, &tw, &th) != 0 || format != SDL_PIXELFORMAT_RGBA32 ||
      access != SDL_TEXTUREACCESS_STREAMING || SDL_GetTextureBlendMode(tex, &mode) != 0 || mode != SDL_BLENDMODE_BLEND)
    return false;
  // The rectangle the renderer makes of the quad: its corner and size in floats, cut.
  PointF p[4];
  corners(m, r, p);
  const auto x0 = static_cast<float>(p[0].x), y0 = static_cast<float>(p[0].y);
  const SDL_Rect d{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(static_cast<float>(p[2].x) - x0),
                   static_cast<int>(static_cast<float>(p[2].y) - y0)};
  if ((d.w == tw && d.h == th) || d.w <= 0 || d.h <= 0 || tw < 2 || th < 2 || d.w > 0xFFFF || d.h > 0xFFFF) return false;
  // A small one is as quick the renderer's way.
  if (d.w * d.h < kScaledOnCanvasPixels) return false;
  // Wholly inside the target and its clip: the renderer's own clipping then changes nothing.
  auto area = targetArea();
  if (!area || d.x < area->x || d.y < area->y || d.x + d.w > area->right() || d.y + d.h > area->bottom()) return false;
  void* texels = nullptr;
  int texPitch = 0;
  if (SDL_LockTexture(tex, nullptr, &texels, &texPitch) != 0) return false;
  SDL_RenderFlush(r_);  // what is queued goes on first

  // Scaled as the renderer scales (linear, in 7-bit weights: rows first into 16-bit
  // products, then columns), and blended on a row at a time.
  const ScaleSteps across = scaleSteps(tw, d.w), down = scaleSteps(th, d.h);
  std::vector<int> column(d.w), weight(d.w);
  std::int64_t at = across.start + static_cast<std::int64_t>(across.lowPad) * across.step;
  for (int j = 0; j < d.w; ++j) {
    if (j < across.lowPad) {
      column[j] = 0, weight[j] = 0;
    } else if (j >= d.w - across.highPad) {
      column[j] = tw - 2, weight[j] = 128;
    } else {
      column[j] = static_cast<int>(static_cast<std::uint32_t>(at) >> 16);
      weight[j] = static_cast<int>((at >> 9) & 127);
      at += across.step;
    }
  }
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(tw) * 4 + 8);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(d.w) * 4);
  std::int64_t down0 = down.start;
  for (int i = 0; i < d.h; ++i, down0 += down.step) {
    const bool edge = i < down.lowPad || i > d.h - 1 - down.highPad;
    const int index = edge ? (i < down.lowPad ? 0 : th - 1) : static_cast<int>(static_cast<std::uint32_t>(down0) >> 16);
    const unsigned low = edge ? 0 : static_cast<unsigned>((down0 >> 9) & 127), high = 128 - low;
    const auto* top = static_cast<const std::uint8_t*>(texels) + static_cast<std::size_t>(index) * texPitch;
    const std::uint8_t* bottom = edge ? top : top + texPitch;
    mixRows(top, bottom, high, low, tw * 4, rows.data());
    // Where both rows are clear the pixels come out clear, and blend to nothing.
    int first = 0, last = tw - 1;
    while (first < tw && rows[static_cast<std::size_t>(first) * 4 + 3] == 0) ++first;
    if (first == tw) continue;
    while (rows[static_cast<std::size_t>(last) * 4 + 3] == 0) --last;
    const int from = static_cast<int>(std::lower_bound(column.begin(), column.end(), first - 1) - column.begin());
    const int to = static_cast<int>(std::upper_bound(column.begin(), column.end(), last) - column.begin());
    for (int j = from; j < to; ++j) mixColumns(&rows[static_cast<std::size_t>(column[j]) * 4], weight[j], &line[j * 4]);
    blendRow(static_cast<std::uint8_t*>(target_->pixels) + static_cast<std::size_t>(d.y + i) * target_->pitch +
                 (d.x + from) * 4,
             &line[static_cast<std::size_t>(from) * 4], to - from);
  }
  SDL_UnlockTexture(tex);
  return true;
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
    }
    it = assets_.emplace(path, std::move(c)).first;
  }
  it->second.used = frame_;
  return it->second.texture;
}

void TreeRenderer::paintParticles(const PaintItem& item, const ParticleSystem& system) {
  const auto& particles = system.particles();
  if (particles.empty()) return;
  // The renderers all have plain blending and adding; a file's additive blend adds.
  const bool additive = system.config().blendDestination == kBlendOne;
  if (software_) {
    if (paintParticlesInSheet(item, system, additive)) ++painted_;
    return;
  }
  SDL_Texture* tex = assetTexture(system.texturePath());
  if (tex) SDL_SetTextureBlendMode(tex, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  v.reserve(particles.size() * 4);
  idx.reserve(particles.size() * 6);
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Particle& p : particles) {
    if (p.size <= 0 || p.color.a <= 0) continue;
    Affine m = item.toPixels * Affine::translate(p.pos.x, p.pos.y) * Affine::rotateDegrees(p.rotation) *
               Affine::scale(p.size, p.size);
    PointF c[4] = {m.apply(-0.5, -0.5), m.apply(0.5, -0.5), m.apply(0.5, 0.5), m.apply(-0.5, 0.5)};
    if (!onTarget(m.bounds({-0.5, -0.5, 1, 1}))) continue;
    auto ch = [](double x) { return static_cast<Uint8>(std::clamp(std::lround(x * 255), 0L, 255L)); };
    SDL_Color colour{ch(p.color.r), ch(p.color.g), ch(p.color.b), ch(p.color.a * item.alpha)};
    int base = static_cast<int>(v.size());
    for (int i = 0; i < 4; ++i)
      v.push_back({{static_cast<float>(c[i].x), static_cast<float>(c[i].y)}, colour, {uv[i][0], uv[i][1]}});
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
  }
  if (v.empty()) return;
  ++painted_;
  SDL_RenderGeometry(r_, tex, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

const ImageBuffer* TreeRenderer::particleImage(const std::string& path) {
  auto it = particleImages_.find(path);
  if (it == particleImages_.end()) {
    auto file = Display::instance().assetFile(path);
    std::optional<ImageBuffer> img = file ? loadImageFile(*file) : std::nullopt;
    it = particleImages_.emplace(path, img ? std::move(*img) : ImageBuffer()).first;
  }
  return it->second.empty() ? nullptr : &it->second;
}

namespace {

// The steps k in [0, n) where f0 + df * k lies in [-0.5, 0.5).
void narrowToUnit(double f0, double df, int n, int& lo, int& hi) {
  if (std::abs(df) < 1e-12) {
    if (f0 < -0.5 || f0 >= 0.5) hi = lo;
    return;
  }
  double a = (-0.5 - f0) / df, b = (0.5 - f0) / df;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, static_cast<int>(std::ceil(a - 1e-9)));
  hi = std::min(hi, std::min(n, static_cast<int>(std::ceil(b - 1e-9))));
}

}  // namespace

bool TreeRenderer::makeSheet() {
  if (!sheet_) {
    sheet_ = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, kSheetSize, kSheetSize);
    if (sheet_) SDL_SetTextureScaleMode(sheet_, SDL_ScaleModeLinear);
  }
  return sheet_ != nullptr;
}

bool TreeRenderer::paintParticlesInSheet(const PaintItem& item, const ParticleSystem& system, bool additive) {
  int tw = 0, th = 0;
  if (SDL_GetRendererOutputSize(r_, &tw, &th) != 0 || tw <= 0 || th <= 0) return false;
  RectF area = clip_ ? clip_->intersect({0, 0, double(tw), double(th)}) : RectF{0, 0, double(tw), double(th)};
  struct Placed {
    Affine toLocal;  // pixels to the particle's unit square around its centre
    SDL_Rect at;     // window pixels
    SDL_Rect cell;   // in the sheet
    std::uint8_t r, g, b, a;
  };
  std::vector<Placed> placed;
  auto ch = [](double x) { return static_cast<std::uint8_t>(std::clamp(std::lround(x * 255), 0L, 255L)); };
  // Cells go on shelves of the sheet; what does not fit waits for the next round.
  int shelfX = 0, shelfY = 0, shelfH = 0;
  // Each particle's pixels, row by row, go into its cell of the sheet or, on a canvas,
  // straight onto the target blended as the sheet's copy would blend them.
  const bool direct = target_ && !additive;
  // n pixels of a row from step `from` on: the texel under each (nearest), tinted.
  auto sampleRow = [](const ImageBuffer& img, const Placed& q, PointF u, int from, int n, std::uint8_t* out) {
    // White particles (coins) keep the texel's colour: only its alpha is scaled.
    const bool white = q.r == 255 && q.g == 255 && q.b == 255;
    const int w = img.width, h = img.height;
    const std::uint8_t* texels = img.pixels.data();
    // Stepped along the row in 32.32 fixed point.
    const double toFixed = 4294967296.0;
    auto fx = static_cast<std::int64_t>(std::floor((u.x + q.toLocal.a * from + 0.5) * w * toFixed));
    auto fy = static_cast<std::int64_t>(std::floor((u.y + q.toLocal.b * from + 0.5) * h * toFixed));
    const auto dx = static_cast<std::int64_t>(q.toLocal.a * w * toFixed);
    const auto dy = static_cast<std::int64_t>(q.toLocal.b * h * toFixed);
    for (int k = 0; k < n; ++k, fx += dx, fy += dy, out += 4) {
      const int sx = std::clamp(static_cast<int>(fx >> 32), 0, w - 1);
      const int sy = std::clamp(static_cast<int>(fy >> 32), 0, h - 1);
      const std::uint8_t* t = texels + (static_cast<std::size_t>(sy) * w + sx) * 4;
      if (white && q.a == 255) {
        std::memcpy(out, t, 4);  // the texel as it is
        continue;
      }
      if (white) {
        out[0] = t[0], out[1] = t[1], out[2] = t[2];
      } else {
        out[0] = static_cast<std::uint8_t>(t[0] * q.r / 255);
        out[1] = static_cast<std::uint8_t>(t[1] * q.g / 255);
        out[2] = static_cast<std::uint8_t>(t[2] * q.b / 255);
      }
      out[3] = static_cast<std::uint8_t>(t[3] * q.a / 255);
    }
  };
  auto flush = [&] {
    if (placed.empty()) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (direct) {
      SDL_RenderFlush(r_);  // what is queued goes on first
      pixels = target_->pixels;
      pitch = target_->pitch;
    } else if (SDL_LockTexture(sheet_, nullptr, &pixels, &pitch) != 0) {
      return;
    }
    const ImageBuffer* img = particleImage(system.texturePath());
    std::vector<std::uint8_t> line;
    for (const Placed& q : placed) {
      const SDL_Rect& to = direct ? q.at : q.cell;
      for (int y = 0; y < q.at.h; ++y) {
        auto* row = static_cast<std::uint8_t*>(pixels) + static_cast<std::size_t>(to.y + y) * pitch + to.x * 4;
        if (!direct) std::memset(row, 0, static_cast<std::size_t>(q.at.w) * 4);
        PointF u = q.toLocal.apply(q.at.x + 0.5, q.at.y + y + 0.5);
        int lo = 0, hi = q.at.w;
        narrowToUnit(u.x, q.toLocal.a, q.at.w, lo, hi);
        narrowToUnit(u.y, q.toLocal.b, q.at.w, lo, hi);
        if (hi <= lo) continue;
        // On a canvas the row's pixels are made apart, then blended on.
        std::uint8_t* out = row + lo * 4;
        if (direct) {
          line.resize(static_cast<std::size_t>(hi - lo) * 4);
          out = line.data();
        }
        if (img) {
          sampleRow(*img, q, u, lo, hi - lo, out);
        } else {
          const std::uint8_t plain[4] = {q.r, q.g, q.b, q.a};
          for (int k = 0; k < hi - lo; ++k) std::memcpy(out + k * 4, plain, 4);
        }
        if (direct) blendRow(row + lo * 4, out, hi - lo);
      }
    }
    if (!direct) {
      SDL_UnlockTexture(sheet_);
      for (const Placed& q : placed) SDL_RenderCopy(r_, sheet_, &q.cell, &q.at);
    }
    placed.clear();
    shelfX = shelfY = shelfH = 0;
  };

  if (!direct && !makeSheet()) return false;
  if (!direct) SDL_SetTextureBlendMode(sheet_, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  bool drew = false;
  for (const Particle& p : system.particles()) {
    if (p.size <= 0 || p.color.a <= 0) continue;
    Affine m = item.toPixels * Affine::translate(p.pos.x, p.pos.y) * Affine::rotateDegrees(p.rotation) *
               Affine::scale(p.size, p.size);
    std::uint8_t a = ch(p.color.a * item.alpha);
    if (a == 0 || !m.invertible()) continue;
    RectF b = m.bounds({-0.5, -0.5, 1, 1}).intersect(area);
    if (b.empty()) continue;
    int x0 = static_cast<int>(std::floor(b.x)), y0 = static_cast<int>(std::floor(b.y));
    int w = static_cast<int>(std::ceil(b.right())) - x0, h = static_cast<int>(std::ceil(b.bottom())) - y0;
    if (w > kSheetSize || h > kSheetSize) continue;  // larger than the whole screen's worth: not a particle
    if (shelfX + w > kSheetSize) shelfX = 0, shelfY += shelfH, shelfH = 0;
    if (shelfY + h > kSheetSize) {
      flush();
    }
    placed.push_back({m.inverse(), {x0, y0, w, h}, {shelfX, shelfY, w, h}, ch(p.color.r), ch(p.color.g),
                      ch(p.color.b), a});
    shelfX += w;
    shelfH = std::max(shelfH, h);
    drew = true;
  }
  flush();
  return drew;
}

// ---- Text

const TreeRenderer::Cached* TreeRenderer::textTexture(const TextBlock& block, double scale, int width, int height,
                                                      bool shadow) {
  std::ostringstream key;
  key << scale << '|' << width << 'x' << height << '|' << block.wrapWidth << '|' << static_cast<int>(block.align)
      << '|' << shadow;
  for (const auto& p : block.pieces)
    key << '|' << p.font << '/' << p.size << '/' << int(p.color.r) << ',' << int(p.color.g) << ',' << int(p.color.b)
        << ',' << int(p.color.a) << '/' << p.text.size() << ':' << p.text;
  auto& c = texts_[key.str()];
  c.used = frame_;
  if (c.texture) return &c;

  LaidOutText layout = layoutText(block, scale);
  const int boxWidth = width;
  width = std::clamp(std::max(width, static_cast<int>(std::ceil(layout.width))), 1, kMaxTextPixels);
  height = std::clamp(std::max(height, static_cast<int>(std::ceil(layout.height))), 1, kMaxTextPixels);
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!canvas) return nullptr;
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
  // The software renderer's texts stay readable (streaming): a faded one is put on from
  // its pixels (see drawFaded).
  c.texture = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32,
                                software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, part.w, part.h);
  if (c.texture)
    SDL_UpdateTexture(c.texture, nullptr,
                      static_cast<const Uint8*>(canvas->pixels) + part.y * canvas->pitch + part.x * 4, canvas->pitch);
  SDL_FreeSurface(canvas);
  if (!c.texture) return nullptr;
  SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(c.texture, SDL_ScaleModeLinear);
  c.width = width;
  c.height = height;
  c.part = part;
  return &c;
}

bool TreeRenderer::drawText(const Affine& m, const RectF& box, const TextBlock& block, double alpha, bool shadow) {
  // A laid-out text only grows right and down from its box's corner: unturned, a corner
  // past the target's right or bottom edge (a panel waiting below the screen) stays off
  // it, and the text is not laid out.
  if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0)
    if (auto area = targetArea()) {
      PointF corner = m.apply(box.x, box.y);
      if (corner.x >= area->right() || corner.y >= area->bottom()) return false;
    }
  double scale = pixelScale(m);
  int w = std::clamp(static_cast<int>(std::ceil(box.w * scale)), 1, kMaxTextPixels);
  int h = std::clamp(static_cast<int>(std::ceil(box.h * scale)), 1, kMaxTextPixels);
  const Cached* tex = textTexture(block, scale, w, h, shadow);
  if (!tex) return false;
  RectF drawn{box.x, box.y, tex->width / scale, tex->height / scale};
  if (!onTarget(m.bounds(drawn))) return false;
  RectF part{box.x + tex->part.x / scale, box.y + tex->part.y / scale, tex->part.w / scale, tex->part.h / scale};
  const auto a = static_cast<Uint8>(std::clamp(alpha, 0.0, 1.0) * 255);
  if (a == 255 || !software_ || !drawFaded(*tex, a, m, part))
    quad(tex->texture, m, part, SDL_Color{255, 255, 255, a});
  return true;
}

bool TreeRenderer::drawFaded(const Cached& text, Uint8 alpha, const Affine& m, const RectF& drawn) {
  const int w = text.part.w, h = text.part.h;
  if (w > kSheetSize || h > kSheetSize || !makeSheet()) return false;
  // A software texture's lock hands out its own pixels, so they can be read.
  void* from = nullptr;
  int fromPitch = 0;
  if (SDL_LockTexture(text.texture, nullptr, &from, &fromPitch) != 0) return false;
  void* to = nullptr;
  int toPitch = 0;
  SDL_Rect cell{0, 0, w, h};
  if (SDL_LockTexture(sheet_, &cell, &to, &toPitch) != 0) {
    SDL_UnlockTexture(text.texture);
    return false;
  }
  // The box's alpha as the software renderer's modulation takes it (truncated).
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const std::uint8_t*>(from) + static_cast<std::size_t>(y) * fromPitch;
    auto* d = static_cast<std::uint8_t*>(to) + static_cast<std::size_t>(y) * toPitch;
    for (int x = 0; x < w * 4; x += 4) {
      d[x] = s[x], d[x + 1] = s[x + 1], d[x + 2] = s[x + 2];
      d[x + 3] = static_cast<std::uint8_t>(s[x + 3] * alpha / 255);
    }
  }
  SDL_UnlockTexture(sheet_);
  SDL_UnlockTexture(text.texture);
  SDL_SetTextureBlendMode(sheet_, SDL_BLENDMODE_BLEND);
  const double k = 1.0 / kSheetSize;
  quad(sheet_, m, drawn, {255, 255, 255, 255}, {0, 0, w * k, h * k});
  return true;
}

void TreeRenderer::paintText(const Display& display, const PaintItem& item, const Text& text) {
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
  const RectF box = text.localBounds();
  const bool shadow = fonts::shadowed(text.font());
  const double alpha = item.alpha * text.color().a / 255.0;
  if (!block.pieces.empty() && drawText(item.toPixels, box, block, alpha, shadow)) ++painted_;
  if (!display.outlineTextBoxes()) return;
  // Debug outlines: the box white, the laid-out text blue, each baseline red.
  outlineRect(item.toPixels, box, {255, 255, 255, 255});
  if (block.pieces.empty()) return;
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
}

void TreeRenderer::evict() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.used > kTextKeepFrames) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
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
