/*
 * Builds the store popup from the gift catalogue and turns taps into charges and gifts. display
 * lays out the balances, buttons and rows and remembers the recipient; selectGift records the
 * tapped id in currentGift, which both buying methods read. They let purchaseGifts check the
 * balance, take the price and save, and only then send the gifts on and close the store. The
 * balances live in the shared globalAppUser, and prices come from the list that GiftCatalog reads.
 */
#include "game-engine/gift-store.h"

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/casino/card-player.h"
#include "game-engine/device-helpers.h"
#include "game-engine/gift-catalog.h"
#include "game-engine/player-saves.h"
#include "game-engine/popup-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/dialogs.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

// Read while display builds the buttons, so a later change shows only at the next display.
std::optional<std::string> KORVANEL_GIFT_BUTTON_TEXT_FONT;
std::optional<double> KORVANEL_GIFT_BUTTON_TEXT_SIZE;
std::optional<platform::Color> KORVANEL_GIFT_BUTTON_TEXT_COLOR;

namespace {

void load() {
  KORVANEL_GIFT_BUTTON_TEXT_FONT.reset();
  KORVANEL_GIFT_BUTTON_TEXT_SIZE.reset();
  KORVANEL_GIFT_BUTTON_TEXT_COLOR.reset();
}

constexpr char kRadioImage[] = "engine-images/engine/buttons/btn_radio.png";
constexpr char kRadioFillImage[] = "engine-images/engine/buttons/btn_radio_fill.png";

void alert(const std::string& title, const std::string& message) {
  platform::dialogs::show(title, message, {"OK"}, false, [](const platform::dialogs::Result&) {});
}

// A coin price other than 0 wins even when a game currency price is listed too: 5 coins and 300
// gold cost 5 coins.
bool paidInCoins(const Value& gift) { return platform::getNumber(gift, "premium_currency_price", 0) != 0; }
double priceOf(const Value& gift) {
  return paidInCoins(gift) ? platform::getNumber(gift, "premium_currency_price", 0)
                           : platform::getNumber(gift, "game_currency_price", 0);
}
std::string amountText(double v) { return platform::scalarText(platform::normalized(Value(v))); }

void saveRecord() {
  if (!globalAppUser) return;
  PlayerSaves::saveUserToDisk(globalAppUser.get());
  PlayerSaves::saveUserToServer(globalAppUser.get());
}

platform::Handle<platform::Text> label(const std::string& text, double size, double left, double top, double width,
                                       platform::TextAlign align, const platform::Handle<platform::Group>& group,
                                       const platform::LayerRef& layer) {
  // The box is 10 higher than the text size, and the rows rely on this to centre a label: size 18
  // gives a box of 28, so its top goes 14 above the middle.
  display::TextOptions t;
  t.text = text;
  t.font = DEFAULT_APP_FONT.value_or("");
  t.size = size;
  t.left = left, t.top = top, t.width = width, t.height = size + 10;
  t.align = align;
  t.group = group;
  t.layer = layer;
  return display::newText(t);
}

void line(const platform::Handle<platform::Group>& group, const platform::LayerRef& layer, double x, double y) {
  if (auto l = display::newImage(KORVANEL_PROFILE_CELL_LINE_FILE, {group, layer})) l->setPosition(x, y);
}

}  // namespace

constinit const Module kGiftStoreModule{
    "game-engine/gift-store", {&kPopupBaseModule, &kGiftCatalogModule, &kPlayerSavesModule, &kTrackModule}, &load};

void GiftStoreView::init(std::weak_ptr<PopupBase> opener) { openFrom = std::move(opener); }

// Self is tested before Friend, and the own id is compared as text. When neither test holds, or
// without a user, the answer is Member.
GiftStoreView::Recipient GiftStoreView::recipient() const {
  auto me = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
  if (me && platform::isPresent(toPlayerId) && platform::scalarText(toPlayerId) == *me) return Recipient::Self;
  if (globalAppUser && globalAppUser->isFriend(toPlayerId)) return Recipient::Friend;
  return Recipient::Member;
}

void GiftStoreView::logEvent(const char* self, const char* friendOf, const char* member) const {
  if (!track) return;
  Recipient r = recipient();
  track->logEvent(r == Recipient::Self ? self : r == Recipient::Friend ? friendOf : member);
}

