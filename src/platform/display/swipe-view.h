#pragma once
// A paged horizontal swipe view. Its cells are groups laid on a grid, page after page:
// each page holds rows x columns cells, filled row by row; a cell's origin is its grid
// place. A drag over the touch area moves the pages with the finger; a release after a
// drag longer than the turn distance turns to the next or the former page (else the page
// slides back), in the turn time with the easing given, and the page-change callback
// hears the new page when the turn ends. A drag is taken from a cell's button (the button
// hears Cancelled); a tap stays the button's. The view lives while its caller holds it and
// its group is displayed.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/drag-area.h"
#include "platform/display/easing.h"
#include "platform/display/tween.h"

namespace platform {

struct SwipeViewOptions {
  int rows = 1, columns = 1;  // cells of a page
  double cellWidth = 0, cellHeight = 0;
  double gap = 0;        // between two cells, across and down
  double pageWidth = 0;  // from one page to the next; columns x (cell width + gap) when 0
  double originX = 0, originY = 0;  // the first cell's origin on the first page
  std::optional<RectF> touchArea{};  // view units; the whole screen when absent
  double turnDistance = 100;
  double turnTimeMs = 200;
  Easing easing = easing::linear;
  std::function<void(int page)> onPageChange{};  // pages counted from 0
  Handle<Group> group{};  // where the view goes (the stage when none)
  LayerRef layer{};       // the layer of its touch area
};

class SwipeView : public std::enable_shared_from_this<SwipeView> {
 public:
  // A sideways drag longer than this (units) is a swipe, never a press.
  static constexpr double kDragSlop = 15;

  static std::shared_ptr<SwipeView> create(const SwipeViewOptions& options);
  ~SwipeView();
  SwipeView(const SwipeView&) = delete;
  SwipeView& operator=(const SwipeView&) = delete;

  // Puts the cell at the next grid place.
  void addCell(const Handle<Group>& cell);
  std::size_t cellCount() const { return cells_.size(); }
  Handle<Group> cell(std::size_t index) const;
  // The grid place of cell number index (from 0), in the view's own units.
  PointF cellOrigin(std::size_t index) const;

  int pageCount() const;
  int currentPage() const { return page_; }
  // Turns to the page (kept within the pages), with the turn's time and easing or at once.
  void showPage(int page, bool animate = true);
  bool turning() const { return tween_ != 0 && Tweens::instance().active(tween_); }

  Handle<Group> group() const { return drag_.group; }
  Handle<Group> content() const { return content_; }
  void remove();

 private:
  SwipeView() = default;
  bool onTouch(const TouchEvent& e);
  double pageStep() const;
  double pageX(int page) const { return -page * pageStep(); }
  void settle(int page, bool animate);

  SwipeViewOptions options_;
  DragArea drag_;
  Handle<Group> content_;
  std::vector<Handle<Group>> cells_;
  int page_ = 0;
  TweenId tween_ = 0;
  double startTouchX_ = 0, startX_ = 0;
};

}  // namespace platform
