#pragma once
// The coin-store module. ScratchCoinStore is the game's coin-store class that the lobby
// and the card scene make (through CurrencyStore) when they are created: `show` builds
// its view into the scene's group one screen height below the view, `moveIn` slides it
// up, its close button (`hide`) saves the player, drops it again and calls the scene's
// close callback. A store lives as long as its view: it goes with the scene's group.
//
// Beside the coin packs, the store's top row offers free coins: the rewarded videos of
// the ad network and the video network, and the offer wall.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "game-engine/ui/popup-base.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace tinselpark {

using platform::Value;

extern const engine::Module kPurchaseSceneModule;

// The ad network's location of the store's rewarded video.
inline constexpr char IAP_STORE_LOCATION[] = "IAP Store";

class CoinStoreBase : public engine::PopupBase {
 public:
  using CloseCallback = std::function<void()>;
  // Builds the view into the host scene's group; the callback runs at each close.
  virtual void show(const platform::Handle<platform::Group>& sceneGroup, CloseCallback callback = nullptr);
  virtual void hide();
};

class ScratchCoinStore : public CoinStoreBase {
 public:
  // One row of the store: its pack and what shows it.
  struct Row {
    Value item;
    std::shared_ptr<engine::Button> packageButton;  // the radio button
    std::shared_ptr<engine::Button> packageCell;    // the highlight behind the row
    platform::Handle<platform::Text> quantityText, priceText, descriptionText, dealText, discountText;
    platform::Handle<platform::Image> icon, badge;
  };

  // Refused (logged "transition in progress") while a slide runs: the store then has no view.
  void show(const platform::Handle<platform::Group>& sceneGroup, CloseCallback callback = nullptr) override;
  // Slides the built view up over the screen in 400 ms; nothing while a slide runs.
  void moveIn();
  // The close button: saves to disk and server, drops the view below the screen at once,
  // calls the close callback.
  void hide() override;
  void initStoreView(const platform::Handle<platform::Group>& sceneGroup, const Value& packs);
  // 1-based, as the rows are numbered.
  void itemSelected(std::size_t index);
  // The Buy button: the selected row's pack, else the first pack.
  void buySelected();
  // "Watch Videos": the ad network's video, else the video network's, else the offer wall.
  void watchVideos();

  bool hasView() const { return static_cast<bool>(group); }

  CloseCallback callback;
  std::vector<Row> packages;
  platform::Handle<platform::Image> checkMarkIcon;
  std::optional<std::size_t> purchaseIndexSelected;
  platform::Handle<platform::Rect> touchEater;
  platform::Handle<platform::Image> background, curtain, headerCoin, headerLine;
  std::shared_ptr<engine::Button> buyButton, closeButton, watchVideosButton, specialOffersButton;
  platform::Handle<platform::Text> freeCoinsText;

 private:
  void buildRow(std::size_t index, const Value& pack, double y);
  void buildFreeCoinsRow(double top);
  std::weak_ptr<ScratchCoinStore> self();
  double backgroundWidth_ = 0, backgroundHeight_ = 0;
  platform::TweenId slide_ = 0;
};

// The reward listeners of the two video networks: the amount goes to the player's coins
// and is saved at once.
void didCompleteRewardedVideo(const std::string& location, int amount);
void didFinishAdColonyAd(const std::string& zone, int amount);

// The store's pictures (bundled asset paths).
extern const std::string STORE_CURTAIN_IMAGE, STORE_HEADER_COIN_IMAGE, STORE_LINE_IMAGE, STORE_RADIO_IMAGE,
    STORE_RADIO_FILLED_IMAGE, STORE_HIGHLIGHT_IMAGE, STORE_BADGE_IMAGE, STORE_BUY_IMAGE, STORE_CLOSE_IMAGE,
    STORE_FREE_COINS_BUTTON_IMAGE;

}  // namespace tinselpark
