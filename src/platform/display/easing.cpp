/*
 * Computes eased progress with stateless functions. The in-curves are written out as formulas and
 * two templates derive the out and in-out forms from them; the bounce goes the other way, its
 * in-form mirrored from its out-form. A table pairs names with functions, aliases included, and
 * serves both the lookup by name and the listing of names.
 */
#include "platform/display/easing.h"

#include <cmath>
#include <utility>

namespace platform {
namespace easing {

namespace {
// Sets the depth of the overshoot: inBack stays below 0 until t passes kBack / (kBack + 1), about
// 0.63, and still reaches 1 at t = 1.
constexpr double kBack = 1.70158;
// The out-form and in-out form of an in-curve, so each shape is written once.
template <double (*In)(double)>
double outOf(double t) { return 1 - In(1 - t); }
// Each half is the in-curve at double speed and half height, the second one mirrored, so they meet
// at 0.5. For inQuad, t = 0.75 gives 1 - 0.25 / 2 = 0.875.
template <double (*In)(double)>
double inOutOf(double t) { return t < 0.5 ? In(2 * t) / 2 : 1 - In(2 - 2 * t) / 2; }
}  // namespace

double linear(double t) { return t; }
double inQuad(double t) { return t * t; }
double outQuad(double t) { return outOf<inQuad>(t); }
double inOutQuad(double t) { return inOutOf<inQuad>(t); }
// Slows towards the middle and speeds up after it: t = 0.25 gives 0.75 / 2 = 0.375.
double outInQuad(double t) { return t < 0.5 ? outQuad(2 * t) / 2 : 0.5 + inQuad(2 * t - 1) / 2; }
double inCubic(double t) { return t * t * t; }
double outCubic(double t) { return outOf<inCubic>(t); }
double inOutCubic(double t) { return inOutOf<inCubic>(t); }
double inQuart(double t) { return t * t * t * t; }
double outQuart(double t) { return outOf<inQuart>(t); }
double inOutQuart(double t) { return inOutOf<inQuart>(t); }
double inSine(double t) { return 1 - std::cos(t * M_PI / 2); }
double outSine(double t) { return outOf<inSine>(t); }
double inOutSine(double t) { return inOutOf<inSine>(t); }
// The power alone would give about 0.001 at t = 0, so the start is pinned to exactly 0.
double inExpo(double t) { return t <= 0 ? 0 : std::pow(2, 10 * (t - 1)); }
double outExpo(double t) { return t >= 1 ? 1 : outOf<inExpo>(t); }
double inOutExpo(double t) { return t <= 0 ? 0 : t >= 1 ? 1 : inOutOf<inExpo>(t); }
// The max keeps the root real when t lands slightly above 1.
double inCirc(double t) { return 1 - std::sqrt(std::max(0.0, 1 - t * t)); }
double outCirc(double t) { return outOf<inCirc>(t); }
double inOutCirc(double t) { return inOutOf<inCirc>(t); }
double inBack(double t) { return t * t * ((kBack + 1) * t - kBack); }
double outBack(double t) { return outOf<inBack>(t); }
double inOutBack(double t) { return inOutOf<inBack>(t); }
double inElastic(double t) {
  // The ends are pinned because the formula does not quite reach 0 at t = 0.
  if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
  return -std::pow(2, 10 * (t - 1)) * std::sin((t - 1.075) * 2 * M_PI / 0.3);
}
double outElastic(double t) { return outOf<inElastic>(t); }
double outBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  // Four arcs of one parabola, each shifted to its own low point and raised so that neighbours
  // meet at 1. At t = 2 / d the second arc gives 0.25 + 0.75 = 1.
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return t -= 1.5 / d, n * t * t + 0.75;
  if (t < 2.5 / d) return t -= 2.25 / d, n * t * t + 0.9375;
  return t -= 2.625 / d, n * t * t + 0.984375;
}
double inBounce(double t) { return 1 - outBounce(1 - t); }

}  // namespace easing

namespace {
// A curve can be found by name only when it has a row here.
const std::pair<std::string_view, Easing> kNamed[] = {
    {"linear", easing::linear},         {"inQuad", easing::inQuad},         {"outQuad", easing::outQuad},
    {"inOutQuad", easing::inOutQuad},   {"outInQuad", easing::outInQuad},   {"inCubic", easing::inCubic},
    {"outCubic", easing::outCubic},     {"inOutCubic", easing::inOutCubic}, {"inQuart", easing::inQuart},
    {"outQuart", easing::outQuart},     {"inOutQuart", easing::inOutQuart}, {"inSine", easing::inSine},
    {"outSine", easing::outSine},       {"inOutSine", easing::inOutSine},   {"inExpo", easing::inExpo},
    {"outExpo", easing::outExpo},       {"inOutExpo", easing::inOutExpo},   {"inCirc", easing::inCirc},
    {"outCirc", easing::outCirc},       {"inOutCirc", easing::inOutCirc},   {"inBack", easing::inBack},
    {"outBack", easing::outBack},       {"inOutBack", easing::inOutBack},   {"inElastic", easing::inElastic},
    {"outElastic", easing::outElastic}, {"inBounce", easing::inBounce},     {"outBounce", easing::outBounce},
    {"in", easing::in},                 {"out", easing::out},               {"inOut", easing::inOut},
    {"softIn", easing::softIn},         {"softOut", easing::softOut},       {"softInOut", easing::softInOut},
};
}  // namespace

Easing easingNamed(std::string_view name) {
  for (auto& [n, f] : kNamed)
    if (n == name) return f;
  return nullptr;
}

std::vector<std::string_view> easingNames() {
  std::vector<std::string_view> out;
  for (auto& [n, f] : kNamed) out.push_back(n);
  return out;
}

}  // namespace platform
