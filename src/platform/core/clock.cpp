#include "platform/core/clock.h"

#include <chrono>
#include <optional>

#include "platform/core/loop.h"

namespace platform {

namespace {
// Epoch seconds at loop time 0; set on first use from the system clock.
std::optional<double> gBaseSeconds;

double systemSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

double deviceTimeSeconds() {
  if (!gBaseSeconds) gBaseSeconds = systemSeconds() - loop().nowMs() / 1000.0;
  return *gBaseSeconds + loop().nowMs() / 1000.0;
}

void setDeviceTimeSeconds(double seconds) { gBaseSeconds = seconds - loop().nowMs() / 1000.0; }

void resetDeviceTime() { gBaseSeconds.reset(); }

}  // namespace platform
