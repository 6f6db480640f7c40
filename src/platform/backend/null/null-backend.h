#pragma once
// The headless backend: no window. It keeps the display's tree as it is and answers what
// would be drawn where, what a touch at a point would hit, and how large a text is.
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace platform {

class TtfTextMeasurer;

struct DrawnItem {
  Handle<DisplayObject> object;
  ObjectKind kind = ObjectKind::Rect;
  std::string layer;
  RectF rect;  // view units, axis-aligned around the content
  double alpha = 1;
  Color color;
  std::string label;  // an image's path, a text's plain text
  bool placeholder = false;
  std::optional<RectF> clip;  // view units
};

class NullBackend {
 public:
  // Installs a text measurer (SDL_ttf) and a picture decoder on the display.
  explicit NullBackend(Display& display = Display::instance());

  // Everything that would be painted, in paint order.
  std::vector<DrawnItem> drawn() const;
  // The painted items whose rectangle holds the point, topmost first.
  std::vector<DrawnItem> drawnAt(double x, double y) const;
  // The object a touch beginning at the point would go to.
  Handle<DisplayObject> touchTarget(double x, double y) const { return display_.hitTest(x, y); }
  TextSize measureText(const std::string& font, double size, const std::string& text, double wrapWidth = 0) const;

  void touch(TouchPhase phase, double x, double y) { display_.touch(phase, x, y); }
  // A tap: began and ended at one point.
  void tap(double x, double y);

 private:
  Display& display_;
  std::shared_ptr<TtfTextMeasurer> measurer_;
};

}  // namespace platform
