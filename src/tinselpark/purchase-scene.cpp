/*
 * Builds and runs the coin store, a panel that waits one view height below the screen and slides
 * up over a scene. show() lays out the pack rows and buttons from the pack data, moveIn() then
 * slides the group to y 0, and hide() puts it back down and runs the close callback. The row
 * touches and the Buy button meet in purchaseIndexSelected, which counts from 1. The engine-wide
 * transitionInProgress flag keeps show() and moveIn() from starting during a slide. Video rewards
 * arrive through free functions, apart from the store object.
 */
#include "tinselpark/purchase-scene.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "services/ads.h"
#include "services/analytics.h"
#include "services/registry.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace display = platform::display;
using platform::Handle;
using platform::isPresent;
using platform::member;
using platform::TouchPhase;

const std::string STORE_CURTAIN_IMAGE = "assets/quintarels/store/curtain.png";
const std::string STORE_HEADER_COIN_IMAGE = "assets/quintarels/store/header_coin.png";
const std::string STORE_LINE_IMAGE = "assets/quintarels/store/line.png";
const std::string STORE_RADIO_IMAGE = "assets/quintarels/store/radio.png";
const std::string STORE_RADIO_FILLED_IMAGE = "assets/quintarels/store/radio_filled.png";
const std::string STORE_HIGHLIGHT_IMAGE = "assets/quintarels/store/row_highlight.png";
const std::string STORE_BADGE_IMAGE = "assets/quintarels/store/savings_badge.png";
const std::string STORE_BUY_IMAGE = "assets/quintarels/store/buy.png";
const std::string STORE_CLOSE_IMAGE = "assets/quintarels/coin/close.png";
const std::string STORE_FREE_COINS_BUTTON_IMAGE = "assets/quintarels/store/btn_yellow.png";

constinit const engine::Module kPurchaseSceneModule{
    "tinselpark/purchase-scene", {&engine::kPopupBaseModule, &engine::kPurchaseManagerModule}, nullptr};

namespace {

// The pitch is the distance between row centres. A 60 high highlight in a 76 high row leaves 8
// free above and 8 below, where the separator line runs.
constexpr double kRowPitch = 76;
constexpr double kHighlightHeight = 60;
constexpr double kSlideMs = 400;

// The event still reaches the log when no analytics service is registered.
void logStoreEvent(const char* name) {
  platform::log(name);
  if (auto* analytics = services::get<services::Analytics>()) analytics->logEvent(name);
}

// Does nothing until both the application and the user exist, so callers need no check of their
// own. The disk copy is written before the server save is started.
void saveThePlayer() {
  if (!engine::application || !engine::globalAppUser) return;
  engine::application->saveUserToDisk(engine::globalAppUser.get());
  engine::application->saveUserToServer(engine::globalAppUser.get());
}

// A reward of either video network: credited and saved at once, so that neither a kill
// nor a late save reply loses it.
void creditReward(const char* network, const std::string& place, int amount) {
  // Logged before the checks, so a reward that credits nothing, for want of a user or with an
  // amount of 0 or less, still leaves a trace.
  platform::log("rewarded video", network, place, amount);
  if (!engine::globalAppUser || amount <= 0) return;
  engine::globalAppUser->addPremiumCurrency(amount);
  saveThePlayer();
}

// Set: present and not false; a discount of 0 or "" counts.
bool isSet(const Value& pack, const char* key) { return isPresent(pack, key); }

// The text box runs from left to left + width, and align places the words inside it; y is set once
// the object exists. A font that is not configured falls back to the empty name.
Handle<platform::Text> text(const Handle<platform::Group>& g, const platform::LayerRef& layer, std::string s,
                            double size, double left, double y, double width, platform::TextAlign align,
                            bool shadowFont = false) {
  display::TextOptions t;
  t.text = std::move(s);
  t.font = (shadowFont ? engine::APP_SHADOW_FONT : engine::APP_MAIN_FONT).value_or("");
  t.size = size;
  t.left = left;
  t.width = width;
  t.align = align;
  t.group = g;
  t.layer = layer;
  auto made = display::newText(t);
  if (auto o = made.lock()) o->setY(y);
  return made;
}

// When the picture can't be made, the position is skipped and the handle is returned as it is, so
// callers lock it before use.
Handle<platform::Image> image(const std::string& path, const Handle<platform::Group>& g,
                              const platform::LayerRef& layer, double x, double y) {
  auto made = display::newImage(path, {g, layer});
  if (auto o = made.lock()) o->setPosition(x, y);
  return made;
}

// A quantity may come as a number or as text: numbers pass through the engine's number conversion
// first, anything else is turned into text directly.
std::string quantityText(const Value& v) {
  if (v.is_number()) return platform::scalarText(engine::numberValue(v.get<double>()));
  return platform::scalarText(v);
}

}  // namespace

