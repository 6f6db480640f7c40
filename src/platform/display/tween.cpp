/*
 * Moves properties of display objects, layers and clip rectangles over time. Each starter turns
 * its targets into channels, pairs of a getter and a setter, and hands them to add, which stamps
 * the start time and files the tween under an id. Once per Tweens phase, step works out the
 * elapsed time, writes each due channel, and runs the completion of a tween that reached its end.
 * Cancelling drops a tween without running its completion.
 */
#include "platform/display/tween.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/core/reset.h"

namespace platform {

namespace {
// Slack for rounding in the clock sums: a 200 ms tween seen at 199.9999999 ms counts as finished
// in that frame.
constexpr double kEpsMs = 1e-6;

// Reads and writes one property of an object that the tween keeps alive while it steps.
std::pair<std::function<double()>, std::function<void(double)>> objectProp(DisplayObject* o, TweenProp p) {
  switch (p) {
    case TweenProp::X: return {[o] { return o->x(); }, [o](double v) { o->setX(v); }};
    case TweenProp::Y: return {[o] { return o->y(); }, [o](double v) { o->setY(v); }};
    case TweenProp::XScale: return {[o] { return o->xScale(); }, [o](double v) { o->setXScale(v); }};
    case TweenProp::YScale: return {[o] { return o->yScale(); }, [o](double v) { o->setYScale(v); }};
    case TweenProp::Rotation: return {[o] { return o->rotation(); }, [o](double v) { o->setRotation(v); }};
    case TweenProp::Alpha: return {[o] { return o->alpha(); }, [o](double v) { o->setAlpha(v); }};
    default: break;
  }
  // Colour channels.
  auto member = [p](Color& c) -> double& {
    return p == TweenProp::ColorR ? c.r : p == TweenProp::ColorG ? c.g : p == TweenProp::ColorB ? c.b : c.a;
  };
  return {[o, member] {
            Color c = o->color();
            return member(c);
          },
          [o, member](double v) {
            // The whole colour is read afresh and one channel replaced, so the four channels can
            // run side by side without overwriting each other.
            Color c = o->color();
            member(c) = v;
            o->setColor(c);
          }};
}
}  // namespace

// Keys must be in time order; outside their range the nearest end value holds. With keys (0, 0),
// (100, 10), (300, 20) and no easing, 150 ms lies a quarter into the second span and gives 12.5.
// Two keys at the same time make a jump: from that time on the later one counts.
double curveValue(const std::vector<CurveKey>& keys, double tMs) {
  if (keys.empty()) return 0;
  if (tMs <= keys.front().timeMs) return keys.front().value;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    const CurveKey &a = keys[i], &b = keys[i + 1];
    if (tMs < b.timeMs) {
      double span = b.timeMs - a.timeMs;
      double p = span > 0 ? (tMs - a.timeMs) / span : 1;
      return a.value + (b.value - a.value) * (a.easeToNext ? a.easeToNext(p) : p);
    }
  }
  return keys.back().value;
}

Tweens& Tweens::instance() {
  // Allocated once and never deleted, so the handlers that captured its pointer stay valid until
  // the process ends.
  static Tweens* t = [] {
    auto* tweens = new Tweens();
    addReset("tweens", [tweens] { tweens->cancelAll(); });
    return tweens;
  }();
  return *t;
}

Tweens::Tweens() {
  Loop::instance().addPhaseHandler(Phase::Tweens, [this](double) { step(); });
  Loop::instance().addCancelHook([this](OwnerId owner) { cancelOwner(owner); });
}

TweenId Tweens::add(Tween t, const TweenOptions& options) {
  t.owner = options.owner;
  t.startMs = Loop::instance().nowMs();
  t.delayMs = std::max(0.0, options.delayMs);
  t.timeMs = std::max(0.0, options.timeMs);
  t.easing = options.easing ? options.easing : kDefaultEasing;
  t.delta = options.delta;
  // A completion already set by the caller, as curve does, wins over the one in options.
  if (!t.done) t.done = options.onComplete;
  TweenId id = nextId_++;
  tweens_.emplace(id, std::move(t));
  return id;
}

TweenId Tweens::to(const Handle<DisplayObject>& target, const TweenTargets& targets, TweenOptions options) {
  auto o = target.lock();
  if (!o) return 0;  // nothing to move: no tween, no completion
  Tween t;
  t.target = o;
  // Set for display objects only: step uses it to drop the tween once the object is removed, even
  // if something still holds it.
  t.object = o;
  auto add1 = [&](TweenProp p, const std::optional<double>& v) {
    if (!v) return;
    auto [get, set] = objectProp(o.get(), p);
    t.channels.push_back({get, set, *v});
  };
  add1(TweenProp::X, targets.x);
  add1(TweenProp::Y, targets.y);
  add1(TweenProp::XScale, targets.xScale);
  add1(TweenProp::YScale, targets.yScale);
  add1(TweenProp::Rotation, targets.rotation);
  add1(TweenProp::Alpha, targets.alpha);
  if (targets.color) {
    add1(TweenProp::ColorR, targets.color->r);
    add1(TweenProp::ColorG, targets.color->g);
    add1(TweenProp::ColorB, targets.color->b);
    add1(TweenProp::ColorA, targets.color->a);
  }
  return add(std::move(t), options);
}