void GiftStoreView::display(const Value& to, std::shared_ptr<CardTable> table) {
  initBase(GIFT_STORE_BACKGROUND_FILE);
  // The choice and rows of an earlier display go first; otherwise buyGift could charge for a gift
  // that no row shows as chosen.
  currentGift = Value();
  giftCells.clear();
  toPlayerId = to;
  cardTable = std::move(table);
  auto bg = popupBackground.lock();
  double cx = viewWidth / 2, cy = viewHeight / 2;
  double w = bg ? bg->contentWidth() : viewWidth, h = bg ? bg->contentHeight() : viewHeight;
  double left = cx - w / 2, top = cy - h / 2, right = cx + w / 2, bottom = cy + h / 2;
  using platform::TextAlign;

  label("GIFTS", 30, left, top + 14, w, TextAlign::Center, group, layer);
  double coins = globalAppUser ? globalAppUser->getPremiumCurrency() : 0;
  double gold = globalAppUser ? globalAppUser->getGameCurrency() : 0;
  premiumCurrencyImage = display::newImage(GIFT_STORE_PREMIUM_CURRENCY_IMAGE_FILE, {group, layer});
  if (auto i = premiumCurrencyImage.lock()) i->setPosition(right - 150, top + 34);
  premiumCurrencyLabel = label(amountText(coins), 18, right - 130, top + 20, 80, TextAlign::Left, group, layer);
  gameCurrencyImage = display::newImage(GIFT_STORE_GAME_CURRENCY_IMAGE_FILE, {group, layer});
  // The game currency pair lies on the same spot as the premium pair, so it starts hidden to keep
  // the two from overlapping.
  if (auto i = gameCurrencyImage.lock()) i->setPosition(right - 150, top + 34), i->setVisible(false);
  gameCurrencyLabel = label(amountText(gold), 18, right - 130, top + 20, 80, TextAlign::Left, group, layer);
  if (auto l = gameCurrencyLabel.lock()) l->setVisible(false);
  double listTop = top + 70, listBottom = bottom - 80;
  line(group, layer, cx, listTop);
  line(group, layer, cx, listBottom);

  // The view owns its buttons and they own these handlers, so a shared pointer here would make a
  // cycle that is never freed. With the weak one, mine gives null once the view is gone and a tap
  // does nothing.
  std::weak_ptr<PopupBase> self = weak_from_this();
  auto mine = [self] { return std::dynamic_pointer_cast<GiftStoreView>(self.lock()); };
  ButtonOptions giftButton{.defaultImage = GIFT_STORE_GIFT_BUTTON_FILE,
                           .x = left + w / 4,
                           .y = bottom - 40,
                           .group = group,
                           .action =
                               [mine](Button&, const platform::TouchEvent&) {
                                 if (auto v = mine()) v->buyGift(v->toPlayerId);
                               },
                           .layer = layer,
                           .text = "Give Gift",
                           .font = KORVANEL_GIFT_BUTTON_TEXT_FONT,
                           .textSize = KORVANEL_GIFT_BUTTON_TEXT_SIZE,
                           .textColor = KORVANEL_GIFT_BUTTON_TEXT_COLOR};
  giveGiftButton = createButtonWithOptions(giftButton);
  if (cardTable) {
    ButtonOptions round = giftButton;
    round.defaultImage = GIFT_STORE_GIVE_ROUND_BUTTON_FILE;
    round.x = right - w / 4;
    round.text = "Give Round";
    round.action = [mine](Button&, const platform::TouchEvent&) {
      if (auto v = mine()) v->buyRound();
    };
    giveRoundButton = createButtonWithOptions(round);
  }
  closeButton = createButton(GIFT_STORE_CLOSE_BUTTON_FILE, GIFT_STORE_CLOSE_BUTTON_FILE, right - 20, top + 20, group,
                             [mine](Button&, const platform::TouchEvent&) {
                               if (auto v = mine()) v->close();
                             },
                             false, layer);

  // The gift rows, in catalogue order, in a list clipped to the panel's inside.
  platform::RectF inner{left + 20, listTop + 2, w - 40, listBottom - listTop - 4};
  double rowH = GIFT_STORE_CELL_HEIGHT, rw = inner.w;
  // This read must come before the rows are built, as getImage looks only in the list last read.
  Value gifts = GiftCatalog::getGifts();
  std::vector<platform::Handle<platform::Group>> rows;
  if (gifts.is_array()) {
    for (const Value& gift : gifts) {
      // Copied for the handler, which lives on after gifts ends with this method.
      Value id = platform::member(gift, "id");
      auto row = display::newGroup();
      auto select = [mine, id](Button&, const platform::TouchEvent&) {
        if (auto v = mine()) v->selectGift(id);
      };
      GiftCell c;
      c.giftId = id;
      c.cell = createButtonWithOptions({.defaultImage = GIFT_STORE_GIFT_CELL_BACKGROUND_FILE,
                                        .x = rw / 2,
                                        .y = rowH / 2,
                                        .group = row,
                                        .action = select,
                                        .layer = layer,
                                        .inList = true});
      c.radio = createButton(kRadioImage, kRadioImage, 30, rowH / 2, row, select, true, layer);
      c.checkMarkIcon = display::newImage(kRadioFillImage, {row, layer});
      if (auto m = c.checkMarkIcon.lock()) m->setPosition(30, rowH / 2), m->setVisible(false);
      auto picture = GiftCatalog::getImage(id, layer);
      if (auto r = row.lock(); r && picture) r->insert(picture);
      if (auto p = picture.lock()) p->setPosition(80, rowH / 2);
      label(platform::getString(gift, "name", ""), 20, 120, rowH / 2 - 15, rw - 280, TextAlign::Left, row, layer);
      bool coinsPrice = paidInCoins(gift);
      if (auto i = display::newImage(
              coinsPrice ? GIFT_STORE_PREMIUM_CURRENCY_IMAGE_FILE : GIFT_STORE_GAME_CURRENCY_IMAGE_FILE, {row, layer}))
        i->setPosition(rw - 130, rowH / 2);
      label(amountText(priceOf(gift)), 18, rw - 110, rowH / 2 - 14, 100, TextAlign::Left, row, layer);
      // Only the first row draws a top line; the others share the bottom line of the row above.
      // The test works because a row joins rows only after it.
      if (rows.empty()) line(row, layer, rw / 2, 0);
      line(row, layer, rw / 2, rowH);
      giftCells.push_back(c);
      rows.push_back(row);
    }
  }
  list = newRowList(rows, rowH, inner, inner.x, group, layer);

  // Above the list.
  int level = PopupManager::getLevel();
  giveGiftButton->setLevel(level);
  if (giveRoundButton) giveRoundButton->setLevel(level);

  logEvent(PROFILE_GIFT_PLAYER_OPEN_EVENT, PROFILE_GIFT_FRIEND_OPEN_EVENT, PROFILE_GIFT_MEMBER_OPEN_EVENT);
}

