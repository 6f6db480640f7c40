#pragma once
// Easing functions: progress 0..1 in, eased progress out (0 at 0, 1 at 1; some overshoot
// in between). Each is defined once; the short names are aliases of the named ones.
#include <string_view>
#include <vector>

namespace platform {

using Easing = double (*)(double t);

namespace easing {
double linear(double t);
double inQuad(double t);
double outQuad(double t);
double inOutQuad(double t);
double outInQuad(double t);
double inCubic(double t);
double outCubic(double t);
double inOutCubic(double t);
double inQuart(double t);
double outQuart(double t);
double inOutQuart(double t);
double inSine(double t);
double outSine(double t);
double inOutSine(double t);
double inExpo(double t);
double outExpo(double t);
double inOutExpo(double t);
double inCirc(double t);
double outCirc(double t);
double inOutCirc(double t);
double inBack(double t);
double outBack(double t);
double inOutBack(double t);
double inElastic(double t);
double outElastic(double t);
double outBounce(double t);
double inBounce(double t);

// The general curves: "in" starts slowly, "out" ends slowly, "inOut" does both; the soft
// ones are gentler (quadratic) than the plain ones (cubic).
inline constexpr Easing in = inCubic;
inline constexpr Easing out = outCubic;
inline constexpr Easing inOut = inOutCubic;
inline constexpr Easing softIn = inQuad;
inline constexpr Easing softOut = outQuad;
inline constexpr Easing softInOut = inOutQuad;
}  // namespace easing

// The tween facility's default.
inline constexpr Easing kDefaultEasing = easing::linear;

// By name ("linear", "outQuad", "inOutExpo", "in", "softOut" ...); nullptr when unknown.
Easing easingNamed(std::string_view name);
std::vector<std::string_view> easingNames();

}  // namespace platform
