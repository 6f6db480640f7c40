#pragma once
// Whether a window's frame shows anything other than the last frame drawn, once something
// in the display tree changed. What a frame shows is what the renderer draws of it: the
// paint list without what an opaque picture covers whole, so that a change beneath the
// coin store (a pulsing sparkle, a particle, a countdown) draws nothing. A drawn item is
// known by its object's stamp, its place (transform, alpha, clip) and its mask's version;
// a frame by those in paint order, whether the clear shows, the target's size and what
// lays texts out. While it lives it is the loop's frame judge.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/backend/sdl/tree-renderer.h"

namespace platform::sdl {

class FrameJudge {
 public:
  FrameJudge(TreeRenderer& renderer, const Display& display);
  ~FrameJudge();
  FrameJudge(const FrameJudge&) = delete;
  FrameJudge& operator=(const FrameJudge&) = delete;

  // See Loop::setFrameJudge: true when the frame is to be drawn, which it then takes for
  // the frame on screen.
  bool judge(bool drawnAnyway);

 private:
  struct Item {
    const DisplayObject* object = nullptr;
    std::uint64_t stamp = 0;
    Affine toPixels;
    double alpha = 1;
    std::optional<RectF> clip;
    const ScratchMask* mask = nullptr;
    std::uint64_t maskVersion = 0;
    bool operator==(const Item&) const = default;
  };
  struct Frame {
    bool clearShown = true;
    int width = 0, height = 0;
    std::uint64_t measurer = 0;
    bool outlines = false;
    std::vector<Item> items;
    bool operator==(const Frame&) const = default;
  };
  TreeRenderer& renderer_;
  const Display& display_;
  Frame last_, now_;
  bool known_ = false;  // last_ is the frame on screen
};

}  // namespace platform::sdl
