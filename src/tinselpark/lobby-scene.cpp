/*
 * Lays out the lobby from the user's state and the card list, and runs the chest that pays a bonus
 * after each wait. The cells are filled with the chest and the cards first and handed to the swipe
 * view afterwards, since the cards determine its cell size. The chest goes round between two
 * states: a touch leads to collect, which pays and closes it, and the end of the countdown leads
 * to timerExpired, which opens it again. What is on show is kept in the file-wide view, popups and
 * store, which onEnd resets. The chest's free functions reach the scene through current and do
 * nothing while it is null.
 */
#include "tinselpark/lobby-scene.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/player-saves.h"
#include "game-engine/layer-names.h"
#include "game-engine/sound-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/profile-picture.h"
#include "game-engine/ui/promo-screen.h"
#include "game-engine/ui/text-effect.h"
#include "game-engine/user.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/loop.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/device.h"
#include "services/ads.h"
#include "services/registry.h"
#include "tinselpark/card-factory.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/game-sounds.h"
#include "tinselpark/gifts-scene.h"
#include "tinselpark/purchase-scene.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace display = platform::display;
using platform::Group;
using platform::Handle;

namespace {

constexpr char COINS_BUTTON_IMAGE[] = "assets/quintarels/lobby/footer/coins.png";
constexpr char ADD_COINS_IMAGE[] = "assets/quintarels/game_screen/add_coins.png";
constexpr char SAVINGS_BADGE_IMAGE[] = "assets/quintarels/store/savings_badge.png";
constexpr char GIFTS_BUTTON_IMAGE[] = "assets/quintarels/lobby/footer/gifts.png";
constexpr char LEADERS_BUTTON_IMAGE[] = "assets/quintarels/lobby/footer/leaders.png";
constexpr char SETTINGS_BUTTON_IMAGE[] = "assets/quintarels/lobby/footer/settings.png";
constexpr char PHOTO_SHADOW_IMAGE[] = "assets/quintarels/lobby/footer/photo_shadow.png";
constexpr char PHOTO_FRAME_IMAGE[] = "assets/quintarels/lobby/footer/photo_frame.png";
constexpr char CARD_SHADOW_IMAGE[] = "assets/quintarels/lobby/card_shadow.png";
constexpr char LOCK_IMAGE[] = "assets/quintarels/lobby/rope_lock.png";
constexpr char LEFT_CURTAIN_IMAGE[] = "assets/quintarels/lobby/header/curtain_left.png";
constexpr char RIGHT_CURTAIN_IMAGE[] = "assets/quintarels/lobby/header/curtain_right.png";
constexpr char TOP_CURTAIN_IMAGE[] = "assets/quintarels/lobby/header/curtain_top.png";
constexpr char LOGO_IMAGE[] = "assets/quintarels/lobby/header/logo.png";
constexpr char SPARKLE_IMAGE[] = "assets/quintarels/lobby/header/sparkle.png";
constexpr char MORE_APPS_IMAGE[] = "assets/quintarels/game_screen/more_apps.png";
constexpr char POPUP_BACKGROUND_IMAGE[] = "assets/quintarels/error/pop_back.png";
constexpr char GREEN_MEDIUM_IMAGE[] = "assets/quintarels/buttons/btn_green_medium.png";
constexpr char SOCIAL_SMALL_IMAGE[] = "assets/quintarels/buttons/btn_facebook_small.png";
constexpr char POPUP_CLOSE_IMAGE[] = "assets/quintarels/coin/close.png";
constexpr char CHEST_OPEN_IMAGE[] = "assets/quintarels/lobby/chest_open.png";
constexpr char CHEST_CLOSED_IMAGE[] = "assets/quintarels/lobby/chest_closed.png";
constexpr char COIN_IMAGE[] = "assets/quintarels/scratch-coin-icon.png";

LobbyPopups popups;
LobbyView view;
// Made anew by each lobby and dropped in onEnd. It stays null when there is no CurrencyStore
// factory or the factory gives none.
std::shared_ptr<ScratchCoinStore> store;
class LobbyScene;
// The lobby on show, or null. Callbacks that are plain functions, such as the countdown's, go
// through it, so they have no effect once the lobby has ended.
LobbyScene* current = nullptr;

std::string coinCount() {
  return platform::integerText(engine::globalAppUser ? engine::globalAppUser->getPremiumCurrency() : 0);
}

// Whole seconds. The time of the last collection is saved from this clock and later compared with
// it, so both sides of the wait are rounded alike.
double nowSeconds() { return std::floor(platform::deviceTimeSeconds()); }

// The text is centred between left and left + width, so callers that want it centred on x pass x -
// 100 with a width of 200, for example.
Handle<platform::Text> text(const Handle<Group>& group, const std::string& s, const std::optional<std::string>& font,
                            double size, double left, double top, double width, double height = 0,
                            const platform::LayerRef& layer = nullptr) {
  display::TextOptions t;
  t.text = s;
  t.font = font.value_or("");
  t.size = size;
  t.left = left, t.top = top, t.width = width, t.height = height;
  t.align = platform::TextAlign::Center;
  t.group = group;
  t.layer = layer;
  return display::newText(t);
}

Handle<platform::Image> image(const std::string& path, const Handle<Group>& group, double x, double y,
                              const platform::LayerRef& layer = nullptr) {
  auto img = display::newImage(path, {group, layer});
  if (auto i = img.lock()) i->setPosition(x, y);
  return img;
}

// Gives 0 for an image that could not be made, so that layout sums still work without it.
double heightOf(const Handle<platform::Image>& img) {
  auto i = img.lock();
  return i ? i->height() : 0;
}

// Everything is built in onCreate; later changes come from touches, timers and tweens. The timers
// and tweens started here carry owner(), which ties them to this scene.
class LobbyScene : public platform::Scene {
 public:
  ~LobbyScene() override {
    // The test keeps a lobby that is destroyed late from clearing the pointer of one that has
    // already taken its place.
    if (current == this) current = nullptr;
  }

