/*
 * Drives a frame as a fixed sequence: input handlers, clock step, due timers, tweens, completions,
 * service calls, frame listeners, render handlers, then the decision whether to draw. Callbacks
 * may add or cancel work while they run, so each pass copies callables out of their container or
 * swaps the container away before calling them. advance and runUntil both step time through
 * runFrame; runUntil also waits on busy sources with the clock held still.
 */
#include "platform/core/loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

#include "platform/core/reset.h"

namespace platform {

namespace {
// Tolerance for comparing due times built from sums of fractional milliseconds.
constexpr double kEpsMs = 1e-6;
// Starts at 1 because 0 is kNoOwner, which cancelOwner ignores. Loop::reset leaves this counter
// alone, so an old owner id is not handed out again.
std::uint64_t gNextOwner = 1;
}  // namespace

OwnerId newOwner() { return gNextOwner++; }

Loop& Loop::instance() {
  static Loop* loop = [] {
    auto* l = new Loop();  // never destroyed: callbacks may outlive statics
    addReset("loop", [l] { l->reset(); });
    return l;
  }();
  return *loop;
}

void Loop::reset() {
  nowMs_ = 0;
  frameMs_ = kDefaultFrameMs;
  frame_ = 0;
  changed_ = true;
  markDisplayChanged();
  drawThisFrame_ = false;
  redrawEveryFrame_ = false;
  framesToDraw_ = 0;
  // A callback's captures may call back into the loop as they are destroyed (an object
  // that cancels its own timer): move everything out first, destroy it after.
  auto timers = std::move(timers_);
  auto listeners = std::move(frameListeners_);
  auto completions = std::move(completions_);
  auto services = std::move(services_);
  // A moved-from container is only promised to be valid, not empty, hence the explicit clears.
  // nextId_ is not rewound, so a stale id cancelled by a dying capture cannot hit a newer timer.
  timers_.clear();
  frameListeners_.clear();
  completions_.clear();
  services_.clear();
}

TimerId Loop::addTimer(double delaySeconds, std::function<void(const TimerEvent&)> fn, int iterations,
                       OwnerId owner) {
  // Zero, negative and NaN delays all become 0.
  double delayMs = delaySeconds > 0 ? delaySeconds * 1000.0 : 0.0;
  TimerId id = nextId_++;
  // Stamping frame_ keeps a timer added during a frame out of that frame's timer pass. One added
  // between frames carries the finished frame's number and may fire in the next.
  Timer t{id, delayMs, nowMs_ + delayMs, iterations <= 0 ? 1 : iterations, 0, owner, false, 0, frame_, std::move(fn)};
  timers_.emplace(id, std::move(t));
  return id;
}

TimerId Loop::addTimer(double delaySeconds, std::function<void()> fn, int iterations, OwnerId owner) {
  return addTimer(delaySeconds, [f = std::move(fn)](const TimerEvent&) { f(); }, iterations, owner);
}

void Loop::cancelTimer(TimerId id) {
  auto node = timers_.extract(id);  // destroyed after the map is consistent again
}

void Loop::pauseTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second.paused) return;
  it->second.paused = true;
  // Keeps the time left, not the due time: due at 500 and paused at 300 leaves 200, so resuming at
  // 1000 makes it due at 1200. An overdue timer keeps 0.
  it->second.pausedLeftMs = std::max(0.0, it->second.dueMs - nowMs_);
}

void Loop::resumeTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end() || !it->second.paused) return;
  it->second.paused = false;
  it->second.dueMs = nowMs_ + it->second.pausedLeftMs;
}

bool Loop::hasTimer(TimerId id) const { return timers_.count(id) != 0; }

std::size_t Loop::timerCount() const { return timers_.size(); }

