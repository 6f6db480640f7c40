#pragma once
// Device facts, from the identity settings, where a phone would ask its system:
//   "system"          "Android" (default) or "iOS"
//   "system_version"  default "4.4.2" on Android, "8.1" on iOS
//   "kindle"          the Kindle build of the Android version (default false)
//   "device_model"    default "Desktop" ("iPhone" on iOS)
//   "device_name", "product", "platform", "language", "country", "app_name",
//   "app_version", "screen_width", "screen_height" (pixels; default 960 x 640)
// Language and country default to $LANG (e.g. en_US.UTF-8), else "en" / "US".
// A random per-install id, kept in the documents folder, stands in for the hardware
// identifiers (device id, open device id, network address, vendor, advertising).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/loop.h"
#include "platform/core/value.h"

namespace platform::device {

struct Facts {
  std::string systemName;
  std::string systemVersion;
  bool kindle = false;
  std::string model;
  std::string deviceName;
  std::string product;
  std::string platform;
  std::string language;
  std::string country;
  std::string appName;
  std::string appVersion;
  int screenWidth = 960;
  int screenHeight = 640;
};

// Read again from the settings (after settings load and in tests).
void reload();
const Facts& facts();
// Tests replace single facts.
Facts& mutableFacts();

const std::string& systemName();
bool isIOS();
bool isAndroid();  // the Kindle build included
bool isKindle();

// The per-install id: 32 lower-case hex digits, made on first use and kept in the
// documents folder ("install-id.dat"). Stands in for every hardware identifier.
std::string installId();
// A MAC-like text derived from the install id ("02:xx:xx:xx:xx:xx", locally administered).
std::string networkAddress();

// The time zone's name ($TZ, else /etc/timezone, else "UTC") and its standard offset
// from UTC in seconds, positive east, without daylight saving time.
std::string timeZoneName();
long standardUtcOffsetSeconds();

// Session start and end (the backend sends them when the window gains and loses the
// foreground; the run sends a start at start-up and an end at quit).
ListenerId onSessionStart(std::function<void()> fn);
ListenerId onSessionEnd(std::function<void()> fn);
void removeSessionListener(ListenerId id);
void sessionStarted();
void sessionEnded();

// Memory-use figures of this process in kilobytes (from /proc/self/status):
// {"resident_kb", "peak_resident_kb", "virtual_kb"}; empty object when unknown.
Value memoryUse();
// Gives freed heap memory back to the system (what a full collection would free).
void releaseUnusedMemory();

// The low-memory notice: listeners are called in the Services phase after trigger.
ListenerId onLowMemory(std::function<void()> fn);
void removeLowMemoryListener(ListenerId id);
void triggerLowMemory();

// Back to a fresh start: facts re-read, listeners dropped (tests).
void reset();

}  // namespace platform::device
