/*
 * Runs the scratch-card scene from drawing a card to sliding in the next one. A card is drawn from
 * the pay table as soon as it is shown, but it is paid for at the first touch or the scratch
 * button, and checkResults settles it once its symbols are revealed. Two card slots take turns:
 * one rests in view while the other waits a screen height above, and Next moves both down. The
 * flags in play and the text on the scratch button decide which inputs count at a given moment, so
 * the order in which they change matters. Finger strokes and the automatic stroke share
 * wiperGlide.
 */
#include "tinselpark/card-scene.h"

#include <cmath>
#include <sstream>

#include "app-config.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/level-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/sound-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/popup.h"
#include "game-engine/ui/promo-screen.h"
#include "game-engine/ui/text-effect.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user.h"
#include "platform/core/kill-point.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "tinselpark/bonus-game-scene.h"
#include "tinselpark/card-popups.h"
#include "tinselpark/game-sounds.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

// Holds the bet in force when a bonus game is entered. enterBonusGame writes it just before the
// scene changes.
double lastBestAmount = 0;
platform::Value currentBonusGame;
bool loadingNewScene = false;
// Offset step of the automatic stroke. Empty means that no stroke has run since load, and drawStep
// then starts at 5.
std::optional<int> lastVariation;

namespace display = platform::display;
using platform::Handle;

namespace {

// Set by onCreate and cleared by onEnd, so it is null while no card scene is showing.
CardScene* current = nullptr;

constexpr char LOBBY_BUTTON_IMAGE[] = "assets/quintarels/game_screen/lobby.png";
constexpr char COINS_BUTTON_IMAGE[] = "assets/quintarels/lobby/footer/coins.png";
constexpr char ADD_COINS_IMAGE[] = "assets/quintarels/game_screen/add_coins.png";
constexpr char BET_BUTTON_IMAGE[] = "assets/quintarels/game_screen/bet.png";
constexpr char LEVEL_BAR_BACK[] = "assets/quintarels/game_screen/level_bar_back.png";
constexpr char LEVEL_BAR_FILL[] = "assets/quintarels/game_screen/level_bar_full.png";
constexpr char MORE_APPS_IMAGE[] = "assets/quintarels/game_screen/more_apps.png";
constexpr char POPUP_BACKGROUND[] = "assets/quintarels/error/pop_back.png";
constexpr char POPUP_BUTTON[] = "assets/quintarels/buttons/btn_green_medium.png";
// Base level of the footer. Buttons sit at +10, the progress bar's fill at +11 and texts at +20,
// which keeps the texts above what they label.
constexpr int FOOTER_LEVEL = 500;
// Dark ink for the texts printed on the card face.
constexpr platform::Color kPrizeInk{120, 40, 20, 255};

engine::User* user() { return engine::globalAppUser.get(); }
// Without a bet manager the bet is 0, so prize texts show zero instead of failing.
double bet() { return engine::betManager ? engine::betManager->getBetAmount() : 0; }
double coins() { return user() ? user()->getPremiumCurrency() : 0; }
std::string font(const std::optional<std::string>& f) { return f.value_or(""); }

struct TextBox {
  std::string text;
  std::string font;
  double size = 14;
  double left = 0, top = 0, width = 0, height = 0;
  platform::TextAlign align = platform::TextAlign::Center;
  platform::Color color{255, 255, 255, 255};
  platform::LayerRef layer{};
};

// The size and position are handed over as a left-top box, while the rest of the scene reads x()
// and y() back as centres. endNextSlide adds half the height for that reason.
Handle<platform::Text> newText(const Handle<platform::Group>& group, const TextBox& b) {
  display::TextOptions t;
  t.text = b.text;
  t.font = b.font;
  t.size = b.size;
  t.left = b.left, t.top = b.top, t.width = b.width, t.height = b.height;
  t.align = b.align;
  t.color = b.color;
  t.group = group;
  t.layer = b.layer;
  return display::newText(t);
}

platform::LayerRef hudLayer() { return display::createLayer(engine::HUD_LAYER); }

void playSound(const char* name) {
  if (engine::soundManager) engine::soundManager->play(name);
}
void stopSound(const char* name) {
  if (engine::soundManager) engine::soundManager->stop(name);
}
}  // namespace

CardScene* currentCardScene() { return current; }

