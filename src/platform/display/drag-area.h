#pragma once
// What the scrolling views share: their group, a transparent touch area behind their
// content, and the interceptor through which they follow a touch begun over that area,
// also one begun on a button of their content, until it turns into a drag.
#include <optional>

#include "platform/display/display.h"

namespace platform {

class DragArea {
 public:
  DragArea() = default;
  DragArea(const DragArea&) = delete;
  DragArea& operator=(const DragArea&) = delete;
  ~DragArea() { stop(); }

  // A new group in the parent (the stage when none) with the touch area (the whole
  // screen when none is given) on the layer; the view's handler hears every touch.
  void make(const Handle<Group>& parent, const std::optional<RectF>& area, const LayerRef& layer, TouchHandler fn);
  // The interceptor goes; the group stays.
  void stop();
  // A touch begins: it is followed when it begins over the area.
  bool begin(const TouchEvent& e);
  // The touch has moved by distance along the view's axis: true once it is a drag (the
  // first time, the view takes the touch from the button it began on).
  bool moved(double distance, double slop);
  // The touch ends; whether it was a drag.
  bool end();

  Handle<Group> group;
  Handle<Rect> touchArea;
  bool tracking = false, dragging = false;

 private:
  RectF area_;
  ListenerId interceptor_ = 0;
};

}  // namespace platform
