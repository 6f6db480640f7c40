#pragma once
// The maker's other games. The lobby's and the card scene's button shows the ad network's
// "more apps" page; PromoScreen's operations install or open one promoted game (an entry
// of the configuration's list of the maker's games) for the list of games that this game
// never builds.
#include <optional>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kPromoScreenModule;

// Logs "show more apps" and shows the ad network's page; the options are not read.
void newPromoScreenWithOptions(const std::optional<platform::Value>& options = std::nullopt);

class PromoScreen {
 public:
  PromoScreen();
  // Logs the install event with the game's appId, then opens its store page.
  void installApp(const platform::Value& app);
  // Logs the same event, then opens the installed game (its store page off iOS).
  void openApp(const platform::Value& app);
  // The running system's store link is present: iosUrl on iOS, amazonUrl on the Kindle
  // build, googleUrl elsewhere.
  static bool appExistsOnPlatform(const platform::Value& app);

  platform::Handle<platform::Group> group;
};

}  // namespace engine
