// What the card scene shows around a settled card: the win banners, the message bar, the
// experience float and star, the coin effect, and the collection bar with its countdown,
// the item's flight into it and the end of a collection whose time ran out.
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/level-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/string-manager.h"
#include "game-engine/ui/effect.h"
#include "game-engine/ui/text-effect.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user.h"
#include "platform/core/random.h"
#include "platform/display/display-api.h"
#include "platform/display/easing.h"
#include "platform/display/tween.h"
#include "tinselpark/card-popups.h"
#include "tinselpark/card-scene.h"

#include <cstdlib>

namespace tinselpark {

int COIN_EFFECT_COUNT = 0;

namespace display = platform::display;
using platform::Handle;
using platform::TweenProp;

namespace {

constexpr char WIN_IMAGE[] = "assets/quintarels/game_screen/win.png";
constexpr char SUPER_IMAGE[] = "assets/quintarels/game_screen/super.png";
constexpr char BIG_WIN_IMAGE[] = "assets/quintarels/game_screen/big-win.png";
constexpr char BURST_IMAGE[] = "assets/quintarels/game_screen/pop-burst-small.png";
constexpr char MESSAGE_BAR_IMAGE[] = "assets/quintarels/game_screen/win_lose_bar.png";
constexpr char XP_STAR_IMAGE[] = "assets/quintarels/game_screen/xp-star-blue.png";
constexpr char BAR_STRIP_IMAGE[] = "assets/quintarels/collection/side_back.png";
constexpr char BAR_TAB_IMAGE[] = "assets/quintarels/collection/top_back.png";
constexpr char BAR_CLOCK_IMAGE[] = "assets/quintarels/collection/clock.png";

engine::User* user() { return engine::globalAppUser.get(); }
double bet() { return engine::betManager ? engine::betManager->getBetAmount() : 0; }
std::string shadowFont() { return engine::APP_SHADOW_FONT.value_or(""); }
std::string collectionOf() { return platform::getString(engine::currentCard, "collectionId"); }

platform::LayerRef layerNamed(const char* name) {
  auto l = display::layer(name);
  return l ? l : display::createLayer(name);
}

Handle<platform::Text> text(const std::string& s, double size, double left, double top, double width,
                            const Handle<platform::Group>& group, const platform::LayerRef& layer,
                            double height = 0) {
  display::TextOptions t;
  t.text = s;
  t.font = shadowFont();
  t.size = size;
  t.left = left, t.top = top, t.width = width, t.height = height;
  t.align = platform::TextAlign::Center;
  t.group = group;
  t.layer = layer;
  return display::newText(t);
}

}  // namespace

// --- banners ---

void CardScene::showBanner(const char* image) {
  // Plays a banner over a burst, both scaled by the same keys: from nothing up to 1.1 at 500 ms,
  // back to 1.0 at 800, held until 1600 and gone at 1900. With the delay of 100 the whole show
  // lasts 2000 ms.
  auto layer = layerNamed(engine::SLIDER_LAYER);
  const double cx = engine::viewWidth / 2, cy = engine::viewHeight / 2;
  auto burst = display::newImage(BURST_IMAGE, {group(), layer});
  auto banner = display::newImage(image, {group(), layer});
  // Scale 0 keeps both pictures out of sight during the delay, before the curve takes over.
  for (auto* h : {&burst, &banner})
    if (auto o = h->lock()) o->setPosition(cx, cy), o->setScale(0, 0);
  std::vector<platform::CurveKey> keys = {{0, 0, platform::easing::softOut},
                                          {500, 1.1},
                                          {800, 1.0},
                                          {1600, 1.0},
                                          {1900, 0}};
  // The handles are copied since the locals end with this call. One removal serves both pictures:
  // it hangs on the banner's curve, and the burst's curve has the same length.
  auto remove = [burst, banner] {
    if (auto o = burst.lock()) o->remove();
    if (auto o = banner.lock()) o->remove();
  };
  for (auto* h : {&burst, &banner})
    platform::Tweens::instance().curve(*h, {.keys = keys, .props = {TweenProp::XScale, TweenProp::YScale},
                                            .delayMs = 100, .onStopped = h == &banner ? std::function<void()>(remove)
                                                                                      : std::function<void()>(),
                                            .owner = owner()});
}

void CardScene::showWin() { showBanner(WIN_IMAGE); }
void CardScene::showSuper() { showBanner(SUPER_IMAGE); }
void CardScene::showBigWin() { showBanner(BIG_WIN_IMAGE); }

// --- the message bar and the floats ---

void CardScene::showMessage(const std::string& message) {
  // Puts a bar flush against the right edge with the message over it, fades both in over 1000 ms,
  // and takes both away when the timer fires. Without a picture size the bar counts as 300 by 60,
  // centred 150 from the edge.
  auto hud = layerNamed(engine::HUD_LAYER);
  widgets.messageTab = display::newImage(MESSAGE_BAR_IMAGE, {group(), hud});
  double w = 300, h = 60, x = engine::viewWidth - 150, y = engine::viewHeight - 200;
  if (auto b = widgets.messageTab.lock()) {
    if (b->width() > 0) w = b->width(), h = b->height();
    x = engine::viewWidth - w / 2;
    b->setPosition(x, y);
    b->setAlpha(0);
  }
  widgets.needMorePointsText = text(message, 18, x - w / 2, y - h / 2 - 6, w, group(), hud, h);
  if (auto t = widgets.needMorePointsText.lock()) {
    if (auto b = widgets.messageTab.lock()) t->setLevel(b->level() + 1);
    t->setAlpha(0);
  }
  for (auto h2 : {Handle<platform::DisplayObject>(widgets.messageTab),
                  Handle<platform::DisplayObject>(widgets.needMorePointsText)})
    display::tweenTo(h2, {.alpha = 1}, {.timeMs = 1000, .easing = platform::easing::linear, .owner = owner()});
  // The timer works on its own copies, so it removes this message's objects even if a later
  // message has taken over the widget fields.
  auto bar = widgets.messageTab;
  auto label = widgets.needMorePointsText;
  platform::loop().addTimer(2.0, [this, bar, label] {
    if (!label.alive()) return;
    if (auto o = label.lock()) o->remove();
    if (auto o = bar.lock()) o->remove();
    widgets.messageTab = {};
  }, 1, owner());
}

void CardScene::showLoss() {
  showMessage("try again");
  showXpAward();
}

void CardScene::showXpAward() {
  // Floats the bet as experience above the progress bar, or above the bottom middle without one: a
  // bet of 50 reads "+50XP". This is display only; the player's experience is not changed here.
  double x = engine::viewWidth / 2, y = engine::viewHeight - 47;
  if (widgets.progressBar) x = widgets.progressBar->x, y = widgets.progressBar->y;
  engine::newTextEffectWithOptions({.effect = engine::TextEffect::FLOAT_UP, .text = "+" + plainNumber(bet()) + "XP",
                                    .x = x - 10, .y = y - 80, .group = group(),
                                    .layer = layerNamed(engine::HUD_LAYER), .textSize = 14, .time = 1500,
                                    .textColor = platform::Color{255, 230, 0, 255}});
}

void CardScene::animateXp() {
  engine::User* u = user();
  if (!u) return;
  // Both values are taken now and carried to the landing, so the bar and the number agree with
  // each other even if the player's record changes during the flight.
  const double xp = u->getXp();
  const std::int64_t level = u->getLevelNumber();
  u->getMasteryLevelForItem(platform::getString(engine::currentCard, "id"));
  auto star = display::newImage(XP_STAR_IMAGE, {group(), layerNamed(engine::HUD_LAYER)});
  double bx = engine::viewWidth / 2 + 200, by = engine::viewHeight - 55;
  if (widgets.changeBetButton)
    if (auto b = widgets.changeBetButton->unselectedState.lock()) bx = b->x(), by = b->y();
  // Without a progress bar the star heads for the view's middle and lands at the height it started
  // from.
  double px = widgets.progressBar ? widgets.progressBar->x : engine::viewWidth / 2,
         py = widgets.progressBar ? widgets.progressBar->y : by;
  if (auto s = star.lock()) s->setPosition(bx, by);
  auto& tweens = platform::Tweens::instance();
  // Two curves make the arc: x runs evenly while y climbs 60 in the first half and falls to the
  // bar in the second. From y 500 to a bar at 520 the star passes 440 halfway. Both take 1000 ms,
  // so the landing work can hang on the y curve alone.
  tweens.curve(star, {.keys = {{0, bx, platform::easing::linear}, {1000, px - 60}}, .props = {TweenProp::X},
                      .owner = owner()});
  tweens.curve(star, {.keys = {{0, by, platform::easing::softOut}, {500, by - 60, platform::easing::softIn}, {1000, py}},
                      .props = {TweenProp::Y},
                      .onStopped = [this, star, xp, level] {
                        if (widgets.progressBar && engine::levelCurve)
                          widgets.progressBar->seekProgress(
                              engine::levelCurve->getCompletionPercentToNextLevel(level, xp), 0.5);
                        engine::TextEffect::spinUpNumber(widgets.progressXp, xp);
                        if (auto s = star.lock()) s->remove();
                      },
                      .owner = owner()});
}

void CardScene::showCoinEffect() {
  COIN_EFFECT_COUNT = 2;
  // An even draw between the two effects; a failed draw counts as 1 and gives the waterfall. That
  // one starts at the top edge, while the fountain starts 100 below the bottom, out of view.
  bool waterfall = platform::randomInt(1, 2).value_or(1) == 1;
  auto effect = std::make_shared<engine::Effect>();
  if (waterfall)
    effect->load("coin-waterfall", engine::viewWidth / 2, 0);
  else
    effect->load("coin-fountain", engine::viewWidth / 2, engine::viewHeight + 100);
  effect->startWithDurationAndPause(1.5);
  widgets.coinEffects.push_back(effect);
  // The effect sits on the stage, which keeps it: the oldest, long faded, goes for good.
  if (widgets.coinEffects.size() > 4) {
    // Reached when a fifth effect is added, so at most four stay in the list.
    widgets.coinEffects.front()->remove();
    widgets.coinEffects.erase(widgets.coinEffects.begin());
  }
}

// --- the collection bar ---

void CardScene::showCollectionBar() {
  // Builds the bar's frame, clock and pool once and keeps them while their group is alive, then
  // places the collection's items. If currentCollectionItem is alive, a copy of it flies from
  // there to its slot, and the landing opens the start popup or raises the pool.
  auto* cm = engine::collectionManager.get();
  if (!cm) return;
  const std::string collection = collectionOf();
  auto definition = cm->getCollection(collection);
  auto hud = layerNamed(engine::HUD_LAYER);
  double barX = 40, barTop = -70, barW = 80;
  if (!widgets.bonusBarGroup.alive()) {
    widgets.bonusBarGroup = display::newGroup();
    auto strip = display::newImage(BAR_STRIP_IMAGE, {widgets.bonusBarGroup, hud});
    if (auto s = strip.lock()) {
      barW = s->width() > 0 ? s->width() : barW;
      s->setAnchor(0, 0);
      s->setPosition(0, barTop);
    }
    auto tab = display::newImage(BAR_TAB_IMAGE, {widgets.bonusBarGroup, hud});
    if (auto t = tab.lock()) t->setAnchor(0, 0), t->setPosition(0, 0);
    auto clock = display::newImage(BAR_CLOCK_IMAGE, {widgets.bonusBarGroup, hud});
    if (auto c = clock.lock()) c->setPosition(18, 18), c->toFront();
    if (auto g = group().lock()) g->insert(widgets.bonusBarGroup);
    const double left = cm->getCollectionTimeLeft(collection);
    if (left <= 0) {
      cm->clearCollectionComplete(collection);
      collectionBonusExpired();
    } else {
      // Started only with time left. At its end it calls collectionBonusExpired, which shows the
      // fail popup, clears the collection, takes the bar down and saves.
      widgets.collectionBonusCountdownDisplay = engine::newCountdownTimerWithOptions(
          {.x = 34, .y = 10, .width = 90, .initialValue = platform::clampedInteger(left),
           .group = widgets.bonusBarGroup, .action = [this] { collectionBonusExpired(); }, .fontFace = shadowFont(),
           .fontSize = 12, .fidelity = engine::CountdownTimer::HOURS_TIMER, .layer = hud});
      if (widgets.collectionBonusCountdownDisplay) widgets.collectionBonusCountdownDisplay->start();
      widgets.bonusPoolText = text("Bonus:", 10, 4, 30, 50, widgets.bonusBarGroup, hud);
      // This label doubles as the running total: a landing item parses it back with atof, so it
      // must stay a bare number without prefix or separators.
      widgets.bonusPoolValueText =
          text(plainNumber(cm->getCollectionBonusPool(collection)), 12, 50, 30, 70, widgets.bonusBarGroup, hud);
    }
  }
  barX = barW / 2;
  if (!widgets.bonusLetterGroup.alive()) {
    widgets.bonusLetterGroup = display::newGroup();
  }
  if (auto g = group().lock()) g->insert(widgets.bonusLetterGroup);
  if (!definition) return;
  auto statusLayer = layerNamed(engine::COLLECTION_STATUS);
  const bool dropped = widgets.currentCollectionItem.alive();
  const std::string droppedId =
      dropped ? platform::scalarText(widgets.currentCollectionItem.lock()->fields()["id"]) : "";
  int i = 1;
  for (const auto& item : platform::member(*definition, "items")) {
    const std::string id = platform::getString(item, "id"), texture = platform::getString(item, "texture");
    const bool owned = user() && user()->isCollectionItemOwned(collection, id);
    auto image = display::newImage(texture, {widgets.bonusLetterGroup, statusLayer});
    auto o = image.lock();
    double h = o && o->height() > 0 ? o->height() : 60;
    // Slots are half a picture apart, which matches the scale of 0.5, so pictures of equal height
    // touch without overlapping. With h at 60 the first three stand at 76, 106 and 136.
    const double slotY = barTop + 86 + (i + 1) * h / 2;
    if (o) o->setScale(0.5, 0.5), o->setPosition(barX, slotY);
    if (dropped && id == droppedId) {
      // Read before the flight, so the landing judges by the count as it stood when the flight
      // began; 0 opens the start popup.
      const std::int64_t count = cm->getCollectionCount(collection);
      if (o) {
        // An owned item would show twice, at rest and in flight, so the resting picture goes and
        // the flying one takes the slot. An item not owned leaves a black shape for the flying one
        // to land on.
        if (owned) o->remove(); else o->setColor(0, 0, 0, 255);
      }
      auto flying = display::newImage(texture, {widgets.bonusLetterGroup, statusLayer});
      if (auto f = flying.lock(); f) {
        if (auto src = widgets.currentCollectionItem.lock()) f->setPosition(src->x(), src->y());
        display::tweenTo(flying, {.x = barX, .y = slotY, .xScale = 0.5, .yScale = 0.5},
                         {.timeMs = 1000, .onComplete = [this, count, collection] {
                            // Looked up again rather than captured, because the manager may be
                            // gone or replaced by the time the 1000 ms flight ends.
                            auto* m = engine::collectionManager.get();
                            if (count == 0) {
                              auto popup = std::make_shared<CollectionStartPopup>();
                              popup->show("Collect all the items for a huge bonus", engine::currentCard,
                                          LEVEL_UP_PANEL_IMAGE, POPUP_GREEN_BUTTON_IMAGE, group());
                              // The list keeps the popup alive: its button holds it weakly and
                              // would do nothing once this local pointer ended.
                              widgets.cardPopups.push_back(popup);
                            } else if (m && m->isCollectionInProgress(collection) &&
                                       widgets.bonusPoolValueText.alive()) {
                              // Each later item adds 10 to the shown pool, so "120" becomes 130
                              // both on the label and in the manager.
                              double pool = std::atof(widgets.bonusPoolValueText.lock()->text().c_str()) + 10;
                              widgets.bonusPoolValueText.lock()->setText(plainNumber(pool));
                              m->setCollectionBonusPool(collection, pool);
                            }
                          },
                          .owner = owner()});
      }
    } else if (o && !owned) {
      o->setColor(0, 0, 0, 255);
      if (!dropped) o->setAlpha(0.8);
    }
    ++i;
  }
}

void CardScene::removeCollectionBar() {
  // Each widget is checked first, so the call also works with no bar up. With the handles emptied,
  // the next showCollectionBar builds a fresh bar.
  if (widgets.collectionBonusCountdownDisplay) widgets.collectionBonusCountdownDisplay->remove();
  widgets.collectionBonusCountdownDisplay.reset();
  if (auto g = widgets.bonusBarGroup.lock()) g->remove();
  if (auto g = widgets.bonusLetterGroup.lock()) g->remove();
  widgets.bonusBarGroup = {};
  widgets.bonusLetterGroup = {};
  widgets.bonusPoolValueText = {};
  widgets.bonusPoolText = {};
}

void CardScene::collectionBonusExpired() {
  // The common end for a collection whose time ran out, whether that is found on entry, while the
  // bar is built or by the countdown.
  auto popup = std::make_shared<CollectionFailPopup>();
  popup->show(engine::StringManager::getString("COLLECTION_FAILED_MESSAGE", "You ran out of time"),
              engine::currentCard, LEVEL_UP_PANEL_IMAGE, FREE_CARD_POPUP_BUTTON_IMAGE, group());
  widgets.cardPopups.push_back(popup);
  if (engine::collectionManager) engine::collectionManager->clearCollectionComplete(collectionOf());
  removeCollectionBar();
  // The saves come after the clearing, so that what is stored does not bring the expired
  // collection back.
  engine::PlayerSaves::saveUserToDisk(user());
  engine::PlayerSaves::saveUserToServer(user());
}

void CardScene::checkCollectionOnEntry() {
  // Brings the bar back when the scene opens on a running collection. One whose time has already
  // run out goes straight to the fail popup without a bar. The completeness test comes after the
  // bar is drawn, so a collection that is already full is completed on entry.
  auto* cm = engine::collectionManager.get();
  const std::string collection = collectionOf();
  if (!cm || !cm->isCollectionInProgress(collection)) return;
  if (cm->getCollectionTimeLeft(collection) <= 0) {
    cm->clearCollectionComplete(collection);
    collectionBonusExpired();
    return;
  }
  showCollectionBar();
  if (cm->isCollectionComplete(collection)) completeCollection();
}

}  // namespace tinselpark
