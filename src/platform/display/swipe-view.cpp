/*
 * Lays cells out in pages on one content group and turns pages by moving that group's x. A touch
 * records where finger and content stood, moves the content along, and on release picks a page.
 * Releases and showPage both end in settle, which replaces the running tween, so one turn at most
 * moves the content.
 */
#include "platform/display/swipe-view.h"

#include <algorithm>
#include <cmath>

#include "platform/display/display-api.h"

namespace platform {

std::shared_ptr<SwipeView> SwipeView::create(const SwipeViewOptions& options) {
  std::shared_ptr<SwipeView> v(new SwipeView());
  v->options_ = options;
  // At least 1 each, since cellOrigin and pageCount divide by their product.
  v->options_.rows = std::max(1, options.rows);
  v->options_.columns = std::max(1, options.columns);
  // The touch handler holds the view weakly, so it does not keep alive the view it serves.
  std::weak_ptr<SwipeView> self = v;
  v->drag_.make(options.group, options.touchArea, options.layer, [self](const TouchEvent& e) {
    auto view = self.lock();
    return view && view->onTouch(e);
  });
  v->content_ = display::newGroup(v->drag_.group);
  return v;
}

SwipeView::~SwipeView() {
  if (tween_) Tweens::instance().cancel(tween_);
}

void SwipeView::remove() {
  if (tween_) Tweens::instance().cancel(tween_);
  tween_ = 0;
  drag_.stop();
  if (auto g = drag_.group.lock()) g->remove();
  cells_.clear();
}

double SwipeView::pageStep() const {
  return options_.pageWidth > 0 ? options_.pageWidth : options_.columns * (options_.cellWidth + options_.gap);
}

// With 2 rows, 3 columns, cells 100 wide, gap 10 and no pageWidth, index 8 is page 1, row 0,
// column 2: x = originX + 330 + 220.
PointF SwipeView::cellOrigin(std::size_t index) const {
  std::size_t perPage = static_cast<std::size_t>(options_.rows * options_.columns);
  std::size_t page = index / perPage, inPage = index % perPage;
  std::size_t row = inPage / static_cast<std::size_t>(options_.columns);
  std::size_t col = inPage % static_cast<std::size_t>(options_.columns);
  return {options_.originX + static_cast<double>(page) * pageStep() +
              static_cast<double>(col) * (options_.cellWidth + options_.gap),
          options_.originY + static_cast<double>(row) * (options_.cellHeight + options_.gap)};
}

void SwipeView::addCell(const Handle<Group>& cell) {
  auto content = content_.lock();
  auto c = cell.lock();
  if (!content || !c) return;
  // The count before the push is the new cell's index.
  PointF at = cellOrigin(cells_.size());
  content->insert(cell);
  c->setPosition(at.x, at.y);
  cells_.push_back(cell);
}

Handle<Group> SwipeView::cell(std::size_t index) const { return index < cells_.size() ? cells_[index] : Handle<Group>{}; }

int SwipeView::pageCount() const {
  int perPage = options_.rows * options_.columns;
  // Rounded up: 7 cells at 6 a page make 2 pages. An empty view still has one, which keeps the
  // clamps' upper bound at 0 or more.
  return std::max(1, static_cast<int>((cells_.size() + static_cast<std::size_t>(perPage) - 1) / static_cast<std::size_t>(perPage)));
}

void SwipeView::showPage(int page, bool animate) { settle(std::clamp(page, 0, pageCount() - 1), animate); }

void SwipeView::settle(int page, bool animate) {
  auto content = content_.lock();
  if (!content) return;
  if (tween_) Tweens::instance().cancel(tween_);
  tween_ = 0;
  bool changed = page != page_;
  // Set before the content moves, so currentPage() gives the page being turned to.
  page_ = page;
  std::weak_ptr<SwipeView> self = weak_from_this();
  auto done = [self, changed, page] {
    auto view = self.lock();
    if (!view) return;
    // Cleared before the callback, which may call showPage and so store a new tween here.
    view->tween_ = 0;
    if (changed && view->options_.onPageChange) view->options_.onPageChange(page);
  };
  if (!animate || options_.turnTimeMs <= 0) {
    content->setX(pageX(page));
    return done();
  }
  TweenOptions t;
  t.timeMs = options_.turnTimeMs;
  t.easing = options_.easing ? options_.easing : kDefaultEasing;
  t.onComplete = done;
  tween_ = Tweens::instance().to(content_, TweenTargets{.x = pageX(page)}, t);
}

bool SwipeView::onTouch(const TouchEvent& e) {
  switch (e.phase) {
    case TouchPhase::Began: {
      if (!drag_.begin(e)) return false;
      if (tween_) Tweens::instance().cancel(tween_);  // caught mid-turn: it goes on from here
      tween_ = 0;
      startTouchX_ = e.x;
      startX_ = content_.lock() ? content_->x() : 0;
      return false;
    }
    case TouchPhase::Moved: {
      if (!drag_.tracking) return false;
      double dx = e.x - startTouchX_;
      // Held between the last page and the first: 3 pages with a step of 330 allow -660 to 0.
      if (auto c = content_.lock()) c->setX(std::clamp(startX_ + dx, pageX(pageCount() - 1), 0.0));
      return drag_.moved(dx, kDragSlop);  // a swipe: the cell's button lets go of it
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
      if (!drag_.tracking) return false;
      bool dragged = drag_.end();
      double dx = e.x - startTouchX_;
      int page = page_;
      // With a turn distance of 100, a release at dx = -120 on page 1 picks page 2. A cancelled
      // touch keeps page_.
      if (e.phase == TouchPhase::Ended && dx <= -options_.turnDistance) page = page_ + 1;
      if (e.phase == TouchPhase::Ended && dx >= options_.turnDistance) page = page_ - 1;
      // The second test covers a turn caught by a touch that never became a drag: the content
      // would otherwise stay between pages.
      if (dragged || (content_.lock() && content_->x() != pageX(page_)))
        settle(std::clamp(page, 0, pageCount() - 1), true);
      return dragged;
    }
  }
  return false;
}

}  // namespace platform
