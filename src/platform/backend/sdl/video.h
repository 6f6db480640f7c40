#pragma once
// The window and its renderer, and an off-screen canvas for screenshots. Both draw in
// pixels; the display maps view units onto them.
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/system/image-buffer.h"

namespace platform::sdl {

struct WindowOptions {
  int viewWidth = 960;
  int viewHeight = 640;
  // Window size in pixels; 0 for the view size.
  int pixelWidth = 0;
  int pixelHeight = 0;
  bool hidden = false;
  std::string title = "Tinsel Park";
};

class Window {
 public:
  // Nothing (logged) when there is no display or no renderer at all.
  static std::unique_ptr<Window> open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  bool accelerated() const { return accelerated_; }
  int viewWidth() const { return viewWidth_; }
  int viewHeight() const { return viewHeight_; }
  // The graphics device's view size in pixels.
  void pixelSize(int& w, int& h) const;

  void clear();
  void present();

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool accelerated_ = false;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
};

// A software renderer on a surface of the view's size: needs no display.
class Canvas {
 public:
  static std::unique_ptr<Canvas> create(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  SDL_Renderer* renderer() const { return renderer_; }
  void clear();
  ImageBuffer pixels() const;

 private:
  Canvas() = default;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// What the renderer's current target shows, as RGBA.
ImageBuffer readPixels(SDL_Renderer* renderer);

}  // namespace platform::sdl
