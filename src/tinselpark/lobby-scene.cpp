#include "tinselpark/lobby-scene.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/ui/button.h"
#include "game-engine/device-helpers.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"
#include "tinselpark/card-factory.h"
#include "services/ads.h"
#include "services/registry.h"
#include "tinselpark/purchase-scene.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace {

const std::string LOBBY_COINS_BUTTON_IMAGE = "assets/quintarels/buttons/btn_yellow_medium_short.png";

// The coin counter of the lobby on screen, if any, and the popups it opened; they go
// with the scene.
platform::Handle<platform::Text> coinText;
LobbyPopups popups;
std::shared_ptr<ScratchCoinStore> store;

constexpr char CARD_BUTTON_IMAGE[] = "assets/quintarels/buttons/btn_green_medium.png";

std::string coinsLabel() {
  double coins = engine::globalAppUser ? engine::globalAppUser->getPremiumCurrency() : 0;
  return "Coins: " + platform::integerText(coins);
}

platform::Handle<platform::Text> label(const platform::Handle<platform::Group>& group, std::string text, double top,
                                       double size) {
  platform::display::TextOptions t;
  t.text = std::move(text);
  t.font = engine::APP_MAIN_FONT.value_or("");
  t.size = size;
  t.top = top;
  t.width = engine::viewWidth;
  t.align = platform::TextAlign::Center;
  t.group = group;
  return platform::display::newText(t);
}

class LobbyScene : public platform::Scene {
 public:
  // One button a card that the player's level unlocks, in configuration order, opening it.
  void addCardButtons(std::int64_t level) {
    std::vector<platform::Value> cards;
    for (const platform::Value& card : CardFactory::getCards())
      if (card.is_object() && platform::getInt(card, "requiredLevel", 1) <= level) cards.push_back(card);
    const double spacing = 250, left = engine::viewWidth / 2 - spacing * (std::min<double>(cards.size(), 3) - 1) / 2;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      platform::Value card = cards[i];
      engine::createButtonWithOptions(
          {.defaultImage = CARD_BUTTON_IMAGE, .x = left + spacing * static_cast<double>(i % 3),
           .y = 260 + 90.0 * static_cast<double>(i / 3), .group = group(),
           .action = [card](engine::Button&, const platform::TouchEvent&) {
             engine::currentCard = card;
             if (engine::sceneManager) engine::sceneManager->show(CARD_SCENE_PATH);
           },
           .text = platform::getString(card, "name"), .fontSize = 20.0});
    }
  }

  void onCreate(const platform::Value&) override {
    if (!engine::firstSessionComplete && engine::track) engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_1_ENTER_LOBBY);
    if (engine::application) engine::application->checkTapjoyAward();
    engine::transitionInProgress = false;
    // The turn-game list that a refresh would reload is not part of this game.
    if (engine::lobbyRefreshNeeded) platform::log("lobby: refresh needed");

    auto background = platform::display::newImage(BACKGROUND_IMAGE, {group(), {}});
    if (auto b = background.lock()) b->setPosition(engine::viewWidth / 2, engine::viewHeight / 2);
    std::int64_t level = engine::globalAppUser ? engine::globalAppUser->getLevelNumber() : 1;
    label(group(), "Level " + std::to_string(level), 30, 28);
    coinText = label(group(), coinsLabel(), 80, 28);
    auto profile = engine::createButtonWithOptions({.defaultImage = engine::GREEN_BUTTON_BACKGROUND_LONG,
                                                    .x = 160,
                                                    .y = engine::viewHeight - 50,
                                                    .group = group(),
                                                    .text = std::string("Profile"),
                                                    .textSize = 24.0});
    profile->setAction([](engine::Button&, const platform::TouchEvent&) { showPlayerProfile(); });
    addCardButtons(level);
    buildStore();

    engine::User* user = engine::globalAppUser.get();
    if (user && user->hasDailyBonus()) {
      popups.dailyBonus = std::make_shared<engine::DailyBonus>();
      popups.dailyBonus->init(group(), &claimDailyBonus);
    }
    if (user && user->hasTournamentResult()) {
      platform::Value result = user->getNextTournamentResult();
      popups.tournamentResult = std::make_shared<engine::TournamentResult>();
      popups.tournamentResult->init(result);
    }
  }
  void onEnd() override {
    coinText = {};
    popups = {};
    store.reset();
  }

 private:
  // The coin store waits below the screen; the coins button slides it in.
  void buildStore() {
    store = CurrencyStore ? CurrencyStore() : nullptr;
    if (!store) return;
    store->show(group(), &claimDailyBonus);
    if (auto* ads = services::get<services::AdNetwork>()) ads->cacheRewardedVideo(IAP_STORE_LOCATION);
    engine::createButtonWithOptions({.defaultImage = LOBBY_COINS_BUTTON_IMAGE,
                                     .x = engine::viewWidth / 2,
                                     .y = 150,
                                     .group = group(),
                                     .action = [](engine::Button&, const platform::TouchEvent&) { openStore(); },
                                     .text = "Coins",
                                     .font = engine::APP_SHADOW_FONT,
                                     .fontSize = 24});
  }
};

void load() {
  coinText = {};
  popups = {};
  store.reset();
  platform::SceneRegistry::add("tinselpark/lobby-scene", [] { return std::make_unique<LobbyScene>(); });
}

}  // namespace

void showPlayerProfile() {
  engine::CardPlayer me;
  me.initLocalPlayer();
  auto view = std::make_shared<engine::KorvanelProfileView>();
  view->init(me);
  view->display(nullptr, true);
  popups.profile = view;
}

void claimDailyBonus() {
  if (auto t = coinText.lock()) t->setText(coinsLabel());
}

const LobbyPopups& lobbyPopups() { return popups; }

void openStore() {
  if (auto* ads = services::get<services::AdNetwork>()) ads->cacheRewardedVideo(IAP_STORE_LOCATION);
  if (store) store->moveIn();
}

const std::shared_ptr<ScratchCoinStore>& lobbyStore() { return store; }

constinit const engine::Module kLobbySceneModule{
    "tinselpark/lobby-scene",
    {&engine::kDailyBonusModule, &engine::kTournamentResultModule, &engine::kButtonModule, &kPurchaseSceneModule,
     &engine::kKorvanelProfileModule},
    &load};

}  // namespace tinselpark