// ---------------------------------------------------------------- CoinStoreBase

void CoinStoreBase::show(const Handle<platform::Group>&, CloseCallback) { platform::log("CoinStoreBase:show"); }
void CoinStoreBase::hide() { platform::log("CoinStoreBase:hide"); }

// ---------------------------------------------------------------- ScratchCoinStore

std::weak_ptr<ScratchCoinStore> ScratchCoinStore::self() {
  // weak_from_this() yields the base type, hence the cast. A store that no shared_ptr owns gives
  // an empty result, and the touch actions built from it then do nothing.
  return std::static_pointer_cast<ScratchCoinStore>(weak_from_this().lock());
}

// Leaves the new view below the screen; moveIn() has to follow to make it visible. During a slide
// the call is refused before the callback is replaced, so the store already up keeps its own.
void ScratchCoinStore::show(const Handle<platform::Group>& sceneGroup, CloseCallback cb) {
  if (engine::transitionInProgress) {
    platform::log("transition in progress");
    return;
  }
  callback = std::move(cb);
  initStoreView(sceneGroup, coinPurchaseData);
  engine::PurchaseManager::initBilling();
  platform::log("coin packages", coinPurchaseData.dump());
  logStoreEvent("PURCHASE_OPEN");
}

// Creation order matters here: rows before the check mark, the check mark before the default
// selection, and the move below the screen once everything is in the group.
void ScratchCoinStore::initStoreView(const Handle<platform::Group>& sceneGroup, const Value& packs) {
  auto g = display::newGroup();
  group = g;
  this->sceneGroup = sceneGroup;
  layer = display::layer(engine::POPUP_LAYER);
  double vw = engine::viewWidth, vh = engine::viewHeight;

  // Created first, so it lies beneath the store's own buttons. It covers the whole view and
  // handles began, moved and ended alike, which keeps a touch beside the buttons from reaching the
  // scene.
  touchEater = display::newRect(0, 0, vw, vh, {g, layer});
  if (auto r = touchEater.lock()) {
    r->setAlpha(0);
    for (auto phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended})
      r->setTouchHandler(phase, &engine::backgroundEatTouch);
  }

  background = image(BACKGROUND_IMAGE, g, layer, vw / 2, vh / 2);
  auto bg = background.lock();
  // The layout below is measured from the background's edges. If the picture failed to load, the
  // view's size stands in, so top and left become 0 and the rows still get sensible places.
  backgroundWidth_ = bg ? bg->width() : vw;
  backgroundHeight_ = bg ? bg->height() : vh;
  double cx = vw / 2, cy = vh / 2;
  double top = cy - backgroundHeight_ / 2, left = cx - backgroundWidth_ / 2;

  curtain = display::newImage(STORE_CURTAIN_IMAGE, {g, layer});
  if (auto c = curtain.lock()) c->setPosition(cx, c->contentHeight() / 2);
  engine::scaleForFullWidth(curtain);
  headerCoin = image(STORE_HEADER_COIN_IMAGE, g, layer, left + 44, top + 38);
  headerLine = image(STORE_LINE_IMAGE, g, layer, cx, top + 94);
  engine::scaleForFullWidth(headerLine);

  // A repeated show() would otherwise append to the old rows, and a kept selection could point at
  // a pack of the earlier list.
  packages.clear();
  purchaseIndexSelected.reset();
  // The first row sits a quarter of the background height plus 34 above the centre. With a centre
  // of 512 and a height of 800 that is 512 - 234 = 278, and the next rows follow at 354 and 430.
  double firstRow = cy - (backgroundHeight_ / 4 + 34);
  if (packs.is_array())
    for (std::size_t i = 0; i < packs.size(); ++i) buildRow(i + 1, packs[i], firstRow + kRowPitch * i);
  // The last pack marked default wins; only the boolean true counts.
  std::optional<std::size_t> selected;
  for (std::size_t i = 0; i < packages.size(); ++i)
    if (member(packages[i].item, "isDefault") == Value(true)) selected = i + 1;
  // The highlights start hidden; itemSelected() shows the one of the chosen row.
  for (auto& row : packages) row.packageCell->setVisible(false);
  checkMarkIcon = image(STORE_RADIO_FILLED_IMAGE, g, layer, 0, 0);
  if (auto mark = checkMarkIcon.lock()) mark->setVisible(false);
  // Comes after the check mark is made, because itemSelected() moves that picture onto the row.
  // Without a default pack nothing is marked, and buySelected() then falls back to the first row.
  if (selected) itemSelected(*selected);

  std::weak_ptr<ScratchCoinStore> weak = self();
  // Turns a member function into a touch action. The weak reference keeps a button from prolonging
  // the store's life, and a touch that comes after the store is gone is ignored.
  auto act = [weak](void (ScratchCoinStore::*fn)()) {
    return [weak, fn](engine::Button&, const platform::TouchEvent&) {
      if (auto s = weak.lock()) ((*s).*fn)();
    };
  };
  buyButton = engine::createButtonWithOptions({.defaultImage = STORE_BUY_IMAGE,
                                               .x = cx,
                                               .y = top + backgroundHeight_ - 46,
                                               .group = g,
                                               .action = act(&ScratchCoinStore::buySelected),
                                               .layer = layer,
                                               .text = "Buy",
                                               .font = engine::APP_SHADOW_FONT,
                                               .fontSize = 30});
  buildFreeCoinsRow(top);
  closeButton = engine::createButtonWithOptions({.defaultImage = STORE_CLOSE_IMAGE,
                                                 .x = left + backgroundWidth_ - 40,
                                                 .y = top + 40,
                                                 .group = g,
                                                 .action = act(&ScratchCoinStore::hide),
                                                 .layer = layer});

  // The level is taken one above the scene's highest before the insert, so the store lies over
  // what the scene already holds.
  if (auto sg = sceneGroup.lock()) {
    g->setLevel(sg->highestLevel() + 1);
    sg->insert(g);
  }
  // The rows were placed at their final coordinates, so shifting the whole group by one view
  // height hides the store, and sliding the group back to 0 restores the layout.
  g->setY(g->y() + vh);
  if (auto me = weak.lock()) engine::keepWhile(group, me);
}