// Whole values print without a decimal point, so 250.0 becomes "250", while 2.5 goes through the
// stream and stays "2.5". The 1e15 bound and the finite check keep the cast to long long within
// range.
std::string plainNumber(double v) {
  if (std::isfinite(v) && std::floor(v) == v && std::abs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  std::ostringstream o;
  o << v;
  return o.str();
}

// --- creation and end ---

void CardScene::onCreate(const platform::Value&) {
  current = this;
  // Every showing in the first session, beside the lobby's once-a-run first-time step.
  if (!engine::firstSessionComplete && engine::track) engine::track->logEvent(engine::QUINTARELS_FTUE_STEP_2_SELECT_CARD);
  std::string music = platform::getString(engine::currentCard, "music");
  if (!music.empty() && engine::soundManager) {
    // Kept by name so that onEnd stops and unloads the same track even if currentCard has been
    // changed by then.
    currentMusic = music;
    engine::soundManager->loadSound(music, 0.1, true);
    engine::soundManager->play(music);
  }
  touchListener =
      platform::Display::instance().addTouchListener([this](const platform::TouchEvent& e) { return touchEvent(e); },
                                                     owner());
  loadingNewScene = false;
  // From here the order matters: placeSlots sets the area position and the rectangles that
  // drawValues measures from, and loadCardValues must fill play.currentData before drawValues
  // reads it. The surface below also needs the area position.
  placeSlots();
  checkCollectionOnEntry();
  loadCardValues();
  drawValues();
  play.propDRemoved = false;
  if (engine::realViewWidth <= 1700) {
    engine::realViewWidth = engine::viewWidth;
    engine::realViewHeight = engine::viewHeight;
  }
  widgets.surface.build(group(), platform::getString(engine::currentCard, "cardUnscratchedImageName"),
                        widgets.AREA_X_POSITION, widgets.AREA_Y_POSITION, engine::viewHeight);
  drawFooter();
  checkFreeScratchMode();
  widgets.itemStoreInstance = CurrencyStore ? CurrencyStore() : nullptr;
  if (widgets.itemStoreInstance) widgets.itemStoreInstance->show(group(), [this] { purchaseClose(); });
  widgets.promoButton = engine::createButtonWithOptions(
      {.defaultImage = MORE_APPS_IMAGE, .x = engine::viewWidth - 40, .y = 40.0, .group = group(),
       .action = [](engine::Button&, const platform::TouchEvent&) { engine::newPromoScreenWithOptions(); },
       .layerName = std::string(engine::HUD_LAYER)});
}

void CardScene::onEnd() {
  if (!currentMusic.empty() && engine::soundManager) {
    engine::soundManager->stop(currentMusic);
    // Loaded again at the next showing: nothing is kept of it meanwhile.
    engine::soundManager->unloadSound(currentMusic);
  }
  // A stroke may still be running when the scene ends. Zero means that no stroke timer is active.
  if (animationTimer) platform::loop().cancelTimer(animationTimer);
  if (widgets.collectionBonusCountdownDisplay) widgets.collectionBonusCountdownDisplay->remove();
  widgets.collectionBonusCountdownDisplay.reset();
  platform::Display::instance().removeTouchListener(touchListener);
  // The coin effects live on the stage, not in the scene's group.
  for (auto& e : widgets.coinEffects) e->remove();
  widgets.coinEffects.clear();
  if (auto g = group().lock()) g->removeChildren();
  engine::PlayerSaves::saveUserToDisk(user());
  engine::PlayerSaves::saveUserToServer(user());
  // If another card scene has already been created, the pointer belongs to it and must not be
  // cleared here.
  if (current == this) current = nullptr;
}

// Builds both slots, the second one screen height above the first. In a 1024 by 768 view the face
// centre is (512, 342), the area position is (372, 173) and the scratch rectangle is centred at
// (631, 284). endNextSlide recomputes these resting heights, so a changed offset has to be changed
// there too.
void CardScene::placeSlots() {
  const double vw = engine::viewWidth, vh = engine::viewHeight;
  auto background = display::newImage(BACKGROUND_IMAGE, {group(), {}});
  if (auto b = background.lock()) b->setPosition(vw / 2, vh / 2);
  std::string face = platform::getString(engine::currentCard, "cardImageName");
  double faceX = vw / 2, faceY = vh / 2 - 42;
  widgets.AREA_X_POSITION = faceX - 140;
  widgets.AREA_Y_POSITION = faceY - 169;
  widgets.cardBackground = display::newImage(face, {group(), {}});
  widgets.cardBackground2 = display::newImage(face, {group(), {}});
  widgets.scratchAreaBackground = display::newRect(widgets.AREA_X_POSITION + 259 - 513 / 2.0,
                                                   widgets.AREA_Y_POSITION + 111 - 109, 513, 218, {group(), {}});
  widgets.scratchAreaBackground2 = display::newRect(widgets.AREA_X_POSITION + 259 - 513 / 2.0,
                                                    widgets.AREA_Y_POSITION + 111 - 109 - vh, 513, 218, {group(), {}});
  if (auto c = widgets.cardBackground.lock()) c->setPosition(faceX, faceY), c->setLevel(2);
  if (auto c = widgets.cardBackground2.lock()) c->setPosition(faceX, faceY - vh), c->setLevel(1);
  // The rectangles are invisible but still needed: drawValues takes the origin of the symbol grid
  // from the first one.
  for (auto* r : {&widgets.scratchAreaBackground, &widgets.scratchAreaBackground2})
    if (auto a = r->lock()) a->setAlpha(0), a->setLevel(2);
}

void CardScene::drawFooter() {
  const double vw = engine::viewWidth, vh = engine::viewHeight, cx = vw / 2;
  auto hud = hudLayer();
  widgets.footer = display::newImage(FOOTER_IMAGE, {group(), hud});
  // Fallback height for when the footer image gives no object. replaceScratchButton uses the same
  // 55, so the rebuilt scratch button stays in line with the others.
  double fy = vh - 55;
  if (auto f = widgets.footer.lock()) {
    fy = vh - f->height() / 2;
    f->setPosition(cx, fy);
    f->setLevel(FOOTER_LEVEL);
  }
  const std::string shadow = font(engine::APP_SHADOW_FONT);
  auto button = [&](const char* image, double x, void (CardScene::*action)()) {
    auto b = engine::createButtonWithOptions({.defaultImage = image, .x = x, .y = fy, .group = group(),
                                              .action = [this, action](engine::Button&, const platform::TouchEvent&) {
                                                (this->*action)();
                                              },
                                              .layerName = std::string(engine::HUD_LAYER)});
    b->setLevel(FOOTER_LEVEL + 10);
    return b;
  };
  // Centres a text on x and roughly on y. With x 500, width 140 and size 14 the box starts at left
  // 430 and 9.8 above y.
  auto label = [&](const std::string& text, double x, double y, double size, double width = 140) {
    auto t = newText(group(), {text, shadow, size, x - width / 2, y - size * 0.7, width, 0,
                               platform::TextAlign::Center, {255, 255, 255, 255}, hud});
    if (auto o = t.lock()) o->setLevel(FOOTER_LEVEL + 20);
    return t;
  };

  widgets.lobbyButton = button(LOBBY_BUTTON_IMAGE, cx - 375, &CardScene::lobbyButtonTouchUp);
  label("Lobby", cx - 375, fy, 16);

  widgets.coinButton = button(COINS_BUTTON_IMAGE, cx - 190, &CardScene::purchaseButtonOnTouchUp);
  widgets.coinCountText = label(plainNumber(coins()), cx - 180, fy, 14);
  widgets.coinAdd = display::newImage(ADD_COINS_IMAGE, {group(), hud});
  if (auto a = widgets.coinAdd.lock()) {
    a->setScale(0.5, 0.5);
    a->setPosition(cx - 190 - widgets.coinButton->originalWidth / 2, fy - widgets.coinButton->originalHeight / 2);
    a->setLevel(FOOTER_LEVEL + 20);
  }

  // Without a user the bar shows level 1 with no experience.
  std::int64_t level = user() ? user()->getLevelNumber() : 1;
  double xp = user() ? user()->getXp() : 0;
  double fraction = engine::levelCurve ? engine::levelCurve->getCompletionPercentToNextLevel(level, xp) : 0;
  widgets.progressBar = engine::createProgressBarWithOptions({.background = LEVEL_BAR_BACK, .fillImage = LEVEL_BAR_FILL,
                                                      .x = cx, .y = fy + 8, .group = group(), .progress = fraction,
                                                      .layerName = std::string(engine::HUD_LAYER)});
  if (widgets.progressBar) {
    if (auto b = widgets.progressBar->progressBackground.lock()) b->setLevel(FOOTER_LEVEL + 10);
    if (auto b = widgets.progressBar->progressForeground.lock()) b->setLevel(FOOTER_LEVEL + 11);
  }
  widgets.levelCountText = label("Level " + std::to_string(level), cx, fy - 22, 14, 200);
  widgets.progressXp = label(plainNumber(xp), cx, fy + 8, 12, 200);

  widgets.changeBetButton = button(BET_BUTTON_IMAGE, cx + 200, &CardScene::changeBetButtonTouchUp);
  label("Bet", cx + 200, fy - 12, 14);
  widgets.betText = label(plainNumber(bet()), cx + 200, fy + 10, 14);

  // The label must exist before setButtonToScratch runs, because that call writes its text and
  // brings it in front of the new button.
  widgets.scratchLabel = label(SCRATCH_BUTTON_TEXT, cx + SCRATCH_BUTTON_X_OFFSET, fy, 12);
  setButtonToScratch();
}

// --- the card face ---

void CardScene::loadCardValues() {
  // Cleared first, so a failed draw leaves no card at all: drawValues then places no symbols and
  // buyCard refuses. No coins are taken here; that happens in buyCard.
  play.currentData.reset();
  if (!engine::betManager) {
    engine::printError("card scene: no bet manager to draw a card");
    return;
  }
  auto index = engine::betManager->makeQuintarelsBet(bet());
  if (!index) {
    engine::printError("card scene: the pay table has no rows; the card cannot be bought");
    return;
  }
  play.currentData = CardFactory::cardForPaytableResult(*index);
}

// A numeric multiplier is shown as coins at the current bet, so 3 at a bet of 50 reads "150". A
// special result is a string and shows as itself, and anything else gives an empty text.
std::string CardScene::symbolValueText(const platform::Value& number) {
  platform::Value m = CardFactory::multiplierForNumber(number, engine::currentCard);
  if (m.is_number()) return plainNumber(m.get<double>() * bet());
  return m.is_string() ? m.get<std::string>() : std::string();
}

std::string CardScene::getMaxPrize() const {
  return plainNumber(engine::betManager ? engine::betManager->getMaxPrize() : 0);
}

// Needs play.currentData. drawValues meets that by sizing the grid to zero when there is no card,
// so its loop never gets here.
void CardScene::placeSymbol(std::size_t i, int level) {
  // Columns count from 1 and rows from 0. With X0 at 324.5 and Y0 at 259.5, symbol 0 lands at
  // (454, 259), and the first symbol of the next row lands at (454, 439).
  int c = static_cast<int>(i % VALUES_PER_LINE) + 1, r = static_cast<int>(i / VALUES_PER_LINE);
  double x = std::floor(X0 + 130 * c), y = std::floor(Y0 + 180 * r);
  const platform::Value& number = play.currentData->symbols[i];
  auto img = CardFactory::graphicForNumber(number, engine::currentCard, {group(), {}});
  if (auto o = img.lock()) {
    o->setPosition(x, y);
    // checkResults compares this number's multiplier with the card's to find the winning symbols
    // to animate. The "scratched" mark below is what revealScratchedNumbers counts.
    o->fields()["symbolNumber"] = number;
    o->fields()["scratched"] = false;
    if (level) o->setLevel(level);
  }
  auto t = newText(group(), {symbolValueText(number), font(engine::APP_MAIN_FONT), 14, x - 50, y + 38, 100, 70,
                             platform::TextAlign::Center, {128, 128, 128, 255}, {}});
  if (auto o = t.lock(); o && level) o->setLevel(level);
  widgets.valueText[i] = img;
  widgets.valueNumbers[i] = t;
}

// Replaces the symbols of the previous card with those of play.currentData. The grid origin and
// the max prize texts are made on the first call only; later calls reuse them, since both slots
// come to rest in the same place.
void CardScene::drawValues() {
  // Cleared before any early return. checkResults takes a live item as a drop, so one left from
  // the previous card would count again.
  widgets.currentCollectionItem = {};
  bool first = !gridBuilt;
  gridBuilt = true;
  std::vector<int> levels(CARD_SYMBOL_COUNT, 0);
  if (first) {
    auto area = widgets.scratchAreaBackground.lock();
    // area->x() is the rectangle's centre, so half its width of 513 leads back to its left edge.
    // The further 50 makes up part of the 130 that placeSymbol adds for the first column.
    X0 = (area ? area->x() : widgets.AREA_X_POSITION + 259) - 513 / 2.0 - 50;
    Y0 = (area ? area->y() : widgets.AREA_Y_POSITION + 111) - 218 / 4.0 + 30;
  } else {
    for (std::size_t i = 0; i < widgets.valueText.size(); ++i) {
      // The old symbol's level is noted before it is removed, so its successor takes the same
      // place in the stacking. A level of 0 means there was none, and 3 is used instead.
      if (auto o = widgets.valueText[i].lock()) levels[i] = o->level(), o->remove();
      if (i < widgets.valueNumbers.size())
        if (auto o = widgets.valueNumbers[i].lock()) o->remove();
    }
  }
  widgets.valueText.assign(play.currentData ? CARD_SYMBOL_COUNT : 0, {});
  widgets.valueNumbers.assign(widgets.valueText.size(), {});
  for (std::size_t i = 0; i < widgets.valueText.size(); ++i) placeSymbol(i, levels[i] ? levels[i] : 3);

  if (first) {
    const std::string shadow = font(engine::APP_SHADOW_FONT);
    // One pair of texts for each slot, with the second pair raised by a screen height to wait with
    // its card.
    for (int s = 0; s < 2; ++s) {
      double up = s == 0 ? 0 : engine::viewHeight;
      auto l = newText(group(), {"Max Prize", shadow, 16, X0 - 220, Y0 + 190 - up, 170, 0,
                                 platform::TextAlign::Center, kPrizeInk});
      auto v = newText(group(), {getMaxPrize(), shadow, 16, X0 - 222, Y0 + 264 - up, 180, 0,
                                 platform::TextAlign::Center, kPrizeInk});
      for (auto* t : {&l, &v})
        if (auto o = t->lock()) o->setLevel(3);  // over the card face
      (s == 0 ? widgets.maxPrizeLabel1 : widgets.maxPrizeLabel2) = l;
      (s == 0 ? widgets.maxPrizeValue1 : widgets.maxPrizeValue2) = v;
    }
  }

  // A losing card past the first-time cards may carry a collection item in one place.
  if (!play.currentData || !engine::collectionManager) return;
  const platform::Value& m = play.currentData->multiplier;
  // Winning, special and bonus cards are left out: replacing one of their symbols would hide part
  // of what they pay.
  if (!m.is_number() || m.get<double>() != 0 || play.currentData->bonusGame) return;
  // checkResults raises the scratched count at settlement. The count must exceed ftueRows, so with
  // 3 such rows and 3 cards scratched there is still no item, and with 4 there can be one.
  if (user() && user()->getCardsScratched() <= static_cast<double>(CardFactory::ftueRows())) return;
  // randomInt counts from 1, hence the subtraction. If no number is drawn, the fallback of 1 gives
  // place 0.
  std::size_t p = static_cast<std::size_t>(platform::randomInt(1, CARD_SYMBOL_COUNT).value_or(1) - 1);
  std::string collection = platform::getString(engine::currentCard, "collectionId");
  if (!engine::collectionManager->hasCollectionDrop(collection)) return;
  auto item = engine::collectionManager->getCollectionDrop(collection, {group(), {}});
  auto image = item.lock();
  if (!image) {
    engine::printError("number image for collection is nil");
    return;
  }
  if (auto old = widgets.valueText[p].lock()) {
    image->setPosition(old->x(), old->y());
    image->setLevel(old->level());
    old->remove();
  }
  if (auto n = widgets.valueNumbers[p].lock()) n->setVisible(false);
  // The item takes over the symbol's place in the list, so it is wiped, counted and slid away like
  // a symbol. Without this the count could not reach CARD_SYMBOL_COUNT, because the replaced
  // handle is dead.
  widgets.valueText[p] = item;
  widgets.currentCollectionItem = item;
}

void CardScene::expandAndDance(const Handle<platform::Image>& image) {
  auto img = image.lock();
  if (!img) return;
  // The function must call itself again after every tween. It refers to itself weakly, and the
  // pending tween's callback holds the strong pointer; a strong self-capture would keep it alive
  // forever. Once the image is gone, the next call returns and the function is released.
  auto rock = std::make_shared<std::function<void(double)>>();
  std::weak_ptr<std::function<void(double)>> weakRock = rock;
  *rock = [image, weakRock](double by) {
    auto next = weakRock.lock();
    if (!image.alive() || !next) return;
    display::tweenBy(image, {.rotation = by}, {.timeMs = 200, .onComplete = [next, by] { (*next)(-by); }});
  };
  // The image grows first and then rocks: by -10, back by +10, and so on. The swing therefore runs
  // between the starting angle and 10 below it.
  display::tweenBy(image, {.xScale = 0.07, .yScale = 0.07}, {.timeMs = 400, .onComplete = [rock] { (*rock)(-10); }});
}

// Rewrites the texts at the current bet without drawing a new card.
void CardScene::refreshPrizeTexts() {
  for (auto* t : {&widgets.maxPrizeValue1, &widgets.maxPrizeValue2})
    if (auto o = t->lock()) o->setText(getMaxPrize());
  if (!play.currentData) return;
  for (std::size_t i = 0; i < widgets.valueNumbers.size(); ++i)
    if (auto o = widgets.valueNumbers[i].lock()) o->setText(symbolValueText(play.currentData->symbols[i]));
}

// --- buying and the buttons ---

bool CardScene::buyCard() {
  // Returns false without charging when no card was drawn or the coins do not cover the bet. A
  // balance equal to the bet is enough. On success the caller may start scratching at once.
  if (!play.currentData) {
    engine::printError("card scene: no card was drawn; nothing to buy");
    return false;
  }
  double cost = bet();
  if (coins() - cost < 0) {
    using engine::StringManager;
    platform::dialogs::show(
        StringManager::getString("OUT_OF_COINS_POPUP_TITLE", "Not enough coins"),
        StringManager::getString("OUT_OF_COINS_POPUP_MESSAGE", "Get some more?"),
        StringManager::getString("OUT_OF_COINS_POPUP_REJECT", "No Thanks"),
        StringManager::getString("OUT_OF_COINS_POPUP_ACCEPT", "OK"), "", false,
        [this](const platform::dialogs::Result& r) { onPurchaseDialogDismissed(r); }, owner());
    return false;
  }
  play.cardBought = true;
  // The bet is locked from here until the settlement, because checkResults reads the bet amount
  // again to work out the prize. A change in between would pay at another bet than the one
  // charged.
  disableButtons();
  play.firstTouch = true;
  // A free card skips the charge and its effects but still counts as bought.
  if (engine::freeScratchCount == 0 && user()) {
    double balance = user()->subtractPremiumCurrency(cost);
    engine::newTextEffectWithOptions({.effect = engine::TextEffect::PULSE_AND_SET, .textObject = widgets.coinCountText,
                                      .value = plainNumber(balance)});
    auto badge = widgets.coinAdd.lock();
    engine::newTextEffectWithOptions({.effect = engine::TextEffect::FLOAT_UP, .text = "-" + plainNumber(cost),
                                      .x = badge ? badge->x() : 0, .y = badge ? badge->y() : 0, .group = group(),
                                      .layer = hudLayer(), .textSize = 14, .time = 1500,
                                      .textColor = platform::Color{255, 255, 255, 255}});
  }
  return true;
}

void CardScene::onPurchaseDialogDismissed(const platform::dialogs::Result& result) {
  // The refused purchase is not repeated after the store closes: the player touches the card or
  // the button again.
  if (result.place == platform::dialogs::Place::Neutral) openCoinStore();
}

void CardScene::purchaseButtonOnTouchUp() {
  engine::trackEvent(engine::QUINTARELS_CARD_SCENE_PURCHASE_PRESSED);
  openCoinStore();
}

void CardScene::openCoinStore() {
  // While this is set, touchEvent refuses all touches. purchaseClose clears it, so every way out
  // of the store has to end there.
  play.popupVisible = true;
  if (widgets.itemStoreInstance && widgets.itemStoreInstance->hasView()) {
    widgets.itemStoreInstance->moveIn();
    return;
  }
  // A store that could not be built closes at once, so that play goes on.
  platform::loop().post([this] { purchaseClose(); }, owner());
}

// The button is rebuilt instead of changed, because its image differs between the two states.
void CardScene::replaceScratchButton(const char* image, const char* text) {
  if (widgets.scratchButton) widgets.scratchButton->remove();
  double fy = engine::viewHeight - 55;
  if (auto f = widgets.footer.lock()) fy = f->y();
  widgets.scratchButton = engine::createButtonWithOptions(
      {.defaultImage = image, .x = engine::viewWidth / 2 + SCRATCH_BUTTON_X_OFFSET, .y = fy, .group = group(),
       .action = [this](engine::Button&, const platform::TouchEvent&) { scratchButtonTouchUp(); },
       .layerName = std::string(engine::HUD_LAYER)});
  widgets.scratchButton->setLevel(FOOTER_LEVEL + 10);
  // This text is also the state of the scene: scratchButtonTouchUp, touchEvent and endwiperGlide
  // compare it to tell a card in play from a finished one. Setting the label alone would not
  // switch the behaviour.
  play.scratchLabelText = text;
  if (auto l = widgets.scratchLabel.lock()) l->setText(text), l->toFront();
}

void CardScene::setButtonToScratch() { replaceScratchButton(INSTASCRATCH_IMAGE, SCRATCH_BUTTON_TEXT); }

void CardScene::setButtonToNext() {
  replaceScratchButton(NEXT_CARD_IMAGE, NEXT_BUTTON_TEXT);
  auto button = widgets.scratchButton;
  // The timer holds its own copy of the pointer, so a quick press on Next that replaces the button
  // within 1.2 seconds does not leave it with a dead one.
  platform::loop().addTimer(1.2, [button] { engine::pulseButton(button->unselectedState); }, 1, owner());
}

void CardScene::disableButtons() {
  if (widgets.changeBetButton) widgets.changeBetButton->disable();
}

void CardScene::enableButtons() {
  for (auto* b : {&widgets.scratchButton, &widgets.changeBetButton, &widgets.lobbyButton})
    if (*b) (*b)->enable();
}

void CardScene::scratchButtonTouchUp() {
  // The checks run in this order for a reason. A press during the slide is ignored, a finished
  // card moves on, and a stroke already under way blocks a second one before anything can be
  // bought.
  if (play.cardLoading) return;
  if (play.scratchLabelText == NEXT_BUTTON_TEXT) {
    startNextSlide();
    return;
  }
  if (autoStroke) return;
  // A card already bought by hand is not charged again: the stroke just finishes it.
  if (!play.cardBought) {
    if (!buyCard()) return;
    engine::trackEvent(engine::QUINTARELS_SCRATCH_CARD_AUTO);
  }
  widgets.scratchButton->disable();
  if (widgets.lobbyButton) widgets.lobbyButton->disable();
  // Set before the 0.4 second wait, so that endwiperGlide leaves the settlement to
  // settleAutoStroke if a finger reveals the last symbol meanwhile.
  autoStroke = true;
  platform::loop().addTimer(0.4, [this] { scratchAnimation(); }, 1, owner());
}

void CardScene::changeBetButtonTouchUp() {
  if (APP_DEBUG_ENABLED) {
    auto levelUp = std::make_shared<LevelUpPopup>();
    levelUp->show("Level Up!!", user() ? user()->getLevelNumber() : 1, LEVEL_UP_PANEL_IMAGE, POPUP_YELLOW_BUTTON_IMAGE,
                  group());
    widgets.cardPopups.push_back(levelUp);
    // Passing false enters the game without drawing it beforehand or keeping it owed, since no
    // card has won it.
    enterBonusGame(false);
  }
  if (!engine::betManager) return;
  double next = engine::betManager->getNextBetAmount();
  if (auto t = widgets.betText.lock()) t->setText(plainNumber(next));
  // A bought card keeps the texts of the bet it was paid with. An unbought one is not redrawn: its
  // multiplier stays, so a 3 reads "30" at a bet of 10 and "60" at 20.
  if (!play.cardBought) refreshPrizeTexts();
  if (engine::track) engine::track->logEventWithParam(engine::QUINTARELS_CHANGE_BET, next);
}

// --- Next ---

void CardScene::startNextSlide() {
  play.cardBought = false;
  // The scene is about to be left for the bonus game, so no further card is brought in.
  if (play.bonusGameLoading) return;
  if (auto o = widgets.needMorePointsText.lock()) o->remove();
  if (auto o = widgets.messageTab.lock()) o->remove();
  widgets.scratchButton->disable();
  play.cardLoading = true;
  playSound(QUINTARELS_TEAR_TICKET_SOUND);

  // The surface's share: covers whole again on the incoming slot, erasers parked.
  int in = play.cardNumberVisible == 1 ? 2 : 1;
  play.propDRemoved = false;
  widgets.surface.parkWipers();
  // The incoming cover must be whole before it moves into view, since it hides the symbols that
  // endNextSlide will draw under it.
  widgets.surface.restore(in);
  // The bet may have changed after the last card was settled, when changeBetButtonTouchUp leaves
  // the texts alone.
  if (auto v = (in == 1 ? widgets.maxPrizeValue1 : widgets.maxPrizeValue2).lock()) v->setText(getMaxPrize());

  std::vector<Handle<platform::DisplayObject>> moving = {
      widgets.cardBackground, widgets.cardBackground2, widgets.scratchAreaBackground, widgets.scratchAreaBackground2,
      widgets.maxPrizeLabel1, widgets.maxPrizeValue1, widgets.maxPrizeLabel2, widgets.maxPrizeValue2,
      widgets.surface.slot(1).cover, widgets.surface.slot(2).cover};
  // The current symbols leave with the outgoing card. The new ones do not exist yet and are drawn
  // once the slide has ended.
  for (auto& h : widgets.valueText) moving.push_back(h);
  for (auto& h : widgets.valueNumbers) moving.push_back(h);
  slideTweens.clear();
  for (auto& h : moving)
    if (h.alive()) slideTweens.push_back(display::tweenBy(h, {.y = engine::viewHeight}, {.timeMs = 1000, .owner = owner()}));
  // The timer ends the slide, not the tweens. It lasts as long as they do, and endNextSlide
  // cancels any that are still running.
  platform::loop().addTimer(1.0, [this] { endNextSlide(); }, 1, owner());

  if (engine::freeScratchCount > 0) {
    --engine::freeScratchCount;
    if (engine::freeScratchCount > 0) {
      if (auto t = widgets.freeScratchText.lock()) t->setText(std::to_string(engine::freeScratchCount));
    } else {
      if (auto o = widgets.freeScratchBackground.lock()) o->remove();
      if (auto o = widgets.freeScratchText.lock()) o->remove();
      auto popup =
          engine::newPopup({.message = "your free quintarels won " + plainNumber(play.freeScratchTotal) + " coins",
                            .backgroundImage = POPUP_BACKGROUND, .primaryButtonImage = POPUP_BUTTON,
                            .primaryButtonText = "Okay", .group = group()});
      popup->display(group());
      // Reset after the message is built, so the next run of free cards starts its total at zero.
      play.freeScratchTotal = 0;
    }
  }
}

// Finishes the slide and prepares the next card. play.cardNumberVisible still names the outgoing
// slot until the last line, so in and out are worked out the same way as in startNextSlide.
void CardScene::endNextSlide() {
  const double vh = engine::viewHeight;
  int in = play.cardNumberVisible == 1 ? 2 : 1, out = play.cardNumberVisible;
  for (auto id : slideTweens) display::cancelTween(id);
  slideTweens.clear();
  // Everything lands exactly: the incoming slot at rest, the outgoing one waiting above.
  auto place = [&](const Handle<platform::DisplayObject>& h, double restY, bool incoming) {
    // In a view 768 high, the incoming face rests at 342 and the outgoing one goes to -426, ready
    // to slide in next time.
    if (auto o = h.lock()) o->setY(incoming ? restY : restY - vh);
  };
  double faceY = vh / 2 - 42, areaY = widgets.AREA_Y_POSITION + 111;
  place(in == 1 ? widgets.cardBackground : widgets.cardBackground2, faceY, true);
  place(out == 1 ? widgets.cardBackground : widgets.cardBackground2, faceY, false);
  place(in == 1 ? widgets.scratchAreaBackground : widgets.scratchAreaBackground2, areaY, true);
  place(out == 1 ? widgets.scratchAreaBackground : widgets.scratchAreaBackground2, areaY, false);
  place(widgets.surface.slot(in).cover, widgets.AREA_Y_POSITION, true);
  place(widgets.surface.slot(out).cover, widgets.AREA_Y_POSITION, false);
  for (int s : {in, out}) {
    auto& label = s == 1 ? widgets.maxPrizeLabel1 : widgets.maxPrizeLabel2;
    auto& value = s == 1 ? widgets.maxPrizeValue1 : widgets.maxPrizeValue2;
    if (auto l = label.lock()) l->setY(s == in ? Y0 + 190 + l->height() / 2 : Y0 + 190 + l->height() / 2 - vh);
    if (auto v = value.lock()) v->setY(s == in ? Y0 + 264 + v->height() / 2 : Y0 + 264 + v->height() / 2 - vh);
  }
  // The two faces swap levels, so the card in play lies above the waiting one.
  if (auto c = (in == 1 ? widgets.cardBackground : widgets.cardBackground2).lock()) c->setLevel(2);
  if (auto c = (out == 1 ? widgets.cardBackground : widgets.cardBackground2).lock()) c->setLevel(1);

  play.cardLoading = false;
  setButtonToScratch();
  if (widgets.changeBetButton) widgets.changeBetButton->enable();
  if (widgets.lobbyButton) widgets.lobbyButton->enable();
  loadCardValues();
  // Without this checkResults would return at once and the new card would never be settled.
  play.cardSettled = false;
  autoStroke = false;
  drawValues();
  play.cardNumberVisible = in;
}

// --- special modes ---

void CardScene::checkFreeScratchMode() {
  // freeScratchMode is a request that is used up here: it starts the count and is then cleared.
  // Called without a request, as on an ordinary entry to the scene, it drops a count left over
  // from an earlier showing.
  if (!engine::freeScratchMode) {
    engine::freeScratchCount = 0;
    return;
  }
  auto hud = hudLayer();
  widgets.freeScratchBackground = display::newImage(FREE_CARD_TAB_IMAGE, {group(), hud});
  double width = 120, height = 60;
  if (auto t = widgets.freeScratchBackground.lock()) {
    t->setAnchor(1, 0);
    t->setPosition(engine::viewWidth, 0);
    width = t->width(), height = t->height();
  }
  engine::freeScratchCount = 5;
  widgets.freeScratchText = newText(group(), {std::to_string(engine::freeScratchCount), font(engine::APP_SHADOW_FONT),
                                              18, engine::viewWidth - width, height / 2 - 12, width, 0,
                                              platform::TextAlign::Center, {255, 255, 255, 255}, hud});
  engine::freeScratchMode = false;
}

void CardScene::startFrenzyMode() {
  play.frenzyMode = true;
  // A second frenzy result during a running one does not extend it. checkResults counts down
  // before it handles the result, so the card that starts the mode is not counted: the five after
  // it take 5 to 0, and if the fifth is itself a frenzy card, the mode ends and starts afresh at
  // 5.
  if (play.frenzyCount != 0) return;
  play.frenzyCount = 5;
  widgets.frenzyCountText =
      newText(group(), {"Frenzy!", "HelveticaBold", 16, 0, engine::viewHeight / 6, engine::viewWidth, 0});
}

void CardScene::exitFrenzyMode() {
  play.frenzyMode = false;
  if (auto t = widgets.frenzyCountText.lock()) t->remove();
}

void CardScene::enterBonusGame(bool keepOwed) {
  // Once: a second entry on the way out would play another draw beside the owed one.
  if (play.bonusGameLoading) return;
  const platform::Value& gameId = platform::member(engine::currentCard, "bonusGameId");
  // A broken configuration is found here, before the card scene is left: the card pays
  // nothing more and play goes on.
  if (auto problem = bonusGameProblem(gameId)) {
    engine::printError(*problem);
    play.bonusGameLoading = false;
    enableButtons();
    return;
  }
  if (widgets.scratchButton) widgets.scratchButton->disable();
  play.bonusGameLoading = true;
  lastBestAmount = bet();
  currentBonusGame = gameId;
  // A draw left from an earlier game must not be carried into this one, above all when keepOwed is
  // false and no new draw is made.
  currentBonusDraw.reset();
  if (keepOwed) {
    // Drawn now, so that the settlement's write keeps the game owed until its credit.
    currentBonusDraw = drawBonusGame(*bonusGameRecord(currentBonusGame));
    keepOwedBonusGame();
    platform::killPoint("bonus-drawn");
  }
  if (engine::sceneManager) engine::sceneManager->show(BONUS_GAME_SCENE_PATH);
}

// --- the scratch surface ---

bool CardScene::isInScratchableArea(double x, double y) const {
  // Tests the whole face of the visible slot, not just the symbol area. A face that no longer
  // exists counts as outside.
  auto face = (play.cardNumberVisible == 1 ? widgets.cardBackground : widgets.cardBackground2).lock();
  return face && platform::Display::instance().containsPoint(*face, x, y);
}

// Turns touches into strokes. The return value says whether the touch was used; a press on the
// card that fails to buy it is still used, because the player is shown why.
bool CardScene::touchEvent(const platform::TouchEvent& event) {
  if (play.popupVisible) return false;
  switch (event.phase) {
    case platform::TouchPhase::Began:
      if (!isInScratchableArea(event.x, event.y) || play.scratchLabelText != SCRATCH_BUTTON_TEXT) return false;
      if (!play.cardBought) {
        if (!buyCard()) return true;
        engine::trackEvent(engine::QUINTARELS_SCRATCH_CARD_MANUAL);
      } else if (play.firstTouch) {
        engine::trackEvent(engine::QUINTARELS_SCRATCH_CARD_MANUAL);
        play.firstTouch = false;
      }
      disableButtons();
      startwiperGlide(event.x, event.y);
      return true;
    case platform::TouchPhase::Moved:
      if (play.cardBought) wiperGlide(event.x, event.y);
      return play.cardBought;
    case platform::TouchPhase::Ended:
      if (play.cardBought) endwiperGlide();
      return play.cardBought;
    case platform::TouchPhase::Cancelled:
      return false;
  }
  return false;
}

void CardScene::startwiperGlide(double x, double y) {
  // animateXp runs once per card: startNextSlide and onCreate reset the flag. wiperGlide repeats
  // the check because the automatic stroke calls it without a starting touch.
  if (!play.propDRemoved) {
    animateXp();
    play.propDRemoved = true;
  }
  if (!isInScratchableArea(x, y)) return;
  widgets.surface.stamp(play.cardNumberVisible, x, y);
  playSound(QUINTARELS_SCRATCH_SOUND);
}

void CardScene::wiperGlide(double x, double y) {
  if (!play.propDRemoved) {
    animateXp();
    play.propDRemoved = true;
  }
  if (!isInScratchableArea(x, y)) return;
  // Symbols are marked here and not in startwiperGlide, so the count that ends the card grows with
  // movement.
  markSymbolsAt(widgets.valueText, x, y);
  widgets.surface.stamp(play.cardNumberVisible, x, y);
}

// A dead handle or an image without the mark counts as not yet scratched.
int CardScene::revealScratchedNumbers() const {
  int n = 0;
  for (const auto& h : widgets.valueText)
    if (auto o = h.lock(); o && o->fields().value("scratched", false)) ++n;
  return n;
}

void CardScene::endwiperGlide() {
  stopSound(QUINTARELS_SCRATCH_SOUND);
  // Settles at the end of a stroke once all symbols are marked. The Next text means the card is
  // already finished, and a running automatic stroke settles through settleAutoStroke instead.
  if (revealScratchedNumbers() != CARD_SYMBOL_COUNT || play.scratchLabelText == NEXT_BUTTON_TEXT || autoStroke) return;
  setButtonToNext();
  checkResults();
  enableButtons();
}

void CardScene::scratchAnimation() {
  play.called = 0;
  playSound(QUINTARELS_SCRATCH_SOUND);
  animationTimer = platform::loop().addTimer(0.01, [this] { drawStep(); }, platform::kTimerEndless, owner());
}

void CardScene::drawStep() {
  // The stroke moves 7 units right per step while the offset cycles through six heights, 0 to 110
  // in steps of 22. The sweep thus covers a band, first along the upper row of symbols and then
  // along the lower.
  play.called += 7;
  lastVariation = lastVariation ? (*lastVariation + 1) % 6 : 5;
  double jitter = 22.0 * *lastVariation, slant = -play.called * 15 / 393;
  const double vw = engine::viewWidth, vh = engine::viewHeight;
  if (play.called < ROW_LENGTH)
    wiperGlide(vw / 2 - 110 + play.called, vh / 2 - 150 + jitter + slant);
  else if (play.called < 2 * ROW_LENGTH)
    wiperGlide(vw / 2 - 90 + play.called - ROW_LENGTH, vh / 2 + 48 + jitter + slant);
  if (play.called <= 2 * ROW_LENGTH) return;
  // Leaves the offset so that the next stroke begins at (5 + 1) % 6 = 0.
  lastVariation = 5;
  play.called = 0;
  // The Next button works at once, so the settlement has to run before endNextSlide draws another
  // card. This wait of 0.4 seconds must stay shorter than the slide's full second.
  platform::loop().addTimer(0.4, [this] { settleAutoStroke(); }, 1, owner());
  setButtonToNext();
  stopSound(QUINTARELS_SCRATCH_SOUND);
  platform::loop().cancelTimer(animationTimer);
  animationTimer = 0;
}

void CardScene::settleAutoStroke() {
  // The buttons come back before the settlement, so that a bonus game entered by it can disable
  // the scratch button again.
  enableButtons();
  checkResults();
  autoStroke = false;
}

namespace {
// Puts the globals back to their starting values, including FrenzyPopup from the settlement, and
// registers the factory that creates the scene by its path.
void load() {
  current = nullptr;
  FrenzyPopup.reset();
  lastBestAmount = 0;
  currentBonusGame = platform::Value();
  loadingNewScene = false;
  lastVariation.reset();
  resetScratchCoin();
  platform::SceneRegistry::add("tinselpark/card-scene", [] { return std::make_unique<CardScene>(); });
}
}  // namespace

constinit const engine::Module kCardSceneModule{"tinselpark/card-scene",
                                                {&engine::kUiModule, &kCardFactoryModule, &kGameSoundsModule, &kCardPopupsModule,
                                                 &kBonusGameSceneModule},
                                                &load};

}  // namespace tinselpark