// Sets every row from the one id, so no separate step has to clear the old choice. Rows with equal
// ids are all marked.
void GiftStoreView::selectGift(const Value& giftId) {
  currentGift = giftId;
  for (auto& c : giftCells) {
    bool chosen = c.giftId == giftId;
    if (chosen) {
      c.cell->disable();  // the overlay shows and touches are ignored
      if (auto n = c.cell->unselectedState.lock()) {
        n->setVisible(false);
        // In the picture's place, under the row's name, price and mark.
        if (auto a = c.cell->alpha.lock()) a->setLevel(n->level());
      }
    } else {
      c.cell->enable();
    }
    if (auto m = c.checkMarkIcon.lock()) m->setVisible(chosen);
  }
}

void GiftStoreView::refreshBalances() {
  if (!globalAppUser) return;
  if (auto l = premiumCurrencyLabel.lock()) l->setText(amountText(globalAppUser->getPremiumCurrency()));
  if (auto l = gameCurrencyLabel.lock()) l->setText(amountText(globalAppUser->getGameCurrency()));
}

// Looks the gift up again, so the price is the one the configuration lists now. False also when
// the gift is no longer listed or there is no user.
bool GiftStoreView::purchaseGifts(int quantity) {
  auto gift = GiftCatalog::getGift(currentGift);
  if (!gift || !globalAppUser) return false;
  User& u = *globalAppUser;
  bool coins = paidInCoins(*gift);
  double total = priceOf(*gift) * quantity;
  double balance = coins ? u.getPremiumCurrency() : u.getGameCurrency();
  // Ending at exactly 0 is allowed: three pieces at 50 pass with a balance of 150 but fail with
  // 120, as 120 - 150 is -30. The test precedes the subtraction, so a refusal takes nothing.
  if (balance - total < 0) return false;
  if (coins)
    u.subtractPremiumCurrency(total);
  else
    u.subtractGameCurrency(total);
  refreshBalances();
  // Only a gift to oneself becomes active here, before the save, so that one record holds both the
  // lower balance and the gift.
  if (recipient() == Recipient::Self)
    u.setActiveGift(platform::member(*gift, "id"), platform::getNumber(*gift, "duration", 0));
  saveRecord();
  return true;
}

