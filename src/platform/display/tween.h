#pragma once
// Tweens and key-frame curves on display objects, layers and clip rectangles. They run in
// the loop's Tweens phase on the loop's clock (times in milliseconds), stop without a word
// when their target is removed, and are cancelled with their owner.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/loop.h"
#include "platform/display/easing.h"
#include "platform/display/object.h"

namespace platform {

using TweenId = std::uint64_t;

enum class TweenProp { X, Y, XScale, YScale, Rotation, Alpha, ColorR, ColorG, ColorB, ColorA };

// Where a tween moves an object (or by how much, with TweenOptions::delta).
struct TweenTargets {
  std::optional<double> x{}, y{}, xScale{}, yScale{}, rotation{}, alpha{};
  std::optional<Color> color{};
};

struct LayerTweenTargets {
  std::optional<double> pivotX{}, pivotY{}, x{}, y{}, xScale{}, yScale{};  // x, y: the location
};

struct ClipTweenTargets {
  std::optional<double> x{}, y{};  // the location
};

struct TweenOptions {
  double timeMs = 500;
  double delayMs = 0;
  Easing easing = kDefaultEasing;
  // The targets are added to the values the tween starts from ("by", not "to").
  bool delta = false;
  // Runs once, in the Tweens phase, when the tween reaches its end (never when cancelled).
  std::function<void()> onComplete{};
  OwnerId owner = kNoOwner;
};

// A key of a curve: at timeMs the value is value; the way to the next key is eased.
struct CurveKey {
  double timeMs = 0;
  double value = 0;
  Easing easeToNext = kDefaultEasing;
};

struct CurveOptions {
  std::vector<CurveKey> keys{};  // in time order
  std::vector<TweenProp> props{};  // every property the curve drives (e.g. both scales)
  double delayMs = 0;
  // Runs once when the curve passes its last key, whose value then stays.
  std::function<void()> onStopped{};
  OwnerId owner = kNoOwner;
};

// The value of a curve at t ms after its start (the first value before it, the last after).
double curveValue(const std::vector<CurveKey>& keys, double tMs);

class Tweens {
 public:
  static Tweens& instance();

  TweenId to(const Handle<DisplayObject>& target, const TweenTargets& targets, TweenOptions options = {});
  TweenId layerTo(const LayerRef& layer, const LayerTweenTargets& targets, TweenOptions options = {});
  TweenId clipTo(const std::shared_ptr<ClipRect>& clip, const ClipTweenTargets& targets, TweenOptions options = {});
  TweenId curve(const Handle<DisplayObject>& target, CurveOptions options);

  void cancel(TweenId id);
  void cancelOwner(OwnerId owner);
  void cancelAll();
  bool active(TweenId id) const { return tweens_.count(id) != 0; }
  std::size_t count() const { return tweens_.size(); }

  // The Tweens phase: moves every running tween to the loop's current time.
  void step();

 private:
  Tweens();
  struct Channel {
    std::function<double()> get;
    std::function<void(double)> set;
    double target = 0;
    double from = 0;
  };
  struct Tween {
    OwnerId owner = kNoOwner;
    std::weak_ptr<void> target;
    std::weak_ptr<DisplayObject> object;  // set when the target is a display object
    double startMs = 0, delayMs = 0, timeMs = 0;
    Easing easing = kDefaultEasing;
    bool delta = false;
    bool started = false;
    std::vector<Channel> channels;
    std::vector<CurveKey> keys;  // a curve when not empty
    std::function<void()> done;
  };
  TweenId add(Tween t, const TweenOptions& options);

  std::map<TweenId, Tween> tweens_;
  TweenId nextId_ = 1;
};

}  // namespace platform