void Loop::runTimers() {
  // Fire the earliest due timer until none is due; ties go to the older timer.
  // Timers made during this phase wait for the next frame.
  for (;;) {
    Timer* next = nullptr;
    for (auto& [id, t] : timers_) {
      if (t.paused || t.frameAdded == frame_) continue;
      if (t.dueMs > nowMs_ + kEpsMs) continue;
      // The map runs by rising id and only a clearly earlier due time displaces the pick, so times
      // equal within the tolerance stay with the older timer.
      if (!next || t.dueMs < next->dueMs - kEpsMs) next = &t;
    }
    if (!next) return;
    TimerId id = next->id;
    next->count++;
    TimerEvent ev{id, next->count};
    bool last = next->remaining != kTimerEndless && next->remaining <= 1;
    if (!last && next->remaining != kTimerEndless) next->remaining--;
    // On the last firing the callable is moved out and the timer erased before the call, so
    // hasTimer is already false inside it. Otherwise a copy is called, because the callback may
    // cancel its own timer and destroy the stored one.
    auto fn = last ? std::move(next->fn) : next->fn;
    if (last) {
      auto gone = timers_.extract(id);
    } else if (next->delayMs <= 0) {
      next->dueMs = nowMs_;
      next->frameAdded = frame_;  // a zero delay repeats once per frame, not in a spin
    } else {
      // Counting from the previous due time, not from now, gives catch-up without drift: a 10 ms
      // timer started at 0 that meets one 35 ms frame fires for 10, 20 and 30 and is left due at
      // 40.
      next->dueMs += next->delayMs;
    }
    fn(ev);
  }
}

ListenerId Loop::addFrameListener(std::function<void(double)> fn, OwnerId owner) {
  ListenerId id = nextId_++;
  frameListeners_.push_back({id, owner, std::move(fn)});
  return id;
}

void Loop::removeFrameListener(ListenerId id) {
  // Only marked here, since runFrame may be walking the vector by index; it erases marked entries
  // after its pass.
  for (auto& l : frameListeners_)
    if (l.id == id) l.removed = true;
}

std::size_t Loop::frameListenerCount() const {
  return std::count_if(frameListeners_.begin(), frameListeners_.end(), [](auto& l) { return !l.removed; });
}

void Loop::post(std::function<void()> fn, OwnerId owner) { completions_.push_back({owner, std::move(fn)}); }
void Loop::postService(std::function<void()> fn, OwnerId owner) { services_.push_back({owner, std::move(fn)}); }

void Loop::runQueue(std::vector<Queued>& q) {
  // What the queue holds now; calls queued while it runs wait for the next frame.
  std::vector<Queued> batch;
  batch.swap(q);
  for (auto& item : batch) item.fn();
}

ListenerId Loop::addPhaseHandler(Phase phase, std::function<void(double)> fn) {
  ListenerId id = nextId_++;
  phaseHandlers_.push_back({id, {phase, std::move(fn)}});
  return id;
}

void Loop::removePhaseHandler(ListenerId id) {
  decltype(phaseHandlers_) gone;
  moveOutIf(phaseHandlers_, gone, [id](auto& h) { return h.first == id; });
}

void Loop::runPhase(Phase p, double dt) {
  // Copied first, so a handler that adds or removes handlers cannot invalidate the walk. Such
  // changes count from the next run of the phase.
  std::vector<std::function<void(double)>> handlers;
  for (auto& h : phaseHandlers_)
    if (h.second.first == p) handlers.push_back(h.second.second);
  for (auto& h : handlers) h(dt);
}

ListenerId Loop::addBusySource(std::function<bool()> busy, std::function<void(int)> wait) {
  ListenerId id = nextId_++;
  busySources_[id] = {std::move(busy), std::move(wait)};
  return id;
}

void Loop::removeBusySource(ListenerId id) { auto gone = busySources_.extract(id); }

bool Loop::realWorkPending() const {
  return std::any_of(busySources_.begin(), busySources_.end(), [](auto& b) { return b.second.busy(); });
}

void Loop::waitForRealWork(int maxMs) {
  // Blocks on the first busy source alone, in id order; idle and runUntil loop and ask again.
  for (auto& [id, b] : busySources_)
    if (b.busy()) {
      b.wait(maxMs);
      return;
    }
}

void Loop::idle(double maxMs) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::duration<double, std::milli>(maxMs);
  // Only what arrives during the wait ends it early: work queued before is no reason to
  // skip the pause.
  const std::size_t before = completions_.size();
  while (completions_.size() == before) {
    auto left = std::chrono::duration<double, std::milli>(end - clock::now());
    if (left.count() <= 0) return;
    if (!realWorkPending()) {
      std::this_thread::sleep_for(left);
      return;
    }
    // Rounded up, so 0.3 ms left asks for 1 ms; cutting it to 0 would make this loop spin.
    waitForRealWork(std::max(1, static_cast<int>(std::ceil(left.count()))));
  }
}

