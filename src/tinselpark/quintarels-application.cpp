/*
 * Fills the global settings that the engine and the game's scenes read, and builds the rule
 * objects from the loaded configuration. initialize() is the entry step: it sets the partner keys,
 * runs the engine's init(), then sets images, skins and scene paths, and installs the coin-store
 * factory and the coin-pack source. processConfig() later copies the configuration tables into
 * globals, makes new managers from them and hands the same tables to CardFactory. The remaining
 * overrides answer from these globals, so the paths and images they return are empty until
 * initialize() has run.
 */
#include "tinselpark/quintarels-application.h"

#include "game-engine/bet-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/level-manager.h"
#include "game-engine/sound-manager.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/system/device.h"
#include "platform/system/keyboard.h"
#include "tinselpark/bonus-game-scene.h"
#include "tinselpark/card-factory.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/game-sounds.h"
#include "tinselpark/scratch-card-user.h"

namespace tinselpark {

using engine::ConfigManager;

// Empty until initDeviceSpecificImages() picks the set for the device; load() empties them again.
std::string BACKGROUND_IMAGE, LOADING_IMAGE, HEADER_IMAGE, HEADER_LIGHTS_IMAGE, FOOTER_IMAGE;
std::string LOADING_SCENE_PATH, LOBBY_SCENE_PATH, CARD_SCENE_PATH, SOCIAL_SCENE_PATH, SETTINGS_SCENE_PATH,
    PURCHASE_SCENE_PATH, WELCOME_SCENE_PATH, STORE_SCENE_PATH, LOADING_PLAYER_SCENE_PATH;
// Written by processConfig(); until then they hold the default Value that load() gives them.
Value scratchCards, ftueTable, coinPurchaseData;
CoinStoreClass CurrencyStore;

namespace {
// Puts the module's globals back to their unset state, so that nothing from an earlier run
// survives a new load. CurrencyStore is then an empty function, and calling it throws
// std::bad_function_call until initialize() assigns the factory.
void load() {
  for (std::string* s : {&BACKGROUND_IMAGE, &LOADING_IMAGE, &HEADER_IMAGE, &HEADER_LIGHTS_IMAGE, &FOOTER_IMAGE,
                         &LOADING_SCENE_PATH, &LOBBY_SCENE_PATH, &CARD_SCENE_PATH, &SOCIAL_SCENE_PATH,
                         &SETTINGS_SCENE_PATH, &PURCHASE_SCENE_PATH, &WELCOME_SCENE_PATH, &STORE_SCENE_PATH,
                         &LOADING_PLAYER_SCENE_PATH})
    s->clear();
  scratchCards = ftueTable = coinPurchaseData = Value();
  CurrencyStore = nullptr;
}

// Plain concatenation, so the path must come without a leading slash: "coin/close.png" gives
// "assets/quintarels/coin/close.png".
std::string asset(const std::string& path) { return "assets/quintarels/" + path; }

// A fresh manager that takes over the storage of the table of the one it replaces, so
// that the reload's copy is made over it.
template <class Manager>
std::unique_ptr<Manager> renewed(const std::unique_ptr<Manager>& old, Value Manager::*table) {
  // On the first configuration there is no old manager and the new one keeps its own table. Later
  // the old manager's table is moved out, which leaves that manager unusable for lookups, so the
  // caller must fill the new one and put it in place before anything reads the global again.
  auto next = std::make_unique<Manager>();
  if (old) (*next).*table = std::move((*old).*table);
  return next;
}
}  // namespace

// constinit makes the compiler reject any dynamic initialization here, so other modules' tables
// can point to this one whatever the order in which the source files are initialized.
constinit const engine::Module kQuintarelsApplicationModule{
    "tinselpark/quintarels-application",
    {&kScratchCardUserModule, &kGameSoundsModule, &kPurchaseSceneModule, &kCardFactoryModule,
     &engine::kApplicationModule, &engine::kLevelManagerModule, &engine::kBetManagerModule,
     &engine::kCollectionManagerModule},
    &load};

// The keys are set before init(), so they are in place when the engine starts. The images,
// overrides and scene paths come after it, so init() cannot count on them.
void QuintarelsApplication::initialize() {
  initAppKeys();
  init();
  initDeviceSpecificImages();
  initProfileOverrides();
  initScenePaths();
  // Each call makes a new store with its own view state. It must be a shared_ptr, because the
  // store hands out weak references to itself.
  CurrencyStore = [] { return std::make_shared<ScratchCoinStore>(); };
  // Reads the global at the time of the call, not now, so the packs of the latest processConfig()
  // are returned without registering again.
  engine::PurchaseManager::coinPackages = [] { return coinPurchaseData; };
}

void QuintarelsApplication::initAppKeys() {
  // Deployment settings of the running system (the Kindle build counts as Android).
  using engine::partnerSetting;
  engine::FACEBOOK_APP_ID = partnerSetting("FACEBOOK_APP_ID");
  engine::FACEBOOK_URL_SCHEME = "";
  engine::CHARTBOOST_APP_ID = partnerSetting("CHARTBOOST_APP_ID");
  engine::CHARTBOOST_APP_SIGNATURE = partnerSetting("CHARTBOOST_APP_SIGNATURE");
  engine::TAPJOY_APP_ID = partnerSetting("TAPJOY_APP_ID");
  engine::TAPJOY_SECRET_KEY = partnerSetting("TAPJOY_SECRET_KEY");
  engine::FLURRY_APP_KEY = partnerSetting("FLURRY_APP_KEY");
  bool ios = platform::device::isIOS();
  // These two settings are looked up on iOS alone; on other systems the keys are set to empty
  // strings.
  engine::GROW_MOBILE_APP_KEY = ios ? partnerSetting("GROW_MOBILE_APP_KEY") : "";
  engine::GROW_MOBILE_APP_SECRET = ios ? partnerSetting("GROW_MOBILE_APP_SECRET") : "";
  engine::AD_COLONY_APP_ID = partnerSetting("AD_COLONY_APP_ID");
  engine::AD_COLONY_REWARDED_VIDEO_ZONE = partnerSetting("AD_COLONY_REWARDED_VIDEO_ZONE");
  engine::GOOGLE_PLAY_IAP_KEY = partnerSetting("GOOGLE_PLAY_IAP_KEY");
}

// Reduces the device to one column number, then takes that column from five parallel tables. A new
// device class needs an entry at the same position in each table.
void QuintarelsApplication::initDeviceSpecificImages() {
  namespace dev = platform::device;
  const auto& f = dev::facts();
  int column = 3;  // 0 iPad, 1 iOS up to 960 wide, 2 wider iOS, 3 Android and Kindle
  if (dev::isIOS()) {
    // Matches the whole model name, so an iOS device reporting any other string is sorted by its
    // width instead.
    if (f.model == "iPad" || f.model == "iPad Simulator") {
      column = 0;
      // Set for this column alone; the other devices keep the engine's value.
      engine::SPINNER_Y_OFFSET = 20;
    } else {
      // The view width, or the screen's resolution from 7.9 on: the same fact here.
      double width = f.screenWidth;
      // The limit is inclusive: a width of 960 gives column 1 and "lobby/background.png", while
      // 1136 gives column 2 and "lobby/scratch_i5_background.png".
      column = width <= 960 ? 1 : 2;
    }
  }
  const char* background[] = {"lobby/scratch_ipad_background.png", "lobby/background.png",
                              "lobby/scratch_i5_background.png", "lobby/scratch_i5_background.png"};
  const char* loading[] = {"loading/loading_ipad.png", "loading/loading_full.png", "loading/loading_i5.png",
                           "loading/loading_android.png"};
  const char* header[] = {"lobby/header/header_bar_ipad.png", "lobby/header/bar_header.png",
                          "lobby/header/header_bar_i5.png", "lobby/header/header_bar_i5.png"};
  const char* lights[] = {"lobby/header/header_bar_lights_ipad.png", "lobby/header/bar_header_lights.png",
                          "lobby/header/header_bar_lights_i5.png", "lobby/header/header_bar_lights_i5.png"};
  // Columns are not shared alike in every table: here 1 and 2 use one picture and 3 has its own,
  // while in the background and header tables 2 and 3 are the pair.
  const char* footer[] = {"lobby/footer/footer_ipad.png", "lobby/footer/footer_i5.png", "lobby/footer/footer_i5.png",
                          "lobby/footer/footer_android.png"};
  BACKGROUND_IMAGE = asset(background[column]);
  LOADING_IMAGE = asset(loading[column]);
  HEADER_IMAGE = asset(header[column]);
  HEADER_LIGHTS_IMAGE = asset(lights[column]);
  FOOTER_IMAGE = asset(footer[column]);
  // A copy of the string, so it has to follow the assignment of LOADING_IMAGE above.
  engine::LOADING_SPINNER_BACKGROUND_IMAGE = LOADING_IMAGE;
}

void QuintarelsApplication::initProfileOverrides() {
  using namespace engine;
  // Comes first because the Facebook button's font below is copied from APP_MAIN_FONT; moved after
  // that line, the button would keep the former font.
  DEFAULT_APP_FONT = APP_MAIN_FONT = DAILY_BONUS_POPUP_FONT = "ComicSerif";
  APP_SHADOW_FONT = "ComicSerifShadow";
  KORVANEL_PROFILE_BACKGROUND_FILE = KORVANEL_PROFILE_EDIT_BACKGROUND_FILE = asset("profile/profile_back.png");
  KORVANEL_PRIZES_BACKGROUND_FILE = asset("social_leaders/prizes_back.png");
  KORVANEL_PRIZE_CELL_FILE = asset("social_leaders/prize_cell.png");
  KORVANEL_PRIZE_ICON_FILE = asset("social_leaders/prize_icon.png");
  KORVANEL_TOURNAMENT_BACKGROUND_FILE = asset("tournament/prizes_back.png");
  KORVANEL_TOURNAMENT_AWARD_ICON_FILE = asset("tournament/coin.png");
  KORVANEL_PROFILE_PROFILE_TAB_FILE = KORVANEL_PROFILE_STATS_TAB_FILE = KORVANEL_PROFILE_GIFTS_TAB_FILE =
      asset("buttons/btn_yellow_medium_short.png");
  KORVANEL_PROFILE_EDIT_BUTTON_FILE = asset("buttons/btn_green_small.png");
  KORVANEL_PROFILE_CLOSE_BUTTON_FILE = asset("coin/close.png");
  KORVANEL_PROFILE_LEVEL_BAR_BACK_FILE = asset("game_screen/level_bar_back.png");
  KORVANEL_PROFILE_LEVEL_BAR_FILL_FILE = asset("game_screen/level_bar_full.png");
  KORVANEL_PROFILE_FACEBOOK_BUTTON_FILE = asset("profile/facebook_button.png");
  KORVANEL_PROFILE_FACEBOOK_BUTTON_FONT = APP_MAIN_FONT;
  KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_SIZE = 12;
  KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_COLOR = {255, 255, 255};
  KORVANEL_PROFILE_GAMECENTER_BUTTON_FILE = asset("profile/game_center_button.png");
  // This path and the next lie in the engine's own image folder, so they skip asset() and its game
  // prefix.
  KORVANEL_PROFILE_CHIP_LOGO_FILE = "engine-images/engine/gold.png";
  KORVANEL_PROFILE_GOLD_LOGO_FILE = "engine-images/engine/bar.png";
  KORVANEL_PROFILE_LABEL_SIZE = 14;
  PROFILE_NO_GIFT_TAB_X_OFFSET = 200;
}

// The settings, store and player-loading scenes are the engine's; the others named here belong to
// the game.
void QuintarelsApplication::initScenePaths() {
  LOADING_SCENE_PATH = "tinselpark/loading-scene";
  LOBBY_SCENE_PATH = "tinselpark/lobby-scene";
  CARD_SCENE_PATH = "tinselpark/card-scene";
  SOCIAL_SCENE_PATH = "tinselpark/leaderboard-scene";
  SETTINGS_SCENE_PATH = "game-engine/settings-scene";
  PURCHASE_SCENE_PATH = "tinselpark/purchase-scene";
  WELCOME_SCENE_PATH = "tinselpark/welcome-scene";
  STORE_SCENE_PATH = "game-engine/store-scene";
  LOADING_PLAYER_SCENE_PATH = "game-engine/loading-player-scene";
}

// The debt is checked anew at each call, so the result can differ between two calls.
std::string QuintarelsApplication::arrivalScenePath() {
  return resumeOwedBonusGame() ? BONUS_GAME_SCENE_PATH : LOBBY_SCENE_PATH;
}

// The engine's sound manager must exist before this runs, as it is dereferenced at once. The two
// background tracks differ from the effects in both arguments: 0.5 and 0.1 instead of 1, and true
// instead of false.
void QuintarelsApplication::loadSounds() {
  auto& sm = *engine::soundManager;
  sm.loadSound(QUINTARELS_SCRATCH_SOUND, 1, false);
  sm.loadSound(QUINTARELS_WIN_COINS_SOUND, 1, false);
  sm.loadSound(QUINTARELS_TEAR_TICKET_SOUND, 1, false);
  sm.loadSound(QUINTARELS_BONUS_BACKGROUND_MUSIC, 0.5, true);
  sm.loadSound(QUINTARELS_WIN_BONUS_SOUND, 1, false);
  sm.loadSound(QUINTARELS_LOSE_BONUS_SOUND, 1, false);
  sm.loadSound(QUINTARELS_LOBBY_BACKGROUND_MUSIC, 0.1, true);
  sm.loadSound(QUINTARELS_DAILY_BONUS_SOUND, 1, false);
  sm.loadSound(engine::DEFAULT_BUTTON_CLICK_SOUND, 1, false);
  sm.loadSound(engine::DEFAULT_BONUS_CLICK_SOUND, 1, false);
}

void QuintarelsApplication::processConfig() {
  using engine::betManager;
  // Copied over the last reload's tables: their storage is reused where the shapes agree.
  ConfigManager::copyValue(LEVEL_CURVE_CONFIG, engine::levelArray);
  platform::log("print levelArray", engine::traceForm(engine::levelArray));
  // The new curve is set up completely before it replaces the old one. The move on the last of
  // these lines destroys the old manager, so raw pointers to it must not be kept across a reload.
  auto curve = renewed(engine::levelCurve, &engine::LevelManager::levelArray);
  curve->init(engine::levelArray);
  engine::levelCurve = std::move(curve);

  ConfigManager::copyValue(BET_PROGRESSION_CONFIG, engine::betProgression, engine::betProgression);
  // Unlike the level curve, this manager starts with nothing carried over, so both pay tables have
  // to be set again on each reload.
  betManager = std::make_unique<engine::BetManager>();
  Value payTable = ConfigManager::getValue(PAY_TABLE_CONFIG);
  Value bonusPayTable = ConfigManager::getValue(BONUS_PAY_TABLE_CONFIG);
  // Passed as a copy because CardFactory needs the same table below. The move there must stay the
  // last use of payTable; the bonus table has one user and is moved straight away.
  betManager->setPayTable(payTable);
  betManager->setBonusPayTable(std::move(bonusPayTable));
  // A static call: the bet steps belong to the class, not to the manager just made.
  engine::BetManager::setBetProgression(engine::betProgression);
  CardFactory::setPayTable(std::move(payTable));

  // Each table is refreshed before CardFactory receives it; with the two lines swapped, the
  // factory would be given the previous configuration's cards.
  ConfigManager::copyValue(SCRATCH_CARDS_CONFIG, scratchCards, scratchCards);
  CardFactory::setCards(scratchCards);
  ConfigManager::copyValue(BONUS_GAMES_CONFIG, engine::bonusGames, engine::bonusGames);
  CardFactory::setBonusGames(engine::bonusGames);
  ConfigManager::copyValue(FTUE_PAY_TABLE_CONFIG, ftueTable);
  CardFactory::setFtueTable(ftueTable);
  // Needs no hand-over, since the function installed in initialize() reads this global whenever
  // the packs are asked for.
  ConfigManager::copyValue(COIN_PURCHASE_CONFIG, coinPurchaseData, coinPurchaseData);

  // The table is copied straight into the storage taken from the old manager, and only then does
  // the new manager take its place.
  auto collections = renewed(engine::collectionManager, &engine::CollectionManager::collections);
  ConfigManager::copyValue(COLLECTIONS_CONFIG, collections->collections);
  engine::collectionManager = std::move(collections);
}

void QuintarelsApplication::initLayers() {
  namespace display = platform::display;
  auto screen = platform::Display::instance().screenViewport();
  // The card viewport is never sized or scaled; the display viewport follows the
  // 1700-pixel rule, as the card scene's render targets do.
  auto cardViewport = std::make_shared<platform::Viewport>(*screen);
  auto displayViewport = std::make_shared<platform::Viewport>();
  display::createLayer(engine::CARD_LAYER, cardViewport);

  const auto& facts = platform::device::facts();
  // Stored before the viewport choice below, which reads these globals and not the device facts.
  engine::realViewWidth = facts.screenWidth;
  engine::realViewHeight = facts.screenHeight;
  platform::log("initLayers real view", engine::realViewWidth, engine::realViewHeight, engine::viewWidth,
                engine::viewHeight);

  display::createLayer(engine::CARD_1_LAYER);
  display::createLayer(engine::CARD_2_LAYER);

  // The test is strict. At 2048 wide the viewport gets the screen's real pixels; at exactly 1700
  // it gets as many pixels as units, a scale of one. The units are viewWidth by viewHeight in both
  // cases, so layout coordinates do not change with the choice.
  bool large = engine::realViewWidth > 1700;
  displayViewport->pixelWidth = large ? engine::realViewWidth : engine::viewWidth;
  displayViewport->pixelHeight = large ? engine::realViewHeight : engine::viewHeight;
  displayViewport->unitWidth = engine::viewWidth;
  displayViewport->unitHeight = engine::viewHeight;

  // Both display layers hold the same viewport object, so a later change to it affects the two
  // cards together.
  display::createLayer(engine::CARD_2_DISPLAY_LAYER, displayViewport);
  display::createLayer(engine::CARD_1_DISPLAY_LAYER, displayViewport);
  for (const char* name : {engine::CARD_EFFECTS_LAYER, engine::HUD_LAYER, engine::COLLECTION_STATUS,
                           engine::LEVEL_UP_LAYER, engine::POPUP_TOUCH_LAYER, engine::POPUP_LAYER,
                           engine::CHAT_LAYER, engine::CLAN_LAYER, engine::CLAN_DETAILS_LAYER, engine::SLIDER_LAYER,
                           engine::LOADING_LAYER})
    display::createLayer(name);

  // Both dimensions must match exactly: a 1280 by 800 screen does not take this branch.
  if (!platform::device::isIOS() && facts.screenWidth == 1280 && facts.screenHeight == 752)
    platform::keyboard::hide();
}

std::string QuintarelsApplication::loadingScenePath() const { return LOADING_SCENE_PATH; }
// The engine handles the player through its User base; this and newUser() are where the game's own
// ScratchCardUser type is supplied.
std::unique_ptr<engine::User> QuintarelsApplication::restoreUser() const { return ScratchCardUser::restore(); }
std::unique_ptr<engine::User> QuintarelsApplication::newUser() const { return std::make_unique<ScratchCardUser>(); }
std::string QuintarelsApplication::loadingImage() const { return LOADING_IMAGE; }
std::string QuintarelsApplication::backgroundImage() const { return BACKGROUND_IMAGE; }

}  // namespace tinselpark
