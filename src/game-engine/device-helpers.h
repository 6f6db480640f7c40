#pragma once
// Helpers that touch the device and the phone's system: the device and locale fields of
// requests, the time-zone offset, links to the browser, the stores and other apps, the
// screen units, the memory-warning handler, timers cancelled together, and the log of
// the device facts.
#include <string>
#include <string_view>

#include "game-engine/modules.h"
#include "platform/core/loop.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kDeviceHelpersModule;

// The screen units every layout is expressed in (setupScreen).
extern double viewWidth, viewHeight, viewRatio;
// The design size of the game's art (the scene kit's screen configuration, the
// settings "viewWidth" and "viewHeight").
extern double SCREEN_DESIGN_WIDTH, SCREEN_DESIGN_HEIGHT;

// The twelve device and locale fields, set into the table (or a new one).
Value getDefaultParams(Value table = Value::object());
// The zone's standard offset from UTC in seconds, positive east, the same all year.
long get_timezone();
// Opens only http, https and store links, never through a shell; others are refused.
void openUrl(const std::string& link);
void rateApp();
void likeApp();
void emailApp();
// An app record: iosUrl, googleUrl, amazonUrl, urlScheme.
void installApp(const Value& app);
bool canOpenUrl(const std::string& link);
bool openApp(const Value& app);
platform::TimerId addActiveTimer(platform::TimerId timer);
void removeActiveTimers();
void printDeviceParameters();
void setupScreen();
void memoryWarning();

// A numeric, part by part, comparison of system versions ("7.10" is after "7.9").
bool versionAtLeast(std::string_view version, std::string_view least);
// What the log may show of an identifier or token: its first characters only.
std::string maskedIdentifier(std::string_view id);

}  // namespace engine