ListenerId Loop::addCancelHook(std::function<void(OwnerId)> fn) {
  ListenerId id = nextId_++;
  cancelHooks_.push_back({id, std::move(fn)});
  return id;
}

void Loop::removeCancelHook(ListenerId id) {
  decltype(cancelHooks_) gone;
  moveOutIf(cancelHooks_, gone, [id](auto& h) { return h.first == id; });
}

void Loop::cancelOwner(OwnerId owner) {
  if (owner == kNoOwner) return;
  // What is cancelled is destroyed only once the containers are consistent again.
  std::vector<decltype(timers_)::node_type> timers;
  for (auto it = timers_.begin(); it != timers_.end();) {
    // Taken before the extract, which invalidates the iterator to the extracted node.
    auto next = std::next(it);
    if (it->second.owner == owner) timers.push_back(timers_.extract(it));
    it = next;
  }
  for (auto& l : frameListeners_)
    if (l.owner == owner) l.removed = true;
  std::vector<Queued> queued;
  for (auto* q : {&completions_, &services_}) moveOutIf(*q, queued, [owner](auto& item) { return item.owner == owner; });
  // Copied because a hook may add or remove hooks as it runs. By now the loop's own containers no
  // longer offer the owner's timers and queued calls.
  auto hooks = cancelHooks_;
  for (auto& h : hooks) h.second(owner);
}

void Loop::runFrame(double dtMs) {
  if (dtMs < 0) dtMs = 0;
  frame_++;
  runPhase(Phase::Input, dtMs);
  // The clock moves after the input handlers, so they still see the previous frame's time while
  // timers see the new one.
  nowMs_ += dtMs;
  runTimers();
  runPhase(Phase::Tweens, dtMs);
  runQueue(completions_);
  runPhase(Phase::Completions, dtMs);
  runQueue(services_);
  // Listeners added during this pass wait for the next frame; removed ones are skipped.
  std::size_t n = frameListeners_.size();
  // The second bound matters when a listener calls reset, which empties the vector in the middle
  // of the pass.
  for (std::size_t i = 0; i < n && i < frameListeners_.size(); ++i) {
    if (frameListeners_[i].removed) continue;
    // Copied because the listener may add another, and a reallocation would destroy the function
    // being run.
    auto fn = frameListeners_[i].fn;
    fn(dtMs);
  }
  auto live = std::stable_partition(frameListeners_.begin(), frameListeners_.end(), [](auto& l) { return !l.removed; });
  std::vector<FrameListener> gone(std::make_move_iterator(live), std::make_move_iterator(frameListeners_.end()));
  frameListeners_.erase(live, frameListeners_.end());
  runPhase(Phase::Services, dtMs);
  runPhase(Phase::Render, dtMs);
  const bool anyway = changed_ || redrawEveryFrame_;
  drawThisFrame_ = anyway;
  // The judge must stand before the "|| anyway": the other way round, short-circuiting would skip
  // the call that tells it about a frame drawn regardless. Without a judge, a tree change draws.
  if (displayChanged_) drawThisFrame_ = judge_ ? judge_(anyway) || anyway : true;
  changed_ = displayChanged_ = false;
  if (drawThisFrame_) framesToDraw_++;
}

void Loop::advance(double ms) {
  double left = ms;
  // At the default frame length, 40 ms runs as two frames of about 16.67 ms and one of about 6.67.
  // The tolerance keeps a rounding remainder from adding a nearly empty frame.
  while (left > kEpsMs) {
    double step = std::min(frameMs_, left);
    runFrame(step);
    left -= step;
  }
}

bool Loop::runUntil(const std::function<bool()>& pred, double maxMs, double maxRealMs) {
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  double target = nowMs_ + maxMs;
  while (!pred()) {
    double realMs = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    // Checked on every round, so the wall-clock limit also ends a run that has no real work
    // pending.
    if (realMs > maxRealMs) return pred();
    if (realWorkPending()) {
      waitForRealWork(5);
      runFrame(0);  // completions of real work, without moving game time
      continue;
    }
    if (nowMs_ >= target - kEpsMs) return pred();
    runFrame(std::min(frameMs_, target - nowMs_));
  }
  return true;
}

void Loop::runFor(double ms, double maxRealMs) {
  runUntil([] { return false; }, ms, maxRealMs);
}

}  // namespace platform
