/*
 * Keeps device time as a base plus the loop's clock, so the system clock is read once and not
 * again until a reset.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <optional>

#include "platform/core/loop.h"
#include "platform/core/reset.h"

namespace platform {

namespace {
// Epoch seconds at loop time 0; set on first use from the system clock.
std::optional<double>& baseSeconds() {
  static auto* b = [] {
    addReset("clock", [] { resetDeviceTime(); });
    return new std::optional<double>();
  }();
  return *b;
}

double systemSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

double deviceTimeSeconds() {
  auto& base = baseSeconds();
  // At system second 1000 with the loop at 2000 ms the base is 998, so this first call returns
  // 1000.
  if (!base) base = systemSeconds() - loop().nowMs() / 1000.0;
  return *base + loop().nowMs() / 1000.0;
}

void setDeviceTimeSeconds(double seconds) { baseSeconds() = seconds - loop().nowMs() / 1000.0; }

void resetDeviceTime() { baseSeconds().reset(); }

}  // namespace platform