// index counts from 1 and is captured by the row's touch actions. It has to match the row's place
// in packages, so rows must be built in order, starting from an empty list.
void ScratchCoinStore::buildRow(std::size_t index, const Value& pack, double y) {
  Row row;
  row.item = pack;
  double cx = engine::viewWidth / 2;
  double left = cx - backgroundWidth_ / 2, right = cx + backgroundWidth_ / 2 - 40;
  std::weak_ptr<ScratchCoinStore> weak = self();
  auto select = [weak, index](engine::Button&, const platform::TouchEvent&) {
    if (auto s = weak.lock()) s->itemSelected(index);
  };
  // The highlight first: the row's pictures and texts draw over it.
  row.packageCell = engine::createButtonWithOptions(
      {.defaultImage = STORE_HIGHLIGHT_IMAGE, .x = cx, .y = y, .group = group, .action = select, .layer = layer});
  // Stretched over the row: full width, most of the pitch high; its touch area is the row.
  for (const platform::Handle<platform::DisplayObject>& look :
       {Handle<platform::DisplayObject>(row.packageCell->unselectedState), Handle<platform::DisplayObject>(row.packageCell->alpha)})
    if (auto o = look.lock(); o && o->contentWidth() > 0 && o->contentHeight() > 0)
      o->setScale(engine::viewWidth / o->contentWidth(), kHighlightHeight / o->contentHeight());
  // The touch area takes the full pitch rather than the highlight's height, so neighbouring rows
  // meet without a dead strip between them.
  if (auto b = row.packageCell->bounds.lock()) {
    b->setSize(engine::viewWidth, kRowPitch);
    b->setPosition(cx, y);
  }
  // The radio picture selects the row too, and its position is where itemSelected() puts the check
  // mark.
  row.packageButton = engine::createButtonWithOptions(
      {.defaultImage = STORE_RADIO_IMAGE, .x = left + 50, .y = y, .group = group, .action = select, .layer = layer});

  using platform::TextAlign;
  // The columns are offsets from the background's left edge: quantity 80 to 200, plus sign 205 to
  // 225, discount 225 to 295, equals sign 295 to 325, the icon centred at 360 and the description
  // from 405.
  row.quantityText = text(group, layer, quantityText(member(pack, "base_quantity")), 26, left + 80, y, 120,
                          TextAlign::Right);
  text(group, layer, "+", 26, left + 205, y, 20, TextAlign::Center);
  if (isSet(pack, "discount")) {
    // Centred at 260, the middle of the 225 to 295 box of the two texts. They are made after the
    // badge so that they draw over it, and they share its rotation of 20.
    row.badge = image(STORE_BADGE_IMAGE, group, layer, left + 260, y);
    if (auto b = row.badge.lock()) b->setRotation(20);
    row.discountText = text(group, layer, quantityText(member(pack, "discount")), 15, left + 225, y - 9, 70,
                            TextAlign::Center);
    auto word = text(group, layer, "free", 15, left + 225, y + 9, 70, TextAlign::Center);
    for (auto t : {row.discountText, word})
      if (auto o = t.lock()) {
        o->setRotation(20);
        o->setColor(120, 30, 20);
      }
  }
  text(group, layer, " =", 26, left + 295, y, 30, TextAlign::Center);
  row.icon = image(platform::scalarText(member(pack, "icon")), group, layer, left + 360, y);
  if (auto icon = row.icon.lock()) icon->setScale(0.5, 0.5);
  row.descriptionText = text(group, layer, platform::scalarText(member(pack, "description")), 22, left + 405, y,
                             0, TextAlign::Left);
  // A row has room for one label, so best_deal wins when a pack carries both flags.
  const char* deal = isSet(pack, "best_deal") ? "best deal" : isSet(pack, "most_popular") ? "most popular" : nullptr;
  if (deal) {
    // The label's box ends at right - 120, which leaves 10 before the price box that starts at
    // right - 110. A long label therefore grows to the left, away from the price.
    row.dealText = text(group, layer, deal, 20, right - 120 - 160, y, 160, TextAlign::Right);
    if (auto o = row.dealText.lock()) o->setColor(255, 230, 90);
  }
  std::string price = platform::scalarText(engine::PurchaseManager::getFormattedPrice(
      platform::scalarText(member(pack, "product_id")), member(pack, "price")));
  row.priceText = text(group, layer, price, 26, right - 110, y, 110, TextAlign::Right);
  auto line = image(STORE_LINE_IMAGE, group, layer, cx, y + kRowPitch / 2);
  engine::scaleForFullWidth(line);
  // Row 1 lands in packages[0], which is why the readers subtract 1 from the index.
  packages.push_back(std::move(row));
}