// The handlers hold the currency and price by value and never touch the view, which may be closed
// before the reply. From a balance of 200, a price of 50 leaves 150, and a refusal makes it 200
// again.
void GiftStoreView::postGift(const Value& giftId, const Value& to, bool coins, double price) {
  if (!apiManager) return;
  apiManager->buyGift(giftId, to, Value(), [](const Value&) { platform::log("buy gift success"); },
                      [coins, price](const Value&) {
                        // Not given: the price comes back.
                        platform::log("buy gift failure");
                        if (!globalAppUser) return;
                        if (coins)
                          globalAppUser->addPremiumCurrency(price);
                        else
                          globalAppUser->addGameCurrency(price);
                        saveRecord();
                      });
}

// A missing choice or a failed purchase shows an alert and leaves the store open; only a paid gift
// closes it. The event is logged in either case.
void GiftStoreView::buyGift(const Value& to) {
  auto keep = shared_from_this();  // the view may close below
  if (currentGift.is_null()) {
    alert("No Gift Selected", "Please click on a gift to give");
  } else if (purchaseGifts(1)) {
    Value me = globalAppUser ? Value(globalAppUser->getUserId().value_or("")) : Value();
    if (cardTable) {
      cardTable->buyGift(currentGift, me, to, *this);
    } else if (auto gift = GiftCatalog::getGift(currentGift)) {
      postGift(currentGift, to, paidInCoins(*gift), priceOf(*gift));
    }
    fullClose();
  } else {
    alert("Need more cash", "Get some more cash to afford this");
  }
  logEvent(GIFT_STORE_BUY_GIFT_EVENT, GIFT_STORE_BUY_SELF_GIFT_EVENT, GIFT_STORE_BUY_SELF_GIFT_EVENT);
}

// Charges all occupied seats in one sum, then sends the gifts one by one. At 50 a piece five
// players cost 250; if the server refuses one gift, 50 comes back and 200 stays paid.
void GiftStoreView::buyRound() {
  auto keep = shared_from_this();
  // Gathered once for both the count and the recipients, so the two cannot differ if a seat
  // changes meanwhile; the shared pointers also keep the players alive.
  std::vector<std::shared_ptr<CardPlayer>> seated;
  if (cardTable)
    for (auto& seat : cardTable->tableSeats())
      if (seat.seatedPlayer) seated.push_back(seat.seatedPlayer);
  if (currentGift.is_null()) {
    alert("No Gift Selected", "Please click on a gift to give");
  } else if (purchaseGifts(static_cast<int>(seated.size()))) {
    // Charged for exactly the gifts that go out: one per occupied seat.
    auto gift = GiftCatalog::getGift(currentGift);
    Value me = globalAppUser ? Value(globalAppUser->getUserId().value_or("")) : Value();
    // cardTable is not null inside this loop, as only a table fills seated.
    for (auto& player : seated) {
      Value id = player->getUserId();
      if (gift) postGift(currentGift, id, paidInCoins(*gift), priceOf(*gift));
      cardTable->buyGift(currentGift, me, id, *this);
    }
    fullClose();
  } else {
    alert("Need more cash", "Get some more cash to afford this");
  }
  if (track) track->logEvent(GIFT_STORE_BUY_ROUND_EVENT);
}

// logEvent reads the view after doClose, so a caller must keep it alive until this returns, as the
// button handlers and the buying methods do with a shared pointer.
void GiftStoreView::close() {
  doClose();
  logEvent(PROFILE_GIFT_PLAYER_CLOSE_EVENT, PROFILE_GIFT_FRIEND_CLOSE_EVENT, PROFILE_GIFT_MEMBER_CLOSE_EVENT);
}

// The opener is held weakly: when none was given or it is already gone, only the store closes.
void GiftStoreView::fullClose() {
  close();
  if (auto opener = openFrom.lock()) opener->close();
}

void onGiveGiftSuccess(const Value&) { alert("Gift Sent", "You are awesome!"); }

// A response that is no object or carries no error shows nothing.
void onGiveGiftFailure(const Value& response) {
  if (response.is_object() && platform::isPresent(response, "error"))
    alert("Error Sending Gifts", platform::scalarText(response["error"]));
}

}  // namespace engine
