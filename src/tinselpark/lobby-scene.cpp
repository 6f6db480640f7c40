#include "tinselpark/lobby-scene.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace {

// The coin counter of the lobby on screen, if any, and the popups it opened; they go
// with the scene.
platform::Handle<platform::Text> coinText;
LobbyPopups popups;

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
  }
};

void load() {
  coinText = {};
  popups = {};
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

constinit const engine::Module kLobbySceneModule{
    "tinselpark/lobby-scene",
    {&engine::kDailyBonusModule, &engine::kTournamentResultModule, &engine::kKorvanelProfileModule},
    &load};

}  // namespace tinselpark
