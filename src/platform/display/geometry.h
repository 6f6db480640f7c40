#pragma once
// Small value types of the display: colours, rectangles and 2D affine transforms.
#include <algorithm>
#include <cmath>

namespace platform {

// Red, green, blue and alpha on a 0..255 scale (kept fractional so tweens move smoothly).
struct Color {
  double r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Color&) const = default;
};

struct PointF {
  double x = 0, y = 0;
  bool operator==(const PointF&) const = default;
};

// Axis-aligned, from the top-left corner.
struct RectF {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
  bool contains(double px, double py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  RectF intersect(const RectF& o) const {
    double l = std::max(x, o.x), t = std::max(y, o.y);
    double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(0.0, r - l), std::max(0.0, b - t)};
  }
  bool operator==(const RectF&) const = default;
};

// p' = (a*x + c*y + tx, b*x + d*y + ty)
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine rotateDegrees(double deg) {
    double r = deg * M_PI / 180.0, cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
  }
  // this after o: (this * o)(p) = this(o(p))
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  PointF apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
  bool invertible() const { return std::abs(a * d - b * c) > 1e-12; }
  Affine inverse() const {
    double det = a * d - b * c;
    if (std::abs(det) <= 1e-12) return {0, 0, 0, 0, 0, 0};
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  // The axis-aligned box around a transformed rectangle.
  RectF bounds(const RectF& r) const {
    PointF p[4] = {apply(r.x, r.y), apply(r.right(), r.y), apply(r.x, r.bottom()), apply(r.right(), r.bottom())};
    double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
    for (auto& q : p) {
      l = std::min(l, q.x), t = std::min(t, q.y), rr = std::max(rr, q.x), bb = std::max(bb, q.y);
    }
    return {l, t, rr - l, bb - t};
  }
  bool operator==(const Affine&) const = default;
};

}  // namespace platform
