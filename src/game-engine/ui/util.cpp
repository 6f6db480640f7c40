/*
 * Gives the widgets shared helpers for measuring images, building lists, finding layers and
 * blocking touches. keepWhile ties a widget's life to a display object, and newRowList uses it so
 * that a list stays alive with its own group even if the caller drops the pointer. ListLayer
 * instead follows the finger: init registers a display-wide listener that moves the layer, and the
 * destructor removes it, so init is to be called once per object.
 */
#include "game-engine/ui/util.h"

#include <algorithm>
#include <vector>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;
using platform::TouchEvent;
using platform::TouchPhase;

constinit const Module kUiUtilModule{"game-engine/ui/util", {&kDeviceHelpersModule}, nullptr};

void keepWhile(const platform::Handle<platform::DisplayObject>& object, std::shared_ptr<void> widget) {
  if (auto o = object.lock()) o->keepAlive(std::move(widget));
}

// The image is loaded into a throwaway group just to be measured, then removed with it. A path
// that gives no image yields a default ImageSize.
ImageSize imageSize(const std::string& path) {
  auto holder = display::newGroup();
  auto probe = display::newImage(path, {holder, nullptr});
  ImageSize size = probe ? ImageSize{probe->contentWidth(), probe->contentHeight()} : ImageSize{};
  if (auto h = holder.lock()) h->remove();
  return size;
}

std::shared_ptr<platform::ListView> newRowList(const std::vector<platform::Handle<platform::Group>>& rows,
                                               double rowHeight, const platform::RectF& area, double rowsX,
                                               const platform::Handle<platform::Group>& group,
                                               const platform::LayerRef& layer) {
  // The list can scroll up by the part that does not fit: 10 rows of 50 in an area 300 high at y
  // 100 give minY = 100 - 200 = -100 and maxY = 100. When the rows fit, both limits are 100.
  double total = rowHeight * static_cast<double>(rows.size());
  auto list = platform::ListView::create({.x = rowsX,
                                          .y = area.y,
                                          .rowHeight = rowHeight,
                                          .minY = area.y - std::max(0.0, total - area.h),
                                          .maxY = area.y,
                                          .maxForce = static_cast<double>(MAX_SCROLLING_FORCE),
                                          .touchArea = area,
                                          .clip = area,
                                          .group = group,
                                          .layer = layer});
  for (const auto& row : rows) list->insertRow(row);
  keepWhile(list->group(), list);
  return list;
}

platform::LayerRef resolveLayer(const platform::LayerRef& layer, const std::optional<std::string>& layerName) {
  // A name wins over the layer passed in, and a name not yet known creates its layer.
  if (!layerName) return layer;
  if (auto l = display::layer(*layerName)) return l;
  return display::createLayer(*layerName);
}

platform::Handle<platform::Rect> newTranslucentBackground(const TranslucentBackgroundOptions& o) {
  auto dimmer = display::newRect(0, 0, viewWidth, viewHeight, {o.group, o.layer});
  if (auto d = dimmer.lock()) {
    d->setColor(0, 0, 0, o.alpha);
    d->toFront();
  }
  // A second, clear rectangle on the main layer takes the touches, whatever layer the dimmer is
  // on. Only its handle is returned; the dimmer is reached through the group.
  auto catcher = display::newRect(0, 0, viewWidth, viewHeight, {o.group, display::mainLayer()});
  if (auto c = catcher.lock()) {
    c->setColor(0, 0, 0, 0);
    auto eat = [](const char* line) {
      return [line](const TouchEvent&) {
        platform::log(line);
        return true;
      };
    };
    c->setTouchHandler(TouchPhase::Began, eat("eat touch down"));
    c->setTouchHandler(TouchPhase::Moved, eat("eat touch move"));
    c->setTouchHandler(TouchPhase::Ended, eat("eat touch up"));
    c->toFront();
  }
  return catcher;
}

void createTableCell() {}

ListLayer::~ListLayer() {
  // The listener captures a bare this, so it has to go before the object does.
  if (touchListener) platform::Display::instance().removeTouchListener(touchListener);
}

void ListLayer::init() {
  touchListener = platform::Display::instance().addTouchListener([this](const TouchEvent& e) {
    // Indexed by the phase's numeric value, so the order must match TouchPhase.
    static const char* phases[] = {"began", "moved", "ended", "cancelled"};
    platform::log(phases[static_cast<int>(e.phase)]);
    if (e.phase == TouchPhase::Began) {
      platform::log(e.x, e.y);
    } else if (e.phase == TouchPhase::Moved) {
      platform::log(e.x, e.y);
      // The start point is refreshed on every event, so a move adds just the step since the last
      // one: with x at 20, a touch going from 100 to 130 makes it 50.
      setX(x + e.x - startX);
      setY(y + e.y - startY);
    }
    startX = e.x, startY = e.y;
    return false;
  });
}

void ListLayer::setX(double value) {
  x = value;
  if (layer) layer->setLocation(value, layer->location().y);
  platform::log("setX listener");
}

void ListLayer::setY(double value) {
  y = value;
  if (layer) layer->setLocation(layer->location().x, value);
  platform::log("setY listener");
}

void growLayerFromCentre(const platform::LayerRef& layer, double timeMs, platform::OwnerId owner) {
  if (!layer) return;
  double cx = viewWidth / 2, cy = viewHeight / 2;
  // Pivot and location are the same point, so the centre stays still while the layer grows: with
  // the centre at 160, content that belongs at 200 appears at 160, passes 180 at half scale and
  // ends at 200.
  layer->setPivot(cx, cy);
  layer->setLocation(cx, cy);
  layer->setScale(0, 0);
  platform::TweenOptions grow;
  grow.timeMs = timeMs;
  grow.owner = owner;
  platform::Tweens::instance().layerTo(layer, {.xScale = 1, .yScale = 1}, grow);
}

}  // namespace engine
