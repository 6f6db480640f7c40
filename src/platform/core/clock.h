#pragma once
// The device clock in epoch seconds. It moves with the run loop's clock, so tests that
// advance the virtual clock move the device time with it and never sleep.
namespace platform {

double deviceTimeSeconds();
// Tests pin the device time: from now on it is seconds plus the loop time that passes.
void setDeviceTimeSeconds(double seconds);
// Back to the system clock.
void resetDeviceTime();

}  // namespace platform
