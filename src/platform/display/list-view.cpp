/*
 * Scrolls a column of rows by moving one content group. The interceptor set up in create passes
 * touches to onTouch, which places the content under the finger and keeps recent samples. A
 * release turns those samples into a capped speed, and a frame listener then calls step until the
 * speed is spent or a bound is met. Inserting or removing a row ends in layoutRows, which works
 * out the positions afresh from the heights. The callbacks hold the view weakly, so they do not
 * keep it alive.
 */
#include "platform/display/list-view.h"

#include <algorithm>
#include <cmath>

#include "platform/display/display-api.h"

namespace platform {

namespace {
// A release looks back this far for its speed.
constexpr double kSpeedWindowMs = 100;
// Below this speed (units per ms) a run stops.
constexpr double kRestSpeed = 0.01;
}  // namespace

std::shared_ptr<ListView> ListView::create(const ListViewOptions& options) {
  std::shared_ptr<ListView> v(new ListView());
  v->options_ = options;
  // The bounds may come in either order; std::clamp needs the lower one first.
  v->minY_ = std::min(options.minY, options.maxY);
  v->maxY_ = std::max(options.minY, options.maxY);
  std::weak_ptr<ListView> self = v;
  v->drag_.make(options.group, options.touchArea, options.layer, [self](const TouchEvent& e) {
    auto list = self.lock();
    return list && list->onTouch(e);
  });
  v->content_ = display::newGroup(v->drag_.group);
  if (auto c = v->content_.lock()) {
    c->setPosition(options.x, options.y);
    if (options.clip) c->setClip(display::newClipRect(options.clip->x, options.clip->y, options.clip->right(),
                                                     options.clip->bottom()));
  }
  return v;
}

ListView::~ListView() {
  // Only the run's listener is dropped here; the interceptor goes with drag_, whose own destructor
  // stops it.
  if (frameListener_) loop().removeFrameListener(frameListener_);
}

void ListView::remove() {
  stopRun();
  drag_.stop();
  if (auto g = drag_.group.lock()) g->remove();
  rows_.clear();
}

void ListView::insertRow(const Handle<Group>& row, std::optional<double> height) {
  insertRow(rows_.size(), row, height);
}

void ListView::insertRow(std::size_t index, const Handle<Group>& row, std::optional<double> height) {
  auto content = content_.lock();
  auto r = row.lock();
  if (!content || !r) return;
  // A height passed in wins even when it is 0, whereas a rowHeight of 0 means the content is
  // measured.
  double h = height ? *height : options_.rowHeight > 0 ? options_.rowHeight : r->contentHeight();
  content->insert(row);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(index, rows_.size())), Row{row, h});
  layoutRows();
}

void ListView::removeRow(std::size_t index) {
  if (index >= rows_.size()) return;
  if (auto g = rows_[index].group.lock()) g->remove();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  layoutRows();
}

Handle<Group> ListView::row(std::size_t index) const { return index < rows_.size() ? rows_[index].group : Handle<Group>{}; }

double ListView::rowTop(std::size_t index) const {
  double top = 0;
  for (std::size_t i = 0; i < index && i < rows_.size(); ++i) top += rows_[i].height;
  return top;
}

// Dead rows drop out here, so an index taken before an insert or a removal may name another row
// afterwards.
void ListView::layoutRows() {
  // A row removed by its own code leaves no gap either.
  std::erase_if(rows_, [](const Row& r) { return !r.group.alive(); });
  double top = 0;
  for (auto& r : rows_) {
    if (auto g = r.group.lock()) g->setPosition(0, top);
    top += r.height;
  }
}

double ListView::position() const {
  auto c = content_.lock();
  return c ? c->y() : options_.y;
}

double ListView::clamp(double y) const { return std::clamp(y, minY_, maxY_); }

void ListView::place(double y) {
  if (auto c = content_.lock()) c->setY(y);
}

void ListView::scrollTo(double y) {
  stopRun();
  place(clamp(y));
}

void ListView::setBounds(double minY, double maxY) {
  minY_ = std::min(minY, maxY);
  maxY_ = std::max(minY, maxY);
  // A run in progress is not stopped; its next step is held to the new bounds.
  place(clamp(position()));
}

bool ListView::onTouch(const TouchEvent& e) {
  switch (e.phase) {
    case TouchPhase::Began: {
      if (!drag_.begin(e)) return false;
      stopRun();
      startTouchY_ = e.y;
      startPos_ = position();
      samples_ = {{loop().nowMs(), e.y}};
      // The touch is not claimed yet, so a button under the finger can still get its tap.
      return false;
    }
    case TouchPhase::Moved: {
      if (!drag_.tracking) return false;
      double dy = e.y - startTouchY_;
      // Measured from where the touch began, not from the last move: a finger that went 50 past a
      // bound must come back those 50 before the list moves again.
      place(clamp(startPos_ + dy));
      double now = loop().nowMs();
      samples_.push_back({now, e.y});
      // The sample just added has age 0 and stays, so the list is never empty here.
      std::erase_if(samples_, [now](const Sample& s) { return now - s.t > kSpeedWindowMs; });
      return drag_.moved(dy, kDragSlop);  // a drag: the row's button lets go of it
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
      if (!drag_.tracking) return false;
      bool dragged = drag_.end();
      if (e.phase == TouchPhase::Ended && dragged && !samples_.empty()) {
        // Samples are not pruned again at release, so a pause before lifting lengthens dt and
        // lowers the speed: 50 units over 500 ms give 0.1.
        double now = loop().nowMs();
        const Sample& first = samples_.front();
        // Moves that came within one frame count as one frame's travel.
        double dt = std::max(now - first.t, kFrameMs);
        double v = (e.y - first.y) / dt;
        // The cap is given per frame and the speed is per millisecond: 70 becomes about 4.2.
        double cap = options_.maxForce / kFrameMs;
        velocity_ = std::clamp(v, -cap, cap);
        startRun();
      }
      return dragged;
    }
  }
  return false;
}

void ListView::startRun() {
  if (std::abs(velocity_) < kRestSpeed) return stopRun();
  if (frameListener_) return;
  std::weak_ptr<ListView> self = weak_from_this();
  frameListener_ = loop().addFrameListener([self](double dt) {
    if (auto list = self.lock()) list->step(dt);
  });
}

void ListView::stopRun() {
  velocity_ = 0;
  if (frameListener_) loop().removeFrameListener(frameListener_);
  frameListener_ = 0;
}

void ListView::step(double dtMs) {
  if (!content_.alive()) return stopRun();
  double y = position() + velocity_ * dtMs;
  double kept = clamp(y);
  place(kept);
  // Scaling the exponent by the frame's length makes the decay independent of frame rate: a frame
  // of double length keeps 0.92 squared, about 0.85.
  velocity_ *= std::pow(kFriction, dtMs / kFrameMs);
  if (kept != y || std::abs(velocity_) < kRestSpeed) stopRun();  // at a bound, or spent
}

}  // namespace platform