// The caption is shown at any level, the two buttons only from the unlock level on. With an unlock
// level of 5, a player at level 4 gets the caption alone.
void ScratchCoinStore::buildFreeCoinsRow(double top) {
  double cx = engine::viewWidth / 2, left = cx - backgroundWidth_ / 2;
  double y = top + 62;
  freeCoinsText = text(group, layer, "Earn FREE Coins!", 24, left + 80, y, 0, platform::TextAlign::Left, true);
  std::int64_t level = engine::globalAppUser ? engine::globalAppUser->getLevelNumber() : 1;
  // A setting that is not a number counts as 1, the same level assumed when there is no user, so
  // the buttons then appear.
  Value unlock = engine::ConfigManager::getValue(TAPJOY_UNLOCK_LEVEL_CONFIG, 1);
  if (level < (unlock.is_number() ? unlock.get<double>() : 1)) return;
  std::weak_ptr<ScratchCoinStore> weak = self();
  auto button = [&](const char* caption, double x, std::function<void()> fn) {
    return engine::createButtonWithOptions({.defaultImage = STORE_FREE_COINS_BUTTON_IMAGE,
                                            .x = x,
                                            .y = y,
                                            .group = group,
                                            .action = [fn](engine::Button&, const platform::TouchEvent&) { fn(); },
                                            .layer = layer,
                                            .text = caption,
                                            .font = engine::APP_SHADOW_FONT,
                                            .fontSize = 18,
                                            .fontColor = platform::Color{80, 40, 0, 255}});
  };
  watchVideosButton = button("Watch Videos", left + 420, [weak] {
    if (auto s = weak.lock()) s->watchVideos();
  });
  // The second button is placed by the first one's picture width: at a width of 150 its x is left
  // + 420 + 150 + 10 = left + 580.
  double next = left + 420 + watchVideosButton->originalWidth + 10;
  specialOffersButton = button("Special Offers", next, [] { engine::PurchaseManager::tapjoyButtonTouch(); });
}