  void onCreate(const platform::Value&) override {
    current = this;
    view = {};
    popups = {};
    if (!engine::firstSessionComplete && engine::track) engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_1_ENTER_LOBBY);
    if (engine::application) engine::application->checkTapjoyAward();
    prefetchStoreVideo();
    if (engine::soundManager) engine::soundManager->play(QUINTARELS_LOBBY_BACKGROUND_MUSIC);
    engine::transitionInProgress = false;
    // guardedShow leaves this set when the player goes to another scene. If it were not cleared
    // here, Leaders and Settings would not react in the next lobby.
    loadingNewScene = false;
    // The turn-game list that a refresh would reload is not part of this game.
    if (engine::lobbyRefreshNeeded) platform::log("lobby: refresh needed");

    background = image(BACKGROUND_IMAGE, group(), engine::viewWidth / 2, engine::viewHeight / 2);
    // Below the pages, whose group gets level -1 outside a free pick.
    if (auto b = background.lock()) b->setLevel(-2);
    auto footer = image(FOOTER_IMAGE, group(), engine::viewWidth / 2, engine::viewHeight);
    if (auto f = footer.lock()) f->setY(engine::viewHeight - f->height() / 2);
    // The footer's centre line, which buildFooter and flyCoin measure from, so it has to be known
    // before the footer is built. A footer 100 high in a view of 1000 gives 950; without the image
    // it is the view's bottom edge.
    footerLine = engine::viewHeight - heightOf(footer) / 2;
    buildFooter();
    auto chest = display::newGroup(group());
    // The swipe view gets the outer group as a page cell, while the chest's parts go into this
    // inner one, which is filled again at each opening and closing.
    view.chestCell = display::newGroup(chest);
    buildChest();
    std::vector<Handle<Group>> cells{chest};
    const platform::Value& cards = CardFactory::getCards();
    // Two cards to a cell, rounded up: five cards make three cells, and the call for the sixth
    // card returns without drawing.
    for (std::size_t i = 0; i < (cards.size() + 1) / 2; ++i) {
      auto cell = display::newGroup(group());
      addCardToLobby(2 * i, cell);
      addCardToLobby(2 * i + 1, cell);
      cells.push_back(cell);
    }
    // Has to come after the cards, because addCardToLobby sets cellWidth and cellHeight.
    buildPages(cells);
    buildHeader();
    // Comes after the header, since the title takes its level from the highest one in the scene's
    // group at that moment.
    if (engine::freeScratchMode) showFreePick();

    engine::User* user = engine::globalAppUser.get();
    if (user && user->hasDailyBonus()) {
      popups.dailyBonus = std::make_shared<engine::DailyBonus>();
      popups.dailyBonus->init(group(), &claimDailyBonus);
    }
    if (user && user->hasTournamentResult()) {
      // One result is taken for each lobby showing; any further ones wait for a later visit.
      platform::Value result = user->getNextTournamentResult();
      popups.tournamentResult = std::make_shared<engine::TournamentResult>();
      popups.tournamentResult->init(result);
    }
    store = CurrencyStore ? CurrencyStore() : nullptr;
    // The store is attached to the scene here, and openStore later calls moveIn on it. The
    // callback lets it refresh the coin text.
    if (store) store->show(group(), &claimDailyBonus);
  }

  void onEnd() override {
    if (engine::soundManager) engine::soundManager->stop(QUINTARELS_LOBBY_BACKGROUND_MUSIC);
    // Resetting view below only lets go of the pointers, so the pages are taken off the display
    // explicitly first.
    if (view.pages) view.pages->remove();
    // The shine stands on the stage, not in the scene group: it goes with the lobby.
    if (view.myEffect) view.myEffect->remove();
    // Stopped before view lets go of it, so that the countdown does not run on after the lobby.
    if (view.bonusDisplay) view.bonusDisplay->stop();
    view = {};
    popups = {};
    store.reset();
    current = nullptr;
  }

