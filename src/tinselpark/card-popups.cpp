/*
 * Builds popup panels from display objects, pays the level-up coins, posts a level-up to the
 * social feed and sends the player to a newly unlocked card. Each show method keeps one order:
 * build makes the group, cover, rays and panel, the add helpers stack content on top, and
 * insertInto hangs the finished group in the scene. Positions come from the view's centre and the
 * panel's measured size, so build must run first. Button and tween callbacks hold the popup
 * weakly, so its owner must keep the shared pointer for as long as the buttons should work.
 */
#include "tinselpark/card-popups.h"

#include "game-engine/application-globals.h"
#include "game-engine/collection-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/application.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/level-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/ui.h"
#include "game-engine/ui/util.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/scene/scene-manager.h"
#include "services/registry.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/quintarels-application.h"
#include "services/social-network.h"

namespace tinselpark {

namespace display = platform::display;
using platform::Handle;

std::shared_ptr<UnlockCardPopup> unlockPopup;

namespace {

constexpr double kRayTurn = 960;
constexpr int kRayTurnMs = 11000;
// Above the scene's own objects, one band per layer rank.
constexpr int kPopupLevelBase = 30000;
// Levels are measured when a popup is inserted, so the step is also the slack: the scene's top
// level may rise by up to 999 between two popups before a lower rank reaches a higher one.
constexpr int kPopupRankStep = 1000;
// The feed post's link when the configuration names none.
constexpr char kDefaultFeedLink[] = "https://www.example.com/tinselpark";

engine::User* user() { return engine::globalAppUser.get(); }

// The highest level among the group's children that are not card popups.
int sceneLevel(const platform::Group& g) {
  int best = 0;
  for (auto& c : g.children())
    if (!c->fields().value("cardPopup", false)) best = std::max(best, c->level());
  return best;
}

}  // namespace

void CardPopup::build(const char* layerName, int rank, const std::string& backgroundImage, bool rays) {
  layer = display::layer(layerName);
  if (!layer) layer = display::createLayer(layerName);
  rank_ = rank;
  group = display::newGroup();
  popupTransparentBackground = engine::newTranslucentBackground({.group = group, .alpha = 60, .layer = layer});
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2;
  if (rays) {
    popBurstOne = display::newImage(POPUP_RAYS_IMAGE, {group, layer});
    popBurstTwo = display::newImage(POPUP_RAYS_IMAGE, {group, layer});
    for (auto* r : {&popBurstOne, &popBurstTwo})
      if (auto o = r->lock()) o->setPosition(cx, cy);
    turnRays();
  }
  popupBackground = display::newImage(backgroundImage, {group, layer});
  if (auto p = popupBackground.lock()) {
    p->setPosition(cx, cy);
    int cover = 0;
    if (auto c = popupTransparentBackground.lock()) cover = c->level();
    p->setLevel(cover + 2);
  }
}

// The mark makes sceneLevel skip this popup when a later one is measured; otherwise popups would
// climb on each other and rank would no longer decide the order. With the scene's top object at
// 40, ranks 1, 2 and 3 land at 31040, 32040 and 33040. If either group is gone, nothing happens
// and the popup stays outside the scene.
void CardPopup::insertInto(const Handle<platform::Group>& parent) {
  auto g = group.lock();
  auto p = parent.lock();
  if (!g || !p) return;
  g->fields()["cardPopup"] = true;
  g->setLevel(sceneLevel(*p) + kPopupLevelBase + rank_ * kPopupRankStep);
  p->insert(group);
}

void CardPopup::hide() {
  if (auto g = group.lock()) g->remove();
}

// Turns the two ray pictures by 960 in opposite directions over 11 seconds. The turn is relative,
// so the next lap starts where this one ended. Only the first picture's tween carries the
// completion call, since one restart turns both; a second would start two laps at once.
void CardPopup::turnRays() {
  std::weak_ptr<CardPopup> self = weak_from_this();
  display::tweenBy(popBurstOne, {.rotation = kRayTurn},
                   {.timeMs = kRayTurnMs, .onComplete = [self] {
                      if (auto s = self.lock()) s->rotateSomeMore();
                    }});
  display::tweenBy(popBurstTwo, {.rotation = -kRayTurn}, {.timeMs = kRayTurnMs});
}

// This check ends the loop: once the rays or the group are gone no further lap starts, so hide has
// no tween to cancel.
void CardPopup::rotateSomeMore() {
  if (!popBurstOne.alive() || !group.alive()) return;
  turnRays();
}

double CardPopup::panelWidth() const {
  auto p = popupBackground.lock();
  return p && p->width() > 0 ? p->width() : 500;
}
double CardPopup::panelHeight() const {
  auto p = popupBackground.lock();
  return p && p->height() > 0 ? p->height() : 400;
}

Handle<platform::Text> CardPopup::addText(const std::string& text, bool shadow, double size, double cx, double cy,
                                          double width, double rotation) {
  display::TextOptions t;
  t.text = text;
  t.font = (shadow ? engine::APP_SHADOW_FONT : engine::APP_MAIN_FONT).value_or("");
  t.size = size;
  t.left = cx - width / 2;
  // cx and cy name the text's middle, while the text box takes its corner. The top goes up by 0.7
  // of the size: size 48 and width 120 put the corner 60 left of cx and 33.6 above cy.
  t.top = cy - size * 0.7;
  t.width = width;
  t.align = platform::TextAlign::Center;
  t.group = group;
  t.layer = layer;
  auto h = display::newText(t);
  if (auto o = h.lock()) {
    // One above the highest level in the group, so call order is draw order: a label must be added
    // after the button or picture it lies on.
    o->setLevel(sceneLevel(*group.lock()) + 1);
    if (rotation) o->setRotation(rotation);
  }
  return h;
}

std::shared_ptr<engine::Button> CardPopup::addButton(const std::string& image, double x, double y,
                                                     std::function<void()> action) {
  // The button's own arguments are dropped, so callers pass a plain callable. Actions should
  // capture the popup weakly, because the popup owns its buttons and a shared pointer inside one
  // would keep both alive.
  auto b = engine::createButtonWithOptions({.defaultImage = image, .x = x, .y = y, .group = group,
                                            .action = [action](engine::Button&, const platform::TouchEvent&) {
                                              action();
                                            },
                                            .layer = layer});
  if (auto g = group.lock()) b->setLevel(sceneLevel(*g) + 1);
  return b;
}

void CardPopup::addCloseButton() {
  std::weak_ptr<CardPopup> self = weak_from_this();
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2;
  // The centre lies 44 in from the panel's right and top edges: on the fallback panel of 500 by
  // 400 that is 206 right of and 156 above the middle.
  closeButton = addButton(POPUP_CLOSE_IMAGE, cx + panelWidth() / 2 - 20 - 24, cy - panelHeight() / 2 + 20 + 24,
                          [self] {
                            if (auto s = self.lock()) s->hide();
                          });
}

void CardPopup::addPrize(const std::string& amount, double y) {
  const double cx = engine::viewWidth / 2;
  coinReward = display::newImage(COIN_REWARD_IMAGE, {group, layer});
  double w = 120;
  if (auto c = coinReward.lock()) {
    c->setPosition(cx + 30, y);
    c->setLevel(sceneLevel(*group.lock()) + 1);
    if (c->width() > 0) w = c->width();
  }
  // The label box is 80 wide and ends where the coin begins: with a coin 120 wide they meet at cx
  // - 30, the label running from cx - 110.
  prizeText = addText("Prize:", true, 14, cx + 30 - w / 2 - 40, y, 80, 6);
  productText = addText(amount, true, 16, cx + 30, y, w, 6);
}

void CardPopup::addItemRow(const platform::Value& cardData, double y, bool blackOut) {
  if (!engine::collectionManager) return;
  std::string id = platform::getString(cardData, "collectionId");
  auto definition = engine::collectionManager->getCollection(id);
  if (!definition) return;
  const double cx = engine::viewWidth / 2;
  // Offsets count from the third item, so five pictures centre on cx: at width 60 they stand at
  // -120, -60, 0, 60 and 120. Another count leans to one side, since the 3 is fixed.
  int i = 1;
  for (const auto& item : platform::member(*definition, "items")) {
    auto image = display::newImage(platform::getString(item, "texture"), {group, layer});
    if (auto o = image.lock()) {
      double w = o->width() > 0 ? o->width() : 60;
      o->setPosition(cx + (i - 3) * w, y);
      o->setLevel(sceneLevel(*group.lock()) + 1);
      if (blackOut && !(user() && user()->isCollectionItemOwned(id, platform::getString(item, "id"))))
        o->setColor(0, 0, 0, 255);
    }
    items.push_back(image);
    ++i;
  }
}

// --- level-up ---

void LevelUpPopup::show(const std::string& message, std::int64_t, const std::string& backgroundImage,
                        const std::string& buttonImage, const Handle<platform::Group>& parent) {
  build(engine::POPUP_LAYER, 3, backgroundImage, true);
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2, w = panelWidth(), h = panelHeight();
  // The level is read from the player, or is 1 without one; the number argument is left unnamed
  // and has no effect.
  std::int64_t level = user() ? user()->getLevelNumber() : 1;
  headerText = addText(message, true, 28, cx, cy - h / 2 + 40, w - 40, 2);
  popupCircle = display::newImage(LEVEL_CIRCLE_IMAGE, {group, layer});
  if (auto c = popupCircle.lock()) c->setPosition(cx, cy - 50), c->setLevel(sceneLevel(*group.lock()) + 1);
  levelText = addText(std::to_string(level), true, 48, cx, cy - 50, 120);
  double award = engine::levelCurve ? engine::levelCurve->getLevelUpAward() : 0;
  addPrize(plainNumber(award), cy + 50);
  std::weak_ptr<CardPopup> self = weak_from_this();
  button = addButton(buttonImage, cx, cy + h / 2 - 55, [self] {
    if (auto s = std::static_pointer_cast<LevelUpPopup>(self.lock())) s->share();
  });
  continueButtonLabel = addText("Share", true, 18, cx, cy + h / 2 - 55, 200);
  addCloseButton();
  insertInto(parent);
  // Paid as soon as the popup is up, not on a button press, so every call of show pays again.
  if (user()) user()->addPremiumCurrency(10.0 * static_cast<double>(level));
}

void LevelUpPopup::share() {
  // Without a valid session the press only starts the login: no dialog opens, no event is tracked,
  // and sharing takes another press.
  if (!engine::FacebookManager::sessionValid()) {
    engine::FacebookManager::bridgeLogin();
    return;
  }
  std::weak_ptr<CardPopup> self = weak_from_this();
  // Both callbacks track their event even after the popup is gone, so the outcome of a dialog that
  // outlives it still counts. They are set before the dialog opens so that its answer finds them.
  engine::FacebookManager::setDialogCallbacks(
      [self] {
        if (auto s = std::static_pointer_cast<LevelUpPopup>(self.lock())) s->shareLevelUpAccept();
        else engine::trackEvent(engine::FACEBOOK_SHARE_LEVEL_UP_ACCEPT_EVENT);
      },
      [self] {
        if (auto s = std::static_pointer_cast<LevelUpPopup>(self.lock())) s->shareLevelUpReject();
        else engine::trackEvent(engine::FACEBOOK_SHARE_LEVEL_UP_REJECT_EVENT);
      });
  engine::trackEvent(engine::FACEBOOK_SHARE_LEVEL_UP_BUTTON_PRESS_EVENT);
  using engine::StringManager;
  std::int64_t level = user() ? user()->getLevelNumber() : 1;
  platform::Value fields = platform::Value::object();
  fields["link"] = StringManager::getString("FACEBOOK_FEED_LEVEL_UP_LINK", kDefaultFeedLink);
  fields["picture"] = StringManager::getString("FACEBOOK_FEED_LEVEL_UP_IMAGE", "");
  fields["name"] = StringManager::getString("FACEBOOK_FEED_LEVEL_UP_TITLE", "Quintarels - Scratch Lotto Cards");
  fields["caption"] = StringManager::getString("FACEBOOK_FEED_LEVEL_UP_SUBMESSAGE", "Get it for FREE now!");
  fields["description"] =
      StringManager::getString("FACEBOOK_FEED_LEVEL_UP_MESSAGE", "I just unlocked level ") + std::to_string(level) + "!";
  fields["message"] = "";
  if (auto* network = services::get<services::SocialNetwork>()) network->showFeedDialog(fields);
}

void LevelUpPopup::shareLevelUpAccept() { engine::trackEvent(engine::FACEBOOK_SHARE_LEVEL_UP_ACCEPT_EVENT); }
void LevelUpPopup::shareLevelUpReject() { engine::trackEvent(engine::FACEBOOK_SHARE_LEVEL_UP_REJECT_EVENT); }

// --- unlocked card ---

void UnlockCardPopup::show(const std::string& message, const platform::Value& cardData,
                           const std::string& backgroundImage, const std::string& buttonImage,
                           const Handle<platform::Group>& parent) {
  build(engine::LEVEL_UP_LAYER, 2, backgroundImage, true);
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2, w = panelWidth(), h = panelHeight();
  popupTitle = addText("New Card Unlocked!!!", false, 24, cx, cy - h / 2 + 40, w - 40);
  unlockIcon = display::newImage(platform::getString(cardData, "lobbyImageName"), {group, layer});
  if (auto i = unlockIcon.lock()) i->setPosition(cx, cy - 10), i->setLevel(sceneLevel(*group.lock()) + 1);
  headerText = addText(message, true, 18, cx, cy + 90, w - 60, 4);
  std::weak_ptr<CardPopup> self = weak_from_this();
  button = addButton(POPUP_YELLOW_BUTTON_IMAGE, cx - 100, cy + h / 2, [self] {
    if (auto s = self.lock()) s->hide();
  });
  continueButtonLabel = addText("Continue", true, 18, cx - 100, cy + h / 2, 150);
  // Copied because the press comes after show has returned, when the caller's reference may no
  // longer be valid.
  platform::Value card = cardData;
  shareButton = addButton(buttonImage, cx + 100, cy + h / 2, [self, card] {
    if (auto s = std::static_pointer_cast<UnlockCardPopup>(self.lock())) s->playNow(card);
  });
  shareButtonLabel = addText("Play Now", true, 18, cx + 100, cy + h / 2, 150);
  addCloseButton();
  insertInto(parent);
}

void UnlockCardPopup::playNow(const platform::Value& cardData) {
  hide();
  // The card is set before the scene is shown, since the card scene reads its collection from
  // currentCard on entry.
  engine::currentCard = cardData;
  if (engine::sceneManager) engine::sceneManager->show(CARD_SCENE_PATH);
}

// --- collections ---

void CollectionStartPopup::show(const std::string&, const platform::Value& cardData,
                                const std::string& backgroundImage, const std::string& buttonImage,
                                const Handle<platform::Group>& parent) {
  // This popup and the two below have no close button, so their one button is the way to dismiss
  // them. The message argument is unnamed here; the text comes from the string table instead.
  build(engine::COLLECTION_STATUS, 1, backgroundImage, false);
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2, w = panelWidth(), h = panelHeight();
  title = addText("Bonus Collection!", false, 30, cx, cy - h / 2 + 45, w - 40);
  addItemRow(cardData, cy + 50, false);
  std::weak_ptr<CardPopup> self = weak_from_this();
  button = addButton(buttonImage, cx, cy + h / 2, [self] {
    if (auto s = self.lock()) s->hide();
  });
  continueButtonLabel = addText("Get Started", true, 16, cx, cy + h / 2, 200);
  headerText = addText(engine::StringManager::getString("COLLECTION_START_MESSAGE",
                                                        "Collect all the items for a huge bonus"),
                       false, 18, cx, cy - 30, w - 60);
  insertInto(parent);
}

void CollectionFailPopup::show(const std::string& message, const platform::Value& cardData,
                               const std::string& backgroundImage, const std::string& buttonImage,
                               const Handle<platform::Group>& parent) {
  build(engine::COLLECTION_STATUS, 1, backgroundImage, false);
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2, w = panelWidth(), h = panelHeight();
  title = addText("Collection countdown ended", false, 24, cx, cy - h / 2 + 45, w - 40);
  addItemRow(cardData, cy + 50, true);
  std::weak_ptr<CardPopup> self = weak_from_this();
  button = addButton(buttonImage, cx, cy + h / 2, [self] {
    if (auto s = self.lock()) s->hide();
  });
  continueButtonLabel = addText("Continue", true, 16, cx, cy + h / 2, 200);
  headerText = addText(message, true, 18, cx, cy - 30, w - 60);
  insertInto(parent);
}

void CollectionCompletePopup::show(const std::string& message, const std::string& prize,
                                   const platform::Value& cardData, const std::string& backgroundImage,
                                   const std::string& buttonImage, const Handle<platform::Group>& parent) {
  build(engine::COLLECTION_STATUS, 1, backgroundImage, true);
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2, w = panelWidth(), h = panelHeight();
  title = addText("Collection Complete!", false, 24, cx, cy - h / 2 + 45, w - 40);
  // The row sits 40 higher than in the other two collection popups, which makes room for the prize
  // at cy + 85.
  addItemRow(cardData, cy + 10, false);
  std::weak_ptr<CardPopup> self = weak_from_this();
  button = addButton(buttonImage, cx, cy + h / 2, [self] {
    if (auto s = self.lock()) s->hide();
  });
  continueButtonLabel = addText("Continue", true, 16, cx, cy + h / 2, 200);
  addPrize(prize, cy + 85);
  headerText = addText(message, false, 18, cx, cy - 55, w - 60);
  insertInto(parent);
}

namespace {
// Drops this module's hold on the last unlock popup; the object lives on if something else still
// shares it.
void load() { unlockPopup.reset(); }
}  // namespace

constinit const engine::Module kCardPopupsModule{"tinselpark/card-popups", {&engine::kUiModule}, &load};

}  // namespace tinselpark