// Shared by the row touches and the default selection. An index outside 1 to the number of rows
// changes nothing; otherwise all highlights are cleared first, so one row at most is lit.
void ScratchCoinStore::itemSelected(std::size_t index) {
  if (index < 1 || index > packages.size()) return;
  for (auto& row : packages) row.packageCell->setVisible(false);
  Row& row = packages[index - 1];
  row.packageCell->setVisible(true);
  purchaseIndexSelected = index;
  if (auto mark = checkMarkIcon.lock()) {
    mark->setPosition(row.packageButton->x, row.packageButton->y);
    mark->setVisible(true);
    // Brought to the front so that it covers the empty radio picture at the same spot.
    mark->toFront();
  }
}

void ScratchCoinStore::buySelected() {
  if (packages.empty()) return;
  // With no selection the first pack is bought. A selection of 3 reads packages[2]; the early
  // return above keeps the fallback from indexing an empty list.
  std::size_t index = purchaseIndexSelected.value_or(1);
  engine::PurchaseManager::packageButtonPressed(packages[index - 1].item);
}

// Tries the sources in a fixed order: the ad network, then the video network, then the same action
// as Special Offers. When the config value is absent or false, it goes straight to that last one.
void ScratchCoinStore::watchVideos() {
  if (!isPresent(engine::ConfigManager::getValue(CHARTBOOST_ENABLE_VIDEO_CONFIG)))
    return engine::PurchaseManager::tapjoyButtonTouch();
  auto* ads = services::get<services::AdNetwork>();
  if (ads && ads->hasRewardedVideo(IAP_STORE_LOCATION)) {
    // The listener is set before the video starts, so the reward has a receiver by the time it is
    // reported.
    ads->setRewardedVideoListener(&didCompleteRewardedVideo);
    ads->showRewardedVideo(IAP_STORE_LOCATION);
    return;
  }
  auto* videos = services::get<services::VideoNetwork>();
  if (videos && videos->isReady(engine::AD_COLONY_REWARDED_VIDEO_ZONE)) {
    videos->play(engine::AD_COLONY_REWARDED_VIDEO_ZONE, false, true);
    videos->setRewardListener(&didFinishAdColonyAd);
    return;
  }
  // Neither network had a video ready. The ad network is asked to cache one for a later touch, and
  // the player gets the offers meanwhile instead of a button that does nothing.
  if (ads) ads->cacheRewardedVideo(IAP_STORE_LOCATION);
  engine::PurchaseManager::tapjoyButtonTouch();
}

// Needs a group from show(). The transition flag is raised for the length of the slide and lowered
// by finishTransition on completion, so a second call during the slide is ignored.
void ScratchCoinStore::moveIn() {
  auto g = group.lock();
  if (!g || engine::transitionInProgress) return;
  engine::startTransition();
  platform::TweenOptions slide;
  slide.timeMs = kSlideMs;
  slide.onComplete = &engine::finishTransition;
  // The tween is kept so that hide() can cancel it halfway.
  slide_ = display::tweenTo(group, {.y = 0}, slide);
}

// The group is moved off screen, not removed. The player is saved first, and the callback runs
// once the store is down, so it acts on the uncovered scene.
void ScratchCoinStore::hide() {
  saveThePlayer();
  // Lowered here rather than left to the slide's completion, so that a close halfway doesn't block
  // the next show() or moveIn().
  engine::transitionInProgress = false;
  // A close during the slide stops it: the store goes down whole.
  display::cancelTween(slide_);
  if (auto g = group.lock()) g->setY(engine::viewHeight);
  if (callback) callback();
  logStoreEvent("PURCHASE_CLOSE");
}

// A free function that needs no store, so a reward reported after the store has closed is still
// credited.
void didCompleteRewardedVideo(const std::string& location, int amount) { creditReward("ad network", location, amount); }

void didFinishAdColonyAd(const std::string& zone, int amount) { creditReward("video network", zone, amount); }

}  // namespace tinselpark