TweenId Tweens::layerTo(const LayerRef& layer, const LayerTweenTargets& targets, TweenOptions options) {
  if (!layer) return 0;
  Tween t;
  auto held = layer.lock();
  t.target = held;
  Layer* l = held.get();
  auto add1 = [&](const std::optional<double>& v, std::function<double()> get, std::function<void(double)> set) {
    if (v) t.channels.push_back({std::move(get), std::move(set), *v});
  };
  // The setters take both coordinates, so each channel passes the other one's current value back;
  // x and y can then belong to different tweens.
  add1(targets.pivotX, [l] { return l->pivot().x; }, [l](double v) { l->setPivot(v, l->pivot().y); });
  add1(targets.pivotY, [l] { return l->pivot().y; }, [l](double v) { l->setPivot(l->pivot().x, v); });
  add1(targets.x, [l] { return l->location().x; }, [l](double v) { l->setLocation(v, l->location().y); });
  add1(targets.y, [l] { return l->location().y; }, [l](double v) { l->setLocation(l->location().x, v); });
  add1(targets.xScale, [l] { return l->scale().x; }, [l](double v) { l->setScale(v, l->scale().y); });
  add1(targets.yScale, [l] { return l->scale().y; }, [l](double v) { l->setScale(l->scale().x, v); });
  return add(std::move(t), options);
}

TweenId Tweens::clipTo(const std::shared_ptr<ClipRect>& clip, const ClipTweenTargets& targets, TweenOptions options) {
  if (!clip) return 0;
  Tween t;
  t.target = clip;
  ClipRect* c = clip.get();
  if (targets.x) t.channels.push_back({[c] { return c->x(); }, [c](double v) { c->setX(v); }, *targets.x});
  if (targets.y) t.channels.push_back({[c] { return c->y(); }, [c](double v) { c->setY(v); }, *targets.y});
  return add(std::move(t), options);
}

TweenId Tweens::curve(const Handle<DisplayObject>& target, CurveOptions options) {
  auto o = target.lock();
  if (!o || options.keys.empty()) return 0;
  Tween t;
  t.target = o;
  t.object = o;
  for (auto p : options.props) {
    auto [get, set] = objectProp(o.get(), p);
    // The 0 is a placeholder: while keys exist, step writes the curve's value to every channel and
    // ignores the target.
    t.channels.push_back({get, set, 0});
  }
  t.keys = std::move(options.keys);
  t.done = std::move(options.onStopped);
  TweenOptions common;
  common.delayMs = options.delayMs;
  common.owner = options.owner;
  // Read from t.keys, as options.keys has been moved from. The last key's time is the length of
  // the tween.
  common.timeMs = t.keys.back().timeMs;
  return add(std::move(t), common);
}

// A tween's completion may hold an object whose destructor cancels other tweens: what is
// cancelled leaves the map first and is destroyed once the map is consistent again.
void Tweens::cancel(TweenId id) { auto gone = tweens_.extract(id); }

void Tweens::cancelOwner(OwnerId owner) {
  // Without this test, the call would match every tween that has no owner.
  if (owner == kNoOwner) return;
  std::vector<decltype(tweens_)::node_type> gone;
  for (auto it = tweens_.begin(); it != tweens_.end();) {
    // Extracting a node invalidates its iterator, so the next one is taken first.
    auto next = std::next(it);
    if (it->second.owner == owner) gone.push_back(tweens_.extract(it));
    it = next;
  }
}

void Tweens::cancelAll() { auto gone = std::exchange(tweens_, {}); }

void Tweens::step() {
  double now = Loop::instance().nowMs();
  // The ids are copied because completions may add or cancel tweens during the pass. One added now
  // waits for the next step.
  std::vector<TweenId> ids;
  ids.reserve(tweens_.size());
  for (auto& [id, t] : tweens_) ids.push_back(id);
  for (TweenId id : ids) {
    auto it = tweens_.find(id);
    if (it == tweens_.end()) continue;  // cancelled by an earlier completion
    Tween& t = it->second;
    // The setters use raw pointers; this lock keeps their target alive through the writes and the
    // completion.
    auto hold = t.target.lock();
    auto obj = t.object.lock();
    // A tween whose target is gone or removed is dropped, and its completion does not run.
    if (!hold || (obj && obj->removed())) {
      auto gone = tweens_.extract(it);
      continue;
    }
    double elapsed = now - t.startMs - t.delayMs;
    // Still in its delay: started at 1000 with a delay of 200, at 1150 it stands at -50.
    if (elapsed < -kEpsMs) continue;
    elapsed = std::max(0.0, elapsed);
    if (!t.started) {
      t.started = true;
      for (auto& ch : t.channels) {
        // The start value is read once the delay is over, so a delayed tween sets off from
        // wherever the property is by then. For a delta tween, from 40 with a target of 10 the end
        // becomes 50.
        ch.from = ch.get();
        if (t.delta) ch.target += ch.from;
      }
    }
    bool finished = elapsed >= t.timeMs - kEpsMs;
    if (!t.keys.empty()) {
      double v = curveValue(t.keys, finished ? t.keys.back().timeMs : elapsed);
      for (auto& ch : t.channels) ch.set(v);
    } else {
      // A tween of zero length is finished at once, so this never divides by zero.
      double p = finished ? 1.0 : elapsed / t.timeMs;
      double e = finished ? 1.0 : t.easing(p);
      // The last write is the target itself, so neither rounding nor the easing's end value leaves
      // it off the mark.
      for (auto& ch : t.channels) ch.set(finished ? ch.target : ch.from + (ch.target - ch.from) * e);
    }
    if (finished) {
      // The completion is moved out and the tween destroyed before the call, so it finds the map
      // consistent and may start or cancel tweens. From the extraction on, t must not be used.
      auto done = std::move(t.done);
      auto gone = tweens_.extract(it);
      gone = {};
      if (done) done();
    }
  }
}

}  // namespace platform