  // Card number index (from 0) into its cell: the odd one at the origin, the even one
  // 50 right and 186 down.
  void addCardToLobby(std::size_t index, const Handle<Group>& cell) {
    const platform::Value& cards = CardFactory::getCards();
    // Covers the missing partner of the last card in an odd list. An entry that is not an object
    // leaves its place in the cell empty.
    if (index >= cards.size() || !cards[index].is_object()) return;
    platform::Value card = cards[index];
    const bool second = index % 2 == 1;
    const double x = second ? 50 : 0, y = second ? 186 : 0;
    // Without a user the level counts as 1. A card without requiredLevel needs level 1 too, so it
    // is open.
    const std::int64_t level = engine::globalAppUser ? engine::globalAppUser->getLevelNumber() : 1;
    const bool locked = platform::getInt(card, "requiredLevel", 1) > level;
    auto button = engine::createAlphaButton(platform::getString(card, "lobbyImageName"), x, y, cell,
                                            [card](engine::Button&, const platform::TouchEvent&) {
                                              if (current) current->cardOnTouchUp(card);
                                            },
                                            true);
    const double h = button->originalHeight, w = button->originalWidth;
    // Each card overwrites these, so the last one drawn sets the cell size for buildPages. The
    // grid fits only as long as the card images are equally large.
    cellWidth = w, cellHeight = h;
    auto shadow = image(CARD_SHADOW_IMAGE, cell, x, y + h / 2);
    // Outside a free pick, card 0 has its shadow at 1 and its button at 2, card 1 has them at 3
    // and 4, so the lower card of a cell covers the upper one. During a free pick all start from
    // 600, over the overlay's 500. The parts of the lock use base + 20 to base + 40 and so lie
    // above their own card.
    const int base = engine::freeScratchMode ? 600 : 1 + static_cast<int>(2 * index);
    if (auto s = shadow.lock()) s->setLevel(base);
    button->setLevel(base + 1);
    // Both lists are grown together and indexed by the card's position in the card list. Skipped
    // entries and cards without a lock leave a null pointer, so readers have to test for it.
    if (view.cards.size() <= index) view.cards.resize(index + 1), view.lockBadges.resize(index + 1);
    view.cards[index] = button;
    if (!locked) return;
    // The card itself no longer acts; the lock badge placed over it below takes the touch and
    // explains the lock.
    button->disable();
    auto band = display::newRect(x - 125, y - h / 2 + 34, 250, 34, {cell});
    if (auto b = band.lock()) b->setColor(0, 0, 0, 70), b->setLevel(base + 20);
    auto label = text(cell, "level " + std::to_string(platform::getInt(card, "requiredLevel", 1)), engine::APP_SHADOW_FONT,
                      14, x - 100, y - h / 2 + 34, 200, 34);
    if (auto l = label.lock()) l->setLevel(base + 30);
    auto badge = engine::createButton(LOCK_IMAGE, LOCK_IMAGE, x, y + 20, cell,
                                      [this](engine::Button&, const platform::TouchEvent&) {
                                        // During a free pick a touch on the lock brings up no
                                        // message.
                                        if (!engine::freeScratchMode) lockedCardOnTouchUp();
                                      },
                                      true);
    badge->setLevel(base + 40);
    view.lockBadges[index] = badge;
  }

