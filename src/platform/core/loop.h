#pragma once
// The one run loop. Everything runs on this thread, in this order every frame:
// input -> due timers (in time order, with catch-up) -> tweens -> completions ->
// service callbacks -> render. Time is a clock the loop owns: virtual in tests and
// headless runs (advance), real in a window.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace platform {

// Groups work (timers, listeners, queued calls, tweens ...) so that a scene or popup can
// cancel everything it started. 0 is "no owner": such work always runs to its end.
using OwnerId = std::uint64_t;
constexpr OwnerId kNoOwner = 0;
OwnerId newOwner();

using TimerId = std::uint64_t;
using ListenerId = std::uint64_t;

// A repeat count that means "for ever"; counts of 0 or less mean once.
constexpr int kTimerEndless = std::numeric_limits<int>::max();

struct TimerEvent {
  TimerId id = 0;
  int count = 0;  // 1 for the first firing
};

enum class Phase { Input, Tweens, Completions, Services, Render };

class Loop {
 public:
  static Loop& instance();

  // Back to a fresh start: clock at 0, frames of 1/60 s, no timers, listeners or queued work.
  // Phase handlers, cancel hooks and the frame judge stay (they belong to modules and the
  // window, not to a run).
  void reset();

  double nowMs() const { return nowMs_; }
  double frameMs() const { return frameMs_; }
  void setFrameMs(double ms) { frameMs_ = ms > 0 ? ms : frameMs_; }

  // One frame that moves the clock by dtMs.
  void runFrame(double dtMs);
  // Virtual time: frames of frameMs() (the last one shorter) until ms have passed.
  void advance(double ms);
  // Runs frames until pred() holds or maxMs of game time passed. While real work is in
  // flight (see addBusySource) the clock stands still and the loop waits on that work,
  // for at most maxRealMs of wall time. Returns pred().
  bool runUntil(const std::function<bool()>& pred, double maxMs, double maxRealMs = 30000);
  // Headless run: as fast as possible for ms of game time, waiting on real work.
  void runFor(double ms, double maxRealMs = 600000);

  // Timers. A delay of 0 fires on the next frame. Catch-up: a timer fires as often as
  // the elapsed time says, in due order, even inside one long frame.
  TimerId addTimer(double delaySeconds, std::function<void(const TimerEvent&)> fn, int iterations = 1,
                   OwnerId owner = kNoOwner);
  TimerId addTimer(double delaySeconds, std::function<void()> fn, int iterations = 1, OwnerId owner = kNoOwner);
  void cancelTimer(TimerId id);
  void pauseTimer(TimerId id);
  void resumeTimer(TimerId id);
  bool hasTimer(TimerId id) const;

  // Per-frame listeners, called in the Services phase with the frame's dt. They may be
  // added and removed at any time, also from inside a listener.
  ListenerId addFrameListener(std::function<void(double dtMs)> fn, OwnerId owner = kNoOwner);
  void removeFrameListener(ListenerId id);

  // Queued calls: a completion runs in the Completions phase, a service callback in the
  // Services phase, never inside the call that queued it.
  void post(std::function<void()> fn, OwnerId owner = kNoOwner);
  void postService(std::function<void()> fn, OwnerId owner = kNoOwner);

  // Module hooks run in their phase every frame, in the order added.
  ListenerId addPhaseHandler(Phase phase, std::function<void(double dtMs)> fn);
  void removePhaseHandler(ListenerId id);

  // Real work (an HTTP request in flight): busy() says whether any is pending and
  // wait(ms) blocks up to ms of wall time for progress.
  ListenerId addBusySource(std::function<bool()> busy, std::function<void(int maxMs)> wait);
  void removeBusySource(ListenerId id);
  bool realWorkPending() const;
  // The pause between two frames of a windowed run, up to maxMs of wall time. While real
  // work is in flight it waits on that work and returns as soon as the work queues a
  // completion, so a reply is handled on the next frame at once, not frames later.
  void idle(double maxMs);

