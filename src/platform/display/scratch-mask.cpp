/*
 * Wears away a byte-per-pixel mask by multiplying it with the inverse of a stamp's alpha. Both
 * writers, fill and stamp, end in markDirty, which joins their rectangle to the pending one and
 * raises the version. A reader collects the pending rectangle with takeDirty, which clears it but
 * leaves the version as it is.
 */
#include "platform/display/scratch-mask.h"

#include <algorithm>
#include <cmath>

#include "platform/display/object.h"

namespace platform {

namespace {
// m = m * (255 - a) / 255, rounded, with the division done as shifts (exact below
// 65535); distinct buffers, so that the loop vectorises.
inline std::uint8_t erase(std::uint8_t m, std::uint8_t a) {
  // The largest sum is 255 * 255 + 127 = 65152, so it fits 16 bits. For m = 200 and a = 128 it is
  // 25527, and the shifts give 100, which is 25400 / 255 rounded.
  auto v = static_cast<std::uint16_t>(m * (255 - a) + 127);
  return static_cast<std::uint8_t>((v + 1 + (v >> 8)) >> 8);
}
void eraseRow(std::uint8_t* __restrict m, const std::uint8_t* __restrict a, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16)  // whole blocks of 16, which the compiler does in one go
    for (int k = 0; k < 16; ++k) m[i + k] = erase(m[i + k], a[i + k]);
  for (; i < n; ++i) m[i] = erase(m[i], a[i]);
}
}  // namespace

ScratchMask::ScratchMask(int width, int height, std::uint8_t value)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      data_(static_cast<std::size_t>(width_) * height_, value) {}

std::uint8_t ScratchMask::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return data_[static_cast<std::size_t>(y) * width_ + x];
}

void ScratchMask::fill(std::uint8_t value) {
  std::fill(data_.begin(), data_.end(), value);
  markDirty(0, 0, width_, height_);
}

void ScratchMask::stamp(const AlphaBuffer& s, double cx, double cy, int width, int height) {
  if (s.width <= 0 || s.height <= 0 || s.alpha.size() < static_cast<std::size_t>(s.width) * s.height) return;
  int w = width > 0 ? width : s.width, h = height > 0 ? height : s.height;
  int left = static_cast<int>(std::lround(cx - w / 2.0)), top = static_cast<int>(std::lround(cy - h / 2.0));
  // Clipped to the mask: with left = -3 the loop starts at column 0 and reads the stamp from
  // column 3.
  int x0 = std::max(0, left), y0 = std::max(0, top);
  int x1 = std::min(width_, left + w), y1 = std::min(height_, top + h);
  if (x0 >= x1 || y0 >= y1) return;
  if (w == s.width && h == s.height) {
    // At the stamp's own size: row by row.
    for (int y = y0; y < y1; ++y)
      eraseRow(data_.data() + static_cast<std::size_t>(y) * width_ + x0,
               s.alpha.data() + static_cast<std::size_t>(y - top) * s.width + (x0 - left), x1 - x0);
    markDirty(x0, y0, x1, y1);
    return;
  }
  for (int y = y0; y < y1; ++y) {
    int sy = (y - top) * s.height / h;
    for (int x = x0; x < x1; ++x) {
      // x - left stays below w, so sx stays below s.width: a stamp 4 wide drawn 8 wide reads
      // columns 0, 0, 1, 1, 2, 2, 3, 3.
      int sx = (x - left) * s.width / w;
      unsigned a = s.at(sx, sy);
      auto& m = data_[static_cast<std::size_t>(y) * width_ + x];
      m = static_cast<std::uint8_t>((m * (255u - a) + 127u) / 255u);
    }
  }
  markDirty(x0, y0, x1, y1);
}

void ScratchMask::markDirty(int x0, int y0, int x1, int y1) {
  if (x0 >= x1 || y0 >= y1) return;
  // One bounding box is kept: columns 0..10 and 20..30 become 0..30, with the untouched ones
  // between.
  if (dirty_) {
    x0 = std::min(x0, dirty_->x), y0 = std::min(y0, dirty_->y);
    x1 = std::max(x1, dirty_->x + dirty_->w), y1 = std::max(y1, dirty_->y + dirty_->h);
  }
  dirty_ = IntRect{x0, y0, x1 - x0, y1 - y0};
  ++version_;
  markDisplayChanged();
}

std::optional<IntRect> ScratchMask::takeDirty() {
  auto d = dirty_;
  dirty_.reset();
  return d;
}

}  // namespace platform