  void cardOnTouchUp(const platform::Value& card) {
    // One card a showing: the cover is up and the card scene is on its way.
    if (view.printing) return;
    // Nothing in this scene sets it back; the flag goes when view is reset in onEnd or by the next
    // lobby.
    view.printing = true;
    if (engine::track) engine::track->logEventWithParam(engine::QUINTARELS_LOAD_CARD, platform::getString(card, "name"));
    showLoadingCover(group(), "Printing your cards...");
    // The scene change waits a tenth of a second on the loop, so that this handler returns and the
    // cover can be drawn first. The timer fires once and belongs to this lobby.
    platform::loop().addTimer(0.1, [card] {
      if (!engine::firstSessionComplete && engine::track) engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_2_SELECT_CARD);
      // Set before show(), so that the choice is in place when the card scene is created.
      engine::currentCard = card;
      if (engine::sceneManager) engine::sceneManager->show(CARD_SCENE_PATH);
    }, 1, owner());
  }

  void lockedCardOnTouchUp() {
    // popups.message is shared with the login prompt of the gifts button, so a new message takes
    // the place of the last one held there.
    popups.message = engine::newPopup({.message = "Play more to level up and unlock this card",
                                       .backgroundImage = POPUP_BACKGROUND_IMAGE,
                                       .primaryButtonImage = GREEN_MEDIUM_IMAGE,
                                       .primaryButtonText = "Okay",
                                       .group = group()});
    popups.message->display(group());
  }

  void giftButtonOnTouchUp() {
    // The gifts scene opens only with a valid Facebook session. Otherwise the player gets a login
    // prompt and stays in the lobby, even after pressing Login; the gifts button has to be touched
    // again.
    if (engine::FacebookManager::sessionValid()) {
      if (engine::sceneManager) engine::sceneManager->show(GIFTS_SCENE_PATH);
      return;
    }
    if (engine::track) engine::track->logEvent(engine::FACEBOOK_LOGIN_GIFT_PROMPT);
    std::string message = engine::StringManager::getString("GIFTS_NO_FACEBOOK_LOGIN", "Login to facebook to get free gifts");
    popups.message = engine::newPopup({.message = message,
                                       .backgroundImage = POPUP_BACKGROUND_IMAGE,
                                       .primaryButtonImage = SOCIAL_SMALL_IMAGE,
                                       .primaryButtonText = "Login",
                                       .primaryButtonTouch =
                                           [] {
                                             if (engine::track) engine::track->logEvent(engine::FACEBOOK_LOGIN_GIFT_PROMPT_ACCEPT);
                                             engine::FacebookManager::login(false);
                                           },
                                       .closeButtonImage = std::string(POPUP_CLOSE_IMAGE),
                                       .closeButtonTouch =
                                           [] {
                                             if (engine::track) engine::track->logEvent(engine::FACEBOOK_LOGIN_GIFT_PROMPT_REJECT);
                                           },
                                       .group = group()});
    popups.message->display(group());
  }

  // Leaders and Settings: one scene change however often they are touched.
  static void guardedShow(const std::string& path) {
    if (loadingNewScene) return;
    // Set before show(), so that a second touch arriving before the lobby has gone is ignored.
    loadingNewScene = true;
    if (engine::sceneManager) engine::sceneManager->show(path);
  }

  // The chest's cell: open once the wait has passed since the last collection.
  void buildChest() {
    engine::User* user = engine::globalAppUser.get();
    const double last = user ? user->getLastAwardTime() : 0;
    // With a wait of 3600 seconds, a collection 1000 seconds ago leaves 2600 and the chest is
    // closed; one 3700 seconds ago leaves -100 and it is open. At exactly 0 it is still closed,
    // and the countdown opens it.
    const double left = awardWait() - (nowSeconds() - last);
    if (left < 0) {
      openChest();
    } else {
      // A last collection in the future (1e308 included) keeps the chest closed.
      closeChest(platform::clampedInteger(left));
      // Loaded but not started: the shine begins only when openChest makes a new one.
      newShine();
    }
  }

  void openChest() {
    const double vh20 = engine::viewHeight / 20;
    // This flag, and not the look of the button, decides whether collect pays.
    view.chestOpen = true;
    view.bonusButton = engine::createButton(CHEST_OPEN_IMAGE, CHEST_OPEN_IMAGE, 40, vh20, view.chestCell,
                                            [](engine::Button&, const platform::TouchEvent&) { bonusButtonOnTouchUp(); },
                                            true);
    // Has to follow the creation of the button, which it disables and shades.
    restDuringFreePick();
    newShine()->start();
  }

  // The pages stand above the free-pick overlay for the cards' sake; the chest, under it
  // by rights, is shaded as the overlay would shade it and does not act.
  void restDuringFreePick() {
    if (!engine::freeScratchMode) return;
    view.bonusButton->disable();
    // Black at alpha 60 over white leaves 255 - 60 = 195 in each colour channel, the same shade as
    // under the overlay. If the alpha in showFreePick changes, this has to change with it.
    const double under = 255 - 60;
    view.bonusButton->setPenColor(under, under, under, 255);
  }

  // A stopped effect is done: each opening shines with a new one, above the chest.
  const std::shared_ptr<engine::Effect>& newShine() {
    // The old effect is taken off the display before its pointer is overwritten, otherwise it
    // would stay there with nothing left to remove it.
    if (view.myEffect) view.myEffect->remove();
    view.myEffect = std::make_shared<engine::Effect>();
    view.myEffect->load("shine", 40, engine::viewHeight / 20);
    // In the chest's cell, so that it turns with the page.
    if (auto cell = view.chestCell.lock(); cell && view.myEffect->prop.alive()) cell->insert(view.myEffect->prop);
    // The level is worked out at each call, from what the scene's group holds at that moment.
    view.myEffect->setLevel(highestLevel() + 1);
    return view.myEffect;
  }

  // Shows the closed chest with its lock and a countdown from left, in seconds. The button has no
  // action, so a touch on it does nothing. Any earlier button in view.bonusButton has to be
  // removed by the caller, as the pointer is overwritten here.
  void closeChest(long long left) {
    const double x = 40, y = engine::viewHeight / 20 + 50;
    view.chestOpen = false;
    view.bonusButton = engine::createAlphaButton(CHEST_CLOSED_IMAGE, x, y, view.chestCell, {}, true);
    restDuringFreePick();
    view.bonusLocked = image(LOCK_IMAGE, view.chestCell, x, y + 10);
    const double w = view.bonusButton->originalWidth, h = view.bonusButton->originalHeight;
    view.bonusDisplay = std::make_shared<engine::CountdownTimer>();
    // When the time is up, the countdown calls a plain function that looks up current, so it holds
    // no pointer to this scene.
    view.bonusDisplay->init(x - w / 3, y - h / 4, w, left, view.chestCell, &bonusTimerExpired,
                            engine::APP_SHADOW_FONT.value_or(""), 14, engine::CountdownTimer::HOURS_TIMER);
    view.bonusDisplay->start();
  }

  // Takes the closed chest apart and opens it. The old button and lock have to go first: openChest
  // puts a new button into the same field, and the old one would stay visible in the cell.
  void timerExpired() {
    if (view.bonusDisplay) {
      view.bonusDisplay->stop();
      // Its text lies in the chest's cell, which outlives the countdown.
      if (auto text = view.bonusDisplay->timerText.lock()) text->remove();
    }
    view.bonusDisplay.reset();
    if (view.bonusButton) view.bonusButton->remove();
    if (auto l = view.bonusLocked.lock()) l->remove();
    openChest();
  }

  void collect() {
    // Without a user nothing is paid and the chest stays open.
    if (!view.chestOpen || !engine::globalAppUser) return;
    // Cleared before anything is paid, so that another touch during the same opening ends at the
    // test above.
    view.chestOpen = false;
    engine::User* user = engine::globalAppUser.get();
    if (engine::track) engine::track->logEvent(engine::HOURLY_BONUS_COLLECT);
    const double amount = configNumber(BONUS_AMOUNT_CONFIG, engine::DAILY_BONUS_MAX);
    const double balance = user->addPremiumCurrency(amount);
    engine::TextEffect::spinUpNumber(view.coinText, platform::Value(balance));
    // Set before the two saves, so that the new balance and the start of the new wait are stored
    // together. Saved the other way round, a restart could find the coins paid and the chest open
    // again.
    user->setLastAwardTime(nowSeconds());
    engine::PlayerSaves::saveUserToDisk(user);
    engine::PlayerSaves::saveUserToServer(user);
    if (view.myEffect) view.myEffect->stop();
    if (engine::soundManager) engine::soundManager->play(QUINTARELS_DAILY_BONUS_SOUND);
    // Coins set off after 0.5, 1 and 1.5 seconds, and only the third carries the amount for the
    // floating text. They are decoration: the balance has already been raised and saved.
    for (int i = 1; i <= 3; ++i)
      platform::loop().addTimer(0.5 * i, [this, i, amount] { flyCoin(i == 3 ? std::optional<double>(amount) : std::nullopt); },
                                1, owner());
    // Removes the open chest before closeChest overwrites the pointer. The new countdown runs over
    // the full wait, as the collection has just taken place.
    if (view.bonusButton) view.bonusButton->remove();
    closeChest(platform::clampedInteger(awardWait()));
  }

 private:
  // A setting that is not a number (a bad server configuration) counts as its default.
  static double configNumber(const std::string& key, double fallback) {
    platform::Value v = engine::ConfigManager::getValue(key, fallback);
    return v.is_number() ? v.get<double>() : fallback;
  }
  static double awardWait() { return configNumber(BONUS_TIME_CONFIG, engine::AWARD_TIME_WAIT); }
  // The swipe view's origin: this and chestScreenY repeat originX and originY in buildPages and
  // have to be changed with them, or the coins start beside the chest.
  double chestScreenX() const { return 240; }
  double chestScreenY() const { return engine::viewHeight / 2 - 72; }
  // Looks only at direct children of the scene's group, not into nested groups. The search starts
  // at 0, so with nothing but negative levels the answer is 0.
  int highestLevel() const {
    int top = 0;
    if (auto g = group().lock())
      for (const auto& child : g->children()) top = std::max(top, child->level());
    return top;
  }

  // A coin from the chest to the coins button; the last one brings the amount with it.
  void flyCoin(std::optional<double> amount) {
    auto coin = display::newImage(COIN_IMAGE, {group(), {}});
    auto c = coin.lock();
    if (!c) return;
    c->setScale(0.5, 0.5);
    double x = chestScreenX() + 40, y = chestScreenY() + engine::viewHeight / 20 + 50;
    // Adds how far the pages have been moved sideways, so that the coin starts from the chest's
    // present place even when the player has turned the page.
    if (view.pages) x += view.pages->content().lock() ? view.pages->content().lock()->x() : 0;
    c->setPosition(x, y);
    double tx = footerX(-380), ty = footerLine;
    // The button's own position is preferred to the computed one because footerButton has moved it
    // up or down to stand on its line.
    if (view.coinsButton) tx = view.coinsButton->x, ty = view.coinsButton->y;
    display::tweenTo(coin, {.x = tx, .y = ty},
                     {.timeMs = 3000, .easing = platform::easing::inQuad, .onComplete = [coin] {
                        if (auto k = coin.lock()) k->remove();
                      }, .owner = owner()});
    if (!amount) return;
    auto badge = view.addCoinsBadge.lock();
    // Created as soon as the last coin sets off and not when it lands, since the tween above only
    // starts here and runs for 3 seconds.
    engine::newTextEffectWithOptions({.effect = engine::TextEffect::FLOAT_UP,
                                      .text = "+" + platform::integerText(*amount),
                                      .x = (badge ? badge->x() : tx) + 40, .y = (badge ? badge->y() : ty) - 30,
                                      .group = group(), .textSize = 14.0, .time = 1000.0,
                                      .textColor = platform::Color{255, 255, 0, 255}});
  }

  static double footerX(double offset) { return engine::viewWidth / 2 + offset; }

  void prefetchStoreVideo() {
    auto* ads = services::get<services::AdNetwork>();
    // The ad service may be absent; the lobby then goes on without asking for a video.
    if (!ads) return;
    platform::log(std::string("lobby: rewarded video ") + (ads->hasRewardedVideo(IAP_STORE_LOCATION) ? "held" : "not held"));
    ads->cacheRewardedVideo(IAP_STORE_LOCATION);
    platform::log(std::string("lobby: rewarded video ") + (ads->hasRewardedVideo(IAP_STORE_LOCATION) ? "held" : "not held") +
                  " after the request");
  }

  // A footer button standing on the line 44 below the footer's centre, with its label.
  std::shared_ptr<engine::Button> footerButton(const char* path, double x, const char* label, engine::ButtonAction action,
                                               bool centred = false) {
    auto b = engine::createAlphaButton(path, x, footerLine, group(), std::move(action));
    // A button 100 high gets its centre at footerLine - 6, so its lower edge is at footerLine +
    // 44. Buttons of different heights thus share a base line; a centred one stays on footerLine
    // itself.
    if (!centred) b->setY(footerLine + 44 - b->originalHeight / 2);
    // Placed from b->y, so it has to follow the setY above.
    if (label) text(group(), label, engine::APP_SHADOW_FONT, 16, x - 100, b->y - b->originalHeight / 8, 200);
    return b;
  }

  void buildFooter() {
    view.coinsButton = footerButton(COINS_BUTTON_IMAGE, footerX(-380), nullptr,
                                    [](engine::Button&, const platform::TouchEvent&) { openStore(); });
    // The coin text and both badges are placed relative to this button, so they are built after it
    // and move with any change to its place.
    const auto& coins = *view.coinsButton;
    view.coinText = text(group(), coinCount(), engine::APP_SHADOW_FONT, 16, coins.x - 100, coins.y - coins.originalHeight / 6, 200);
    view.addCoinsBadge = image(ADD_COINS_IMAGE, group(), coins.x - coins.originalWidth / 2 + 30, coins.y - coins.originalHeight / 2 + 10);
    if (auto b = view.addCoinsBadge.lock()) b->setScale(0.5, 0.5);
    image(SAVINGS_BADGE_IMAGE, group(), coins.x + 55, coins.y - 30);
    text(group(), "NEW!", engine::APP_MAIN_FONT, 8, coins.x + 55 - 30, coins.y - 30 - 5, 60);

    view.giftsButton = footerButton(GIFTS_BUTTON_IMAGE, std::floor(footerX(-190)), "Gifts",
                                    [this](engine::Button&, const platform::TouchEvent&) { giftButtonOnTouchUp(); });
    view.leadersButton = footerButton(LEADERS_BUTTON_IMAGE, footerX(0), "Leaders",
                                      [](engine::Button&, const platform::TouchEvent&) { guardedShow(SOCIAL_SCENE_PATH); }, true);
    view.settingsButton = footerButton(SETTINGS_BUTTON_IMAGE, footerX(390), "Settings",
                                       [](engine::Button&, const platform::TouchEvent&) { guardedShow(SETTINGS_SCENE_PATH); });
    buildPicture(footerX(200));
  }

  void buildPicture(double x) {
    // The shadow lies at the bottom and is the button, then come the photo and the frame. The
    // photo covers much of the shadow, so it gets a touch handler of its own that opens the same
    // profile.
    view.pictureButton = footerButton(PHOTO_SHADOW_IMAGE, x, nullptr,
                                      [](engine::Button&, const platform::TouchEvent&) { showPlayerProfile(); });
    const auto& shadow = *view.pictureButton;
    engine::User* user = engine::globalAppUser.get();
    auto picture = engine::newProfilePictureWithOptions(
        {.url = user ? user->getPublicPicture() : platform::Value(), .width = 70, .height = 70});
    if (auto p = picture.lock()) {
      if (auto g = group().lock()) g->insert(picture);
      p->setPosition(x, footerLine - 6);
      p->setRotation(-4);
      p->setTouchHandler([](const platform::TouchEvent& e) {
        if (e.phase == platform::TouchPhase::Ended) showPlayerProfile();
        return true;
      });
    }
    auto frame = image(PHOTO_FRAME_IMAGE, group(), x, footerLine - 6);
    if (auto f = frame.lock()) f->setScale(0.7, 0.7), f->setRotation(-4);
    // Stays empty when there is no user or the display name is not a text; the label then reads
    // "Guest".
    std::optional<std::string> first;
    if (user) {
      platform::Value name = user->getDisplayName();
      if (name.is_string()) first = engine::getFirstName(name.get<std::string>());
    }
    view.playerName = text(group(), first.value_or("Guest"), engine::APP_SHADOW_FONT, 16, x - 150,
                           shadow.y - shadow.originalHeight - 12, 300);
  }

  void buildPages(const std::vector<Handle<Group>>& cells) {
    platform::SwipeViewOptions o;
    o.rows = 1, o.columns = 2;
    // Two columns, each with its gap of 50: cards 300 wide give a page of 700, so a turn moves on
    // by exactly two cells.
    o.cellWidth = cellWidth, o.cellHeight = cellHeight, o.gap = 50, o.pageWidth = 2 * cellWidth + 100;
    o.originX = 240, o.originY = engine::viewHeight / 2 - 72;
    // Leaves out the lowest 150 of the view, so that touches on the footer do not drag the pages.
    o.touchArea = platform::RectF{0, 0, engine::viewWidth, engine::viewHeight - 150};
    o.turnDistance = 100, o.turnTimeMs = 200, o.easing = platform::easing::linear;
    o.group = group();
    view.pages = platform::SwipeView::create(o);
    for (const auto& cell : cells) view.pages->addCell(cell);
    // Cards and their shadows lie just above the background; during a free pick above
    // the overlay.
    if (auto g = view.pages->group().lock()) g->setLevel(engine::freeScratchMode ? 600 : -1);
  }

  void buildHeader() {
    auto hud = display::createLayer(engine::HUD_LAYER);
    const double vw = engine::viewWidth;
    auto left = image(LEFT_CURTAIN_IMAGE, group(), 0, engine::viewHeight / 2, hud);
    // Images are placed by their centre, so half the width and half the height put the curtain
    // into the top left corner; the right one mirrors this from the view's width.
    if (auto l = left.lock()) l->setPosition(l->width() / 2, l->height() / 2);
    auto right = image(RIGHT_CURTAIN_IMAGE, group(), vw, engine::viewHeight / 2, hud);
    if (auto r = right.lock()) r->setPosition(vw - r->width() / 2, r->height() / 2);
    for (const std::string& path : {std::string(TOP_CURTAIN_IMAGE), HEADER_IMAGE}) {
      auto top = image(path, group(), vw / 2, 0, hud);
      if (auto t = top.lock()) t->setY(t->height() / 2);
    }
    auto lights = display::newImage(HEADER_LIGHTS_IMAGE, {group(), hud});
    // Also gives the lights their position and final level, so it has to run before that level is
    // read for the logo and the more-apps button.
    startSparkles(lights, hud);
    // The logo and the more-apps button come after the lights and lie over them.
    const int top = lights.lock() ? lights.lock()->level() : 0;
    auto logo = image(LOGO_IMAGE, group(), vw / 2, 0, hud);
    if (auto l = logo.lock()) l->setY(l->height() / 2 + 6), l->setLevel(top);
    auto more = engine::createAlphaButton(MORE_APPS_IMAGE, vw - 26, 0, group(),
                                          [](engine::Button&, const platform::TouchEvent&) { engine::newPromoScreenWithOptions(); },
                                          false, hud);
    more->setY(more->originalHeight / 2 - 10);
    more->setLevel(top);
  }

  // Four sparkles pulsing under the header lights for as long as the lobby is shown.
  void startSparkles(const Handle<platform::Image>& lights, const platform::LayerRef& hud) {
    auto l = lights.lock();
    // Half the height of the lights, from which the sparkles and the lights themselves are placed.
    // It is 0 if the lights' image is missing, and the sparkles are then set from the top edge.
    const double h = l ? l->height() / 2 : 0, c = engine::viewWidth / 2;
    const double places[4][2] = {{c - 252, h + 12}, {c - 405, h - 4}, {c + 310, h + 8}, {c + 410, h}};
    for (const auto& p : places) showLight(image(SPARKLE_IMAGE, group(), p[0], p[1], hud));
    if (l) {
      l->setPosition(engine::viewWidth / 2, h);
      // The lights were made before the sparkles, so they are raised again to lie over them.
      l->toFront();
    }
  }
  // One half of a pulse; on completion it starts the other half with grow reversed. Growing goes
  // from scale 0.1 to 0.8 and to full opacity, shrinking goes back to 0.1 and to nothing. The
  // chain ends when the image is gone or its owner stops the tween.
  void pulse(const Handle<platform::Image>& light, bool grow) {
    auto l = light.lock();
    if (!l) return;
    // A fresh length of 1, 2 or 3 seconds for each half, or 2 if no random number is given, so
    // that the sparkles drift out of step.
    const double ms = 1000.0 * static_cast<double>(platform::randomInt(1, 3).value_or(2));
    if (grow) l->setScale(0.1, 0.1);
    display::tweenTo(light, {.xScale = grow ? 0.8 : 0.1, .yScale = grow ? 0.8 : 0.1, .alpha = grow ? 1.0 : 0.0},
                     {.timeMs = ms, .onComplete = [this, light, grow] { pulse(light, !grow); }, .owner = owner()});
    // A turn lasts 5 seconds and half a pulse at most 3, so the next turn starts before this one
    // has ended.
    display::tweenBy(light, {.rotation = 360}, {.timeMs = 5000, .delta = true, .owner = owner()});
  }
  void showLight(const Handle<platform::Image>& light) { pulse(light, true); }

  void showFreePick() {
    view.freePickOverlay = display::newRect(0, 0, engine::viewWidth, engine::viewHeight, {group()});
    if (auto o = view.freePickOverlay.lock()) {
      o->setColor(0, 0, 0, 60);
      // Over the footer and the rest of the scene's group, but under the pages and cards, which
      // start at 600 during a free pick and so stay bright and can be touched.
      o->setLevel(500);
      // Takes the touches that land on the overlay, so that the footer buttons beneath it do not
      // act.
      o->setTouchHandler([](const platform::TouchEvent& e) { return engine::backgroundEatTouch(e); });
    }
    // The title's place lies under the header: it is written on the header's layer, over the logo.
    auto title = text(group(), "Pick free quintarels game", engine::APP_MAIN_FONT, 18, 0, engine::viewHeight / 10 - 20,
                      engine::viewWidth, 70, display::createLayer(engine::HUD_LAYER));
    if (auto t = title.lock()) t->setLevel(highestLevel() + 1);
  }

  Handle<platform::Image> background;
  // The y of the footer's centre, set in onCreate before the footer is built.
  double footerLine = 0;
  // The size of the card drawn last, or 0 as long as none has been drawn.
  double cellWidth = 0, cellHeight = 0;
};

