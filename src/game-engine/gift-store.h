#pragma once
// The gift store: a modal popup in which the player picks one gift of the catalogue and
// gives it from the own balance, to themself, to one other player, or at a card table to
// every seated player. A gift whose coin price is 0 is priced and paid in game currency.
// The profile view's gift button opens it; this game opens the profile with gifts off.
//
// The price is taken and saved before a gift goes out; a gift the server refuses gives
// its price back, saved again.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/casino/card-table.h"
#include "game-engine/modules.h"
#include "game-engine/ui/popup-base.h"
#include "platform/core/value.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kGiftStoreModule;

// The label of the store's two buttons; unset means the button widget's defaults.
extern std::optional<std::string> KORVANEL_GIFT_BUTTON_TEXT_FONT;
extern std::optional<double> KORVANEL_GIFT_BUTTON_TEXT_SIZE;
extern std::optional<platform::Color> KORVANEL_GIFT_BUTTON_TEXT_COLOR;

class GiftStoreView : public PopupBase {
 public:
  struct GiftCell {
    platform::Value giftId;
    std::shared_ptr<Button> cell, radio;
    platform::Handle<platform::Image> checkMarkIcon;
  };

  // Needs a shared owner (std::make_shared), as every PopupBase view. The opening view
  // (or none) closes with the store after a purchase.
  void init(std::weak_ptr<PopupBase> openFrom = {});
  void display(const platform::Value& toPlayerId, std::shared_ptr<CardTable> cardTable = nullptr);
  void selectGift(const platform::Value& giftId);
  // Takes the price of `quantity` pieces of the chosen gift; false when the balance is too low.
  bool purchaseGifts(int quantity);
  void buyGift(const platform::Value& toPlayerId);
  void buyRound();
  void close() override;
  void fullClose();

  std::weak_ptr<PopupBase> openFrom;
  platform::Value toPlayerId;
  std::shared_ptr<CardTable> cardTable;
  platform::Value currentGift;  // null until a gift is chosen
  std::vector<GiftCell> giftCells;
  platform::Handle<platform::Text> premiumCurrencyLabel, gameCurrencyLabel;
  platform::Handle<platform::Image> premiumCurrencyImage, gameCurrencyImage;
  std::shared_ptr<Button> giveGiftButton, giveRoundButton, closeButton;
  std::shared_ptr<platform::ListView> list;

 private:
  enum class Recipient { Self, Friend, Member };
  Recipient recipient() const;
  void logEvent(const char* self, const char* friendOf, const char* member) const;
  // Sends one gift to the server; a refusal gives back one piece's price.
  void postGift(const platform::Value& giftId, const platform::Value& to, bool premium, double price);
  void refreshBalances();
};

// Completion handlers for a gift request of a host game.
void onGiveGiftSuccess(const platform::Value& response);
void onGiveGiftFailure(const platform::Value& response);

}  // namespace engine
