#pragma once
// The maker's other games. The lobby's and the card scene's button shows the ad network's
// "more apps" page. PromoScreen is the list of the configuration's games (MORE_GAMES_CONFIG)
// that have a store link for the running system, each with "Install", or "Open" where the
// system says the game is installed; this game never builds the list.
#include <memory>
#include <optional>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kPromoScreenModule;

// Logs "show more apps" and shows the ad network's page; the options are not read.
void newPromoScreenWithOptions(const std::optional<platform::Value>& options = std::nullopt);

class PromoScreen {
 public:
  PromoScreen();
  PromoScreen(const PromoScreen&) = delete;
  PromoScreen& operator=(const PromoScreen&) = delete;
  // Logs the install event with the game's appId, then opens its store page.
  static void installApp(const platform::Value& app);
  // Logs the same event, then opens the installed game (its store page off iOS).
  static void openApp(const platform::Value& app);
  // The running system's store link is present: iosUrl on iOS, amazonUrl on the Kindle
  // build, googleUrl elsewhere.
  static bool appExistsOnPlatform(const platform::Value& app);

  // Shows the panel over the current scene with the configured games' rows.
  void init();
  // The rows of the games that have a link for the running system, in list order.
  void drawPromoTable(const platform::Value& promos);
  // Clears visible, then takes the panel away.
  void close();
  // Takes the panel away; the arguments are not read and visible stays.
  void remove(const platform::Handle<platform::Group>& group = {}, const platform::LayerRef& layer = nullptr);

  // A list is open (shared by every instance).
  static bool visible;

  platform::Handle<platform::Group> group;
  platform::LayerRef layer;
  platform::Handle<platform::Rect> popupTransparentBackground;
  std::shared_ptr<Button> popupBackground, closeButton;
  std::shared_ptr<platform::ListView> list;
  // The row buttons, in row order.
  std::vector<std::shared_ptr<Button>> rowButtons;

 private:
  std::shared_ptr<PromoScreen*> self_ = std::make_shared<PromoScreen*>(this);
};

}  // namespace engine