  // Drawing. A frame is drawn only when what it shows changed since the last frame drawn:
  // a change of the display tree (a display object's drawn properties, a mask's pixels, a
  // layer, a clip, the screen) calls markDisplayChanged; what the tree does not hold (the
  // overlay, the window's exposure or size) calls markChanged. A timer that changes nothing
  // draws nothing. Each frame ends by deciding: drawThisFrame() then says whether it is to
  // be drawn. With redraw every frame set (benchmarks), every frame is.
  void markChanged() { changed_ = true; }
  void markDisplayChanged() { displayChanged_ = true, ++displayChanges_; }
  // Counts every change of the display tree (never reset): what was worked out of the tree
  // holds while it and frameNumber() stay the same.
  std::uint64_t displayChanges() const { return displayChanges_; }
  // The frame running or last run (from 1 after a reset).
  std::uint64_t frameNumber() const { return frame_; }
  // A window's renderer knows what its frame would show. With a judge set, a frame in which
  // only the display tree changed is drawn when judge(false) says it shows something other
  // than the last frame drawn (a change may lie wholly under an opaque picture). A frame
  // drawn anyway in which the tree changed calls judge(true): the judge's last frame is no
  // longer the one shown. An empty function sets none.
  using FrameJudge = std::function<bool(bool drawnAnyway)>;
  void setFrameJudge(FrameJudge judge) { judge_ = std::move(judge); }
  bool drawThisFrame() const { return drawThisFrame_; }
  void setRedrawEveryFrame(bool on) { redrawEveryFrame_ = on; }
  bool redrawEveryFrame() const { return redrawEveryFrame_; }
  // Frames decided to be drawn since the reset (for tests and diagnostics).
  std::uint64_t framesToDraw() const { return framesToDraw_; }

  // Everything an owner started stops. Other registries hear it through cancel hooks.
  void cancelOwner(OwnerId owner);
  ListenerId addCancelHook(std::function<void(OwnerId)> fn);
  void removeCancelHook(ListenerId id);

  // For tests and diagnostics.
  std::size_t timerCount() const;
  std::size_t frameListenerCount() const;
  std::size_t queuedCount() const { return completions_.size() + services_.size(); }

 private:
  Loop() = default;
  struct Timer {
    TimerId id;
    double delayMs;
    double dueMs;
    int remaining;  // kTimerEndless for ever
    int count = 0;
    OwnerId owner;
    bool paused = false;
    double pausedLeftMs = 0;
    std::uint64_t frameAdded;
    std::function<void(const TimerEvent&)> fn;
  };
  struct Queued {
    OwnerId owner;
    std::function<void()> fn;
  };
  struct FrameListener {
    ListenerId id;
    OwnerId owner;
    std::function<void(double)> fn;
    bool removed = false;
  };
  struct Busy {
    std::function<bool()> busy;
    std::function<void(int)> wait;
  };

  void runTimers();
  void runQueue(std::vector<Queued>& q);
  void runPhase(Phase p, double dt);
  void waitForRealWork(int maxMs);

  double nowMs_ = 0;
  static constexpr double kDefaultFrameMs = 1000.0 / 60.0;
  double frameMs_ = kDefaultFrameMs;
  std::uint64_t frame_ = 0;
  bool changed_ = true;  // a fresh start draws its first frame
  bool displayChanged_ = true;
  std::uint64_t displayChanges_ = 0;
  FrameJudge judge_;
  bool drawThisFrame_ = false;
  bool redrawEveryFrame_ = false;
  std::uint64_t framesToDraw_ = 0;
  std::uint64_t nextId_ = 1;
  std::map<TimerId, Timer> timers_;
  std::vector<FrameListener> frameListeners_;
  std::vector<Queued> completions_;
  std::vector<Queued> services_;
  std::vector<std::pair<ListenerId, std::pair<Phase, std::function<void(double)>>>> phaseHandlers_;
  std::map<ListenerId, Busy> busySources_;
  std::vector<std::pair<ListenerId, std::function<void(OwnerId)>>> cancelHooks_;
};

inline Loop& loop() { return Loop::instance(); }

}  // namespace platform