// Puts the file-wide state back to its start before registering the scene, so that loading the
// module again does not keep pointers from an earlier run.
void load() {
  popups = {};
  view = {};
  store.reset();
  current = nullptr;
  loadingNewScene = false;
  platform::SceneRegistry::add("tinselpark/lobby-scene", [] { return std::make_unique<LobbyScene>(); });
}

}  // namespace

// Covers the scene with the loading picture and a line of text on a layer of their own. Both
// belong to the group passed in and go with it; nothing here takes the cover down.
void showLoadingCover(const Handle<Group>& group, const std::string& line) {
  auto layer = display::createLayer(engine::LOADING_LAYER);
  image(LOADING_IMAGE, group, engine::viewWidth / 2, engine::viewHeight / 2, layer);
  const std::string& model = platform::device::facts().model;
  display::TextOptions t;
  t.text = line;
  t.font = engine::APP_MAIN_FONT.value_or("");
  t.size = 16;
  // The text starts 166 below the middle on an iPad or its simulator and 125 below it elsewhere.
  t.top = engine::viewHeight / 2 + (model == "iPad" || model == "iPad Simulator" ? 166 : 125);
  t.width = engine::viewWidth;
  t.height = 70;
  t.align = platform::TextAlign::Center;
  t.group = group;
  t.layer = layer;
  display::newText(t);
}

