/*
 * Turns a particle system into one list of triangles and draws it with a single SDL call. Corners
 * are put into pixels here on the CPU, four vertices and six indices a particle, and the texture
 * is uploaded for that call and destroyed after it. Only the decoded pixels outlive a paint, in a
 * cache shared by all renderers.
 */
#include "platform/backend/sdl/particle-painter.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/backend/sdl/tree-renderer.h"
#include "platform/core/log.h"
#include "platform/display/particles.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"

namespace platform::sdl {

namespace {

// Decoded once per path. Textures belong to one renderer, and renderers come and go (a
// screenshot makes its own), so each paint uploads its own small texture.
const ImageBuffer* particlePixels(const std::string& path) {
  auto file = Display::instance().assetFile(path);
  if (!file) {
    static std::set<std::string> told;
    // Logged once a path, but the file is looked for on every call, so one that turns up later is
    // used.
    if (told.insert(path).second) log("particle texture missing", path);
    return nullptr;
  }
  // A failed decode is kept as nullopt, so the file is neither read nor logged again. Map entries
  // stay in place as others are added, which keeps the returned pointers valid.
  static std::map<std::string, std::optional<ImageBuffer>> cache;  // by file
  auto it = cache.find(*file);
  if (it == cache.end()) {
    std::optional<ImageBuffer> img;
    if (auto bytes = files::readPath(*file)) img = decodeImage(*bytes);
    if (!img) log("particle texture unreadable", path);
    it = cache.emplace(*file, std::move(img)).first;
  }
  return it->second ? &*it->second : nullptr;
}

SDL_BlendMode blendOf(const ParticleConfig& c) {
  return c.blendDestination == kBlendOne ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

// Clamped before scaling, so values past 1 give 255 instead of wrapping; 0.5 gives 128.
Uint8 byte(double v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

bool paintParticles(SDL_Renderer* r, const PaintItem& item) {
  auto system = dynamic_cast<const ParticleSystem*>(item.object.get());
  if (!system) return false;
  const auto& particles = system->particles();
  if (particles.empty()) return true;

  std::vector<SDL_Vertex> verts;
  std::vector<int> idx;
  verts.reserve(particles.size() * 4);
  idx.reserve(particles.size() * 6);
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const double corner[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  for (const Particle& p : particles) {
    if (p.size <= 0 || p.color.a <= 0) continue;
    // Applied right to left: scaled, turned, moved, then taken to pixels. Unturned, with size 20
    // at (100, 50), the corner (0.5, 0.5) lands on (110, 60) before toPixels.
    Affine m = item.toPixels * Affine::translate(p.pos.x, p.pos.y) * Affine::rotateDegrees(p.rotation) *
               Affine::scale(p.size, p.size);
    SDL_Color c{byte(p.color.r), byte(p.color.g), byte(p.color.b), byte(p.color.a * item.alpha)};
    // Taken from the vertices so far, as skipped particles add none: the third one drawn starts at
    // 8 and uses 8, 9, 10 and 8, 10, 11.
    int base = static_cast<int>(verts.size());
    for (int i = 0; i < 4; ++i) {
      PointF q = m.apply(corner[i][0], corner[i][1]);
      verts.push_back({{static_cast<float>(q.x), static_cast<float>(q.y)}, c, {uv[i][0], uv[i][1]}});
    }
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
  }
  // Every particle may have been skipped; the item still counts as painted.
  if (verts.empty()) return true;

  SDL_BlendMode mode = blendOf(system->config());
  SDL_Texture* texture = nullptr;
  if (const ImageBuffer* px = particlePixels(system->texturePath())) {
    texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, px->width, px->height);
    if (texture) {
      SDL_UpdateTexture(texture, nullptr, px->pixels.data(), px->width * 4);
      SDL_SetTextureBlendMode(texture, mode);
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
  }
  SDL_BlendMode before = SDL_BLENDMODE_BLEND;
  SDL_GetRenderDrawBlendMode(r, &before);
  // SDL takes the blend mode from the texture when there is one and from the renderer otherwise,
  // so both are set, and the renderer's is put back for whatever draws next.
  SDL_SetRenderDrawBlendMode(r, mode);
  SDL_RenderGeometry(r, texture, verts.data(), static_cast<int>(verts.size()), idx.data(),
                     static_cast<int>(idx.size()));
  SDL_SetRenderDrawBlendMode(r, before);
  if (texture) SDL_DestroyTexture(texture);
  return true;
}

void installParticlePainter() { TreeRenderer::setPainterForAll(&paintParticles); }

}  // namespace platform::sdl
