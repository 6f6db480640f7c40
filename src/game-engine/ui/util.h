#pragma once
// Pieces every modal view shares: the full-screen dimmer with its touch catcher, the
// layers that widgets look up by name (made on demand), and the tie that keeps a widget
// object alive while the display object it lives in is on screen.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kUiUtilModule;

struct TranslucentBackgroundOptions {
  platform::Handle<platform::Group> group{};  // required: both rectangles go into it
  double alpha = 0;                         // the dimmer's opacity, 0..255
  platform::LayerRef layer{};               // the dimmer's layer (the main layer when none)
};

// A black rectangle over the whole view at the given alpha, then a transparent one on the
// main layer that eats every touch. Returns the catcher.
platform::Handle<platform::Rect> newTranslucentBackground(const TranslucentBackgroundOptions& options);

// The size a picture draws at by itself (a placeholder's when it is missing), for
// placing what is built around it before it is made.
struct ImageSize {
  double w = 0, h = 0;
};
ImageSize imageSize(const std::string& path);

// A vertical list of the rows, their left edge at rowsX: it starts at the area's top,
// takes touches and draws only there, scrolls only as far as its rows need, with the
// scrolling force limit MAX_SCROLLING_FORCE, and lives while its group is shown.
std::shared_ptr<platform::ListView> newRowList(const std::vector<platform::Handle<platform::Group>>& rows,
                                               double rowHeight, const platform::RectF& area, double rowsX,
                                               const platform::Handle<platform::Group>& group,
                                               const platform::LayerRef& layer);

// `layerName`, when given, wins over `layer`: the screen's layer of that name, made (at
// the top, on the screen's viewport) when there is none.
platform::LayerRef resolveLayer(const platform::LayerRef& layer, const std::optional<std::string>& layerName);

// The widget lives exactly as long as the object is displayed (the object keeps it).
void keepWhile(const platform::Handle<platform::DisplayObject>& object, std::shared_ptr<void> widget);

// Opens a popup's layer from nothing: pivoted on and placed at the screen's centre, set
// to scale 0 and grown to full size in the time, with the tween's default easing.
// The owner lets a view cancel the growth when it closes early.
void growLayerFromCentre(const platform::LayerRef& layer, double timeMs = 500,
                         platform::OwnerId owner = platform::kNoOwner);

// Empty: no table-cell widget exists.
void createTableCell();

// A layer that a finger can drag. Nothing creates one.
class ListLayer {
 public:
  struct Options {
    bool checkElements = false;
    double topLimit = -100, bottomLimit = 580, timestep = 1.0 / 60, cellH = 50, cellW = 50;
    double maxScrollingForceY = 30, minY = 0, maxY = 100, touchW = 320, touchH = 480;
    double touchStartX = 0, touchStartY = 0, limit = 100;
  };
  ~ListLayer();
  void init();
  void setX(double value);
  void setY(double value);

  std::string name;
  platform::Value elements = platform::Value::array();
  double x = 0, y = 0;
  bool isTouching = false;
  double tmpY = 0, deltay = 0;
  bool canScrollY = true, isScrollingY = false, isChooseDone = false;
  platform::ListenerId timerListener = 0, touchListener = 0;
  platform::LayerRef layer;
  double startX = 0, startY = 0;
  Options options;
};

}  // namespace engine
