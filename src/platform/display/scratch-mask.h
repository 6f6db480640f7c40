#pragma once
// An 8-bit alpha mask over a surface (a scratch card's cover). Stamping an eraser's alpha
// at a point multiplies the mask by (1 - alpha) under it, so opaque eraser pixels clear the
// mask and transparent ones leave it. The mask keeps the rectangle changed since the last
// upload, so a backend re-sends only that.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/display/media.h"

namespace platform {

struct IntRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const IntRect&) const = default;
};

class ScratchMask {
 public:
  ScratchMask(int width, int height, std::uint8_t value = 255);

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint8_t at(int x, int y) const;  // 0 outside
  const std::vector<std::uint8_t>& data() const { return data_; }

  // Every pixel to value (a fresh cover is 255).
  void fill(std::uint8_t value);
  // The stamp's centre at (cx, cy) in mask pixels, drawn at width x height (the stamp's
  // own size when 0), sampled at the nearest stamp pixel.
  void stamp(const AlphaBuffer& stamp, double cx, double cy, int width = 0, int height = 0);

  // The rectangle changed since the last takeDirty (nullopt when nothing changed).
  const std::optional<IntRect>& dirty() const { return dirty_; }
  std::optional<IntRect> takeDirty();
  // Changes with every change of its pixels.
  std::uint64_t version() const { return version_; }

 private:
  void markDirty(int x0, int y0, int x1, int y1);
  int width_, height_;
  std::vector<std::uint8_t> data_;
  std::optional<IntRect> dirty_;
  std::uint64_t version_ = 0;
};

}  // namespace platform
