#pragma once
// A vertically scrolling list of rows. Each row is a group whose origin is the row's
// top-left corner; rows stand one under the other, each as high as it says. The list's
// position is the first row's top; a drag moves it, a release lets it run on with a speed
// that is capped and dies away, and it never leaves the bounds its caller gives. Touches
// that begin over the touch area scroll it, also those that begin on a row's button: the
// button takes a tap, and a drag is taken from it (the button hears Cancelled). The list
// lives while its caller holds it and its group is displayed.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/display/drag-area.h"
#include "platform/display/tween.h"

namespace platform {

struct ListViewOptions {
  double x = 0;          // the rows' left edge
  double y = 0;          // the starting position (the first row's top)
  double rowHeight = 0;  // the height of a row that gives none
  double minY = 0, maxY = 0;  // where scrolling keeps the position
  // The largest speed a release gives, in units per sixtieth of a second.
  double maxForce = 70;
  std::optional<RectF> touchArea{};  // view units; the whole screen when absent
  std::optional<RectF> clip{};       // the band the rows are drawn in (layer units)
  Handle<Group> group{};             // where the list goes (the stage when none)
  LayerRef layer{};                  // the layer of its touch area
};

class ListView : public std::enable_shared_from_this<ListView> {
 public:
  // A drag longer than this (units) is a scroll, never a press.
  static constexpr double kDragSlop = 15;
  // How much of its speed a running list keeps each sixtieth of a second.
  static constexpr double kFriction = 0.92;

  static std::shared_ptr<ListView> create(const ListViewOptions& options);
  ~ListView();
  ListView(const ListView&) = delete;
  ListView& operator=(const ListView&) = delete;

  // Puts a row last (or before the row at index); its height is the given one, else the
  // list's row height, else the row's own content height. Rows below it move down.
  void insertRow(const Handle<Group>& row, std::optional<double> height = std::nullopt);
  void insertRow(std::size_t index, const Handle<Group>& row, std::optional<double> height = std::nullopt);
  // Removes the row at index (from 0, as the rows stand now) and closes the gap.
  void removeRow(std::size_t index);
  std::size_t rowCount() const { return rows_.size(); }
  Handle<Group> row(std::size_t index) const;
  // The top of the row at index, in the list's own units (0 for the first).
  double rowTop(std::size_t index) const;

  double position() const;
  // Moves the list, kept within the bounds; stops any run.
  void scrollTo(double y);
  void scrollBy(double dy) { scrollTo(position() + dy); }
  void setBounds(double minY, double maxY);
  double minY() const { return minY_; }
  double maxY() const { return maxY_; }
  // Running on after a release.
  bool moving() const { return frameListener_ != 0; }
  // The speed it runs at, in units per sixtieth of a second.
  double speed() const { return velocity_ * kFrameMs; }

  // The list's group (its touch area and its rows) and the group that scrolls.
  Handle<Group> group() const { return drag_.group; }
  Handle<Group> content() const { return content_; }
  // Takes the list off the display with its rows; a second call does nothing.
  void remove();

 private:
  static constexpr double kFrameMs = 1000.0 / 60.0;
  ListView() = default;
  bool onTouch(const TouchEvent& e);
  void layoutRows();
  void stopRun();
  void startRun();
  void step(double dtMs);
  double clamp(double y) const;
  void place(double y);

  struct Row {
    Handle<Group> group;
    double height;
  };
  ListViewOptions options_;
  DragArea drag_;
  Handle<Group> content_;
  std::vector<Row> rows_;
  double minY_ = 0, maxY_ = 0;
  ListenerId frameListener_ = 0;
  // The touch under way.
  double startTouchY_ = 0, startPos_ = 0;
  struct Sample {
    double t, y;
  };
  std::vector<Sample> samples_;
  double velocity_ = 0;  // units per millisecond
};

}  // namespace platform
