#pragma once
// What the benchmarks that time the game's window share: how a timed frame is ended, and
// when the screen is at rest.
#include <SDL.h>

#include <cstdint>

#include "platform/display/display.h"
#include "platform/display/particles.h"
#include "platform/display/tween.h"

namespace bench {

// Everything queued is drawn: flushed, and one pixel read back (the driver's threads have
// drawn it all). The caller then presents, as the game does.
inline void drawQueued(SDL_Renderer* r) {
  SDL_RenderFlush(r);
  SDL_Rect one{0, 0, 1, 1};
  std::uint32_t pixel = 0;
  SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
}

// No tween runs and no particle is out: the screen is at rest.
inline bool atRest() {
  if (platform::Tweens::instance().count() != 0) return false;
  for (const auto& item : platform::Display::instance().paintList())
    if (auto* p = dynamic_cast<const platform::ParticleSystem*>(item.object.get()); p && !p->particles().empty())
      return false;
  return true;
}

}  // namespace bench
