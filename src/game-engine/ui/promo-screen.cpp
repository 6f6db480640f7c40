#include "game-engine/ui/promo-screen.h"

#include "app-config.h"
#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/track.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "services/ads.h"
#include "services/registry.h"

namespace engine {

using platform::Value;

constinit const Module kPromoScreenModule{"game-engine/ui/promo-screen", {&kDeviceHelpersModule, &kTrackModule},
                                          nullptr};

namespace {

const char* storeKey() { return platform::device::isIOS() ? "iosUrl" : KINDLE ? "amazonUrl" : "googleUrl"; }

void logInstall(const Value& app) {
  if (track) track->logEventWithParam(MORE_GAMES_INSTALL_EVENT, platform::member(app, "appId"));
}

}  // namespace

void newPromoScreenWithOptions(const std::optional<Value>&) {
  platform::log("show more apps");
  if (auto* ads = services::get<services::AdNetwork>()) ads->showMoreApps(CHARTBOOST_LOCATION_MAIN_MENU);
}

PromoScreen::PromoScreen() : group(platform::display::newGroup()) {}

void PromoScreen::installApp(const Value& app) {
  logInstall(app);
  engine::installApp(app);
}

void PromoScreen::openApp(const Value& app) {
  logInstall(app);
  engine::openApp(app);
}

bool PromoScreen::appExistsOnPlatform(const Value& app) { return platform::isPresent(app, storeKey()); }

}  // namespace engine
