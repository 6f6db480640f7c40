/*
 * Opens an SDL window with its renderer, builds a software renderer over a memory surface, and
 * reads drawn pixels back into an ImageBuffer. Both factories fill an object step by step and
 * return null at the first failure; the destructors therefore accept a partly built object.
 * Drawing goes through the raw renderer pointers, which the Window or Canvas owns, so nothing may
 * use them after it is destroyed.
 */
#include "platform/backend/sdl/video.h"

#include <algorithm>

#include "platform/core/log.h"

namespace platform::sdl {

std::unique_ptr<Window> Window::open(const WindowOptions& o) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log("video", "no display", SDL_GetError());
    return nullptr;
  }
  // Created only once the video subsystem has started, because the destructor always quits it and
  // the two calls must pair up.
  std::unique_ptr<Window> w(new Window);
  w->viewWidth_ = o.viewWidth > 0 ? o.viewWidth : 960;
  w->viewHeight_ = o.viewHeight > 0 ? o.viewHeight : 640;
  // The view's size is settled first because it is the default here: a pixelWidth of 0 with a view
  // of 960 opens a window 960 pixels wide.
  int pw = o.pixelWidth > 0 ? o.pixelWidth : w->viewWidth_;
  int ph = o.pixelHeight > 0 ? o.pixelHeight : w->viewHeight_;
  // No high-DPI scaling: window coordinates are pixels, so input and drawing agree.
  Uint32 flags = o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw, ph, flags);
  if (!w->window_) {
    log("video", "cannot open a window", SDL_GetError());
    return nullptr;  // the destructor ends the video subsystem
  }
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (w->renderer_) {
    w->accelerated_ = true;
  } else {
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!w->renderer_) {
    log("video", "no renderer", SDL_GetError());
    return nullptr;  // the destructor closes the window
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(w->renderer_, &info) == 0) log("video", "renderer", info.name);
  // Applies to fills and lines; a texture carries its own blend mode.
  SDL_SetRenderDrawBlendMode(w->renderer_, SDL_BLENDMODE_BLEND);
  return w;
}

Window::~Window() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::pixelSize(int& w, int& h) const {
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) SDL_GetWindowSize(window_, &w, &h);
}

void Window::clear() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
}

void Window::present() { SDL_RenderPresent(renderer_); }

std::unique_ptr<Canvas> Canvas::create(int width, int height) {
  std::unique_ptr<Canvas> c(new Canvas);
  // A size of zero or less becomes 1, so there is a surface to draw on. RGBA32 means the bytes R,
  // G, B, A in memory on either endianness, the layout pixels() copies unchanged.
  c->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width > 0 ? width : 1, height > 0 ? height : 1, 32,
                                               SDL_PIXELFORMAT_RGBA32);
  if (!c->surface_) return nullptr;
  c->renderer_ = SDL_CreateSoftwareRenderer(c->surface_);
  if (!c->renderer_) {
    log("video", "no software renderer", SDL_GetError());
    return nullptr;
  }
  SDL_SetRenderDrawBlendMode(c->renderer_, SDL_BLENDMODE_BLEND);
  return c;
}

Canvas::~Canvas() {
  // The renderer draws into the surface, so it goes first.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void Canvas::clear() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
}

ImageBuffer Canvas::pixels() const {
  ImageBuffer img(surface_->w, surface_->h);
  SDL_LockSurface(surface_);
  // Row by row, since the surface's pitch may be larger than the width times 4 bytes.
  for (int y = 0; y < surface_->h; ++y)
    SDL_memcpy(img.at(0, y), static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch,
               static_cast<size_t>(surface_->w) * 4);
  SDL_UnlockSurface(surface_);
  return img;
}

ImageBuffer readPixels(SDL_Renderer* renderer) {
  int w = 0, h = 0;
  if (SDL_Texture* target = SDL_GetRenderTarget(renderer)) {
    SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
  } else {
    SDL_GetRendererOutputSize(renderer, &w, &h);
  }
  ImageBuffer img(w, h);
  if (img.empty()) return img;
  // In bands: the renderer copies what it reads once more before converting it, and a
  // whole frame's copy would be the largest allocation of a run.
  constexpr int kBand = 64;
  // A height of 150 is read as bands of 64, 64 and 22 rows, starting at 0, 64 and 128.
  for (int y = 0; y < h; y += kBand) {
    SDL_Rect band{0, y, w, std::min(kBand, h - y)};
    // Each band lands directly in its own rows of the image. If one fails, the loop stops and the
    // image is still returned at full size, with the rows from that band on not filled in.
    if (SDL_RenderReadPixels(renderer, &band, SDL_PIXELFORMAT_RGBA32, img.at(0, y), w * 4) != 0) {
      log("video", "cannot read pixels", SDL_GetError());
      break;
    }
  }
  return img;
}

}  // namespace platform::sdl