void showPlayerProfile() {
  engine::CardPlayer me;
  me.initLocalPlayer();
  auto profile = std::make_shared<engine::KorvanelProfileView>();
  profile->init(me);
  profile->display(nullptr, true);
  // Held here so that the profile lives on after this call, until another one replaces it or the
  // lobby ends.
  popups.profile = profile;
}

// Adds no coins itself: it reads the balance again and rewrites the coin text. The daily bonus and
// the store get it as their callback, and it does nothing once the text is gone.
void claimDailyBonus() {
  if (auto t = view.coinText.lock()) t->setText(coinCount());
}

const LobbyPopups& lobbyPopups() { return popups; }
const LobbyView& lobbyView() { return view; }

void openStore() {
  if (auto* ads = services::get<services::AdNetwork>()) ads->cacheRewardedVideo(IAP_STORE_LOCATION);
  if (engine::track) engine::track->logEvent(engine::QUINTARELS_LOBBY_SCENE_PURCHASE_PRESSED);
  // Without a store the press is still logged and a video still requested, but nothing opens.
  if (store) store->moveIn();
}

const std::shared_ptr<ScratchCoinStore>& lobbyStore() { return store; }

// The action of the open chest's button; whether anything is paid is decided in collect.
void bonusButtonOnTouchUp() {
  if (current) current->collect();
}
void bonusTimerExpired() {
  if (current) current->timerExpired();
}

constinit const engine::Module kLobbySceneModule{
    "tinselpark/lobby-scene",
    {&engine::kDailyBonusModule, &engine::kTournamentResultModule, &engine::kButtonModule, &kPurchaseSceneModule,
     &engine::kKorvanelProfileModule, &engine::kCountdownTimerModule, &engine::kEffectModule, &engine::kPopupModule,
     &engine::kProfilePictureModule, &engine::kPromoScreenModule, &engine::kTextEffectModule},
    &load};

}  // namespace tinselpark
