/*
 * Follows one touch at a time: begin decides whether it counts, moved latches it into a drag once
 * it passes the slop, and end reports the outcome and clears both flags.
 */
#include "platform/display/drag-area.h"

#include <cmath>

#include "platform/display/display-api.h"

namespace platform {

void DragArea::make(const Handle<Group>& parent, const std::optional<RectF>& area, const LayerRef& layer,
                    TouchHandler fn) {
  Display& d = Display::instance();
  area_ = area.value_or(RectF{0, 0, d.viewWidth(), d.viewHeight()});
  group = display::newGroup(parent.empty() ? display::stage() : parent);
  touchArea = display::newRect(area_.x, area_.y, area_.w, area_.h, {group, layer});
  if (auto r = touchArea.lock()) {
    r->setAlpha(0);
    r->setTouchHandler([](const TouchEvent&) { return true; });  // the interceptor does the work
  }
  interceptor_ = d.addTouchInterceptor(group, std::move(fn));
}

void DragArea::stop() {
  // Zero means no interceptor, so a second stop, such as the destructor's after an explicit one,
  // does nothing.
  if (interceptor_) Display::instance().removeTouchInterceptor(interceptor_);
  interceptor_ = 0;
}

bool DragArea::begin(const TouchEvent& e) {
  tracking = area_.contains(e.x, e.y);
  dragging = false;
  return tracking;
}

bool DragArea::moved(double distance, double slop) {
  // The flag latches: with a slop of 15, a move of 16 and then one back to 3 both answer true.
  if (!dragging && std::abs(distance) > slop) {
    dragging = true;
    return true;
  }
  return dragging;
}

bool DragArea::end() {
  tracking = false;
  bool dragged = dragging;
  dragging = false;
  return dragged;
}

}  // namespace platform
