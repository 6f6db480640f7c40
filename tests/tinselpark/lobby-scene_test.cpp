// The lobby on the headless display with the placeholder art: its card pages and locks,
// a card's choice, the free pick, the footer and the bonus chest.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "card-scene-fixture.h"
#include "display-texts.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/facebook-manager.h"
#include "services/social-network.h"
#include "platform/core/clock.h"
#include "tinselpark/card-factory.h"
#include "tinselpark/lobby-scene.h"
#include "tinselpark/quintarels-application.h"

using gametest::CardSceneTest;
using platform::TouchPhase;
using platform::Value;

namespace {

// Drives the lobby with simulated touches and loop time and checks what it builds, pays and opens.
// The LobbyScene fixture prepares a player of level 3 with 1000 coins and a catalogue of five
// cards; showLobby() then creates the scene, so whatever a test wants the creation to see must be
// set before that call. Results are read from lobbyView(), lobbyPopups(), the texts on the stage,
// the log and the current scene path. BonusChest builds on this fixture and sets the device clock,
// so that the chest's wait can be followed to the second.
Value card(int id, int level) {
  return {{"id", id},
          {"name", "Card " + std::to_string(id)},
          {"requiredLevel", level},
          {"lobbyImageName", "assets/quintarels/cards/lucky_fruit/lobby.png"}};
}

class LobbyScene : public CardSceneTest {
 protected:
  void SetUp() override {
    CardSceneTest::SetUp();
    engine::requireModule(tinselpark::kLobbySceneModule);
    // The module's load clears the scene manager and the player: a fresh pair.
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
    // Adds the difference to whatever the new player starts with, so the balance is exactly 1000
    // and the later sums (1100, 1200, 1300) hold.
    engine::globalAppUser->addPremiumCurrency(1000 - engine::globalAppUser->getPremiumCurrency());
    engine::globalAppUser->setLevelNumber(3);
    // Five cards, the fourth and fifth above the player's level 3.
    tinselpark::CardFactory::setCards(Value::array({card(1, 1), card(2, 2), card(3, 3), card(4, 4), card(5, 9)}));
    engine::freeScratchMode = false;
    tinselpark::CARD_SCENE_PATH = "tinselpark/card-scene";
    // The scenes the footer leads to, counted as they are made.
    tinselpark::SOCIAL_SCENE_PATH = "test/leaders";
    tinselpark::SETTINGS_SCENE_PATH = "test/settings";
    // p points at string literals, so the copies kept by the registered makers stay good after the
    // loop. They also hold this, so they must not run once the fixture is gone.
    for (const char* p : {"test/leaders", "test/settings", "tinselpark/gifts-scene"})
      platform::SceneRegistry::add(p, [this, p] {
        ++made[p];
        return std::make_unique<platform::Scene>();
      });
    // The application's defaults: a wait of 60 s and 100 coins.
    engine::AWARD_TIME_WAIT = 60;
    engine::DAILY_BONUS_MAX = 100;
  }
  void TearDown() override {
    // The flag is global and outlives the fixture; left on, it would put the next lobby into the
    // free pick.
    engine::freeScratchMode = false;
    CardSceneTest::TearDown();
  }
  const tinselpark::LobbyView& showLobby() {
    engine::sceneManager->show("tinselpark/lobby-scene");
    platform::loop().advance(20);
    return tinselpark::lobbyView();
  }
  // Where card number index (from 0) stands on the screen on the first page.
  static platform::PointF cardAt(std::size_t index) {
    const auto& v = tinselpark::lobbyView();
    // Cell 0 holds the chest, and each later cell two cards. Index 3 gives cell 1 + 3 / 2 = 2 and,
    // being odd, the lower place at (50, 186) from that cell's origin.
    auto origin = v.pages->cellOrigin(1 + index / 2);
    return {origin.x + (index % 2 ? 50 : 0), origin.y + (index % 2 ? 186 : 0)};
  }
  static std::string path() { return engine::sceneManager->currentPath(); }
  static bool shows(const std::string& text) {
    // A std::function, because the lambda has to call itself for nested groups. It matches whole
    // texts only: "Ada" is not found in "Ada Lovelace".
    std::function<bool(const platform::DisplayObject&)> find = [&](const platform::DisplayObject& o) {
      if (auto* t = dynamic_cast<const platform::Text*>(&o); t && t->text() == text) return true;
      if (auto* g = dynamic_cast<const platform::Group*>(&o))
        for (const auto& c : g->children())
          if (find(*c)) return true;
      return false;
    };
    return find(*platform::display::stage().lock());
  }
  // Where a log line holding the text first comes, or -1.
  int lineOf(const std::string& text) {
    // The position rather than a yes or no, so that two log lines can be compared for their order.
    const auto& lines = log.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  std::map<std::string, int> made;
};

TEST_F(LobbyScene, TheCreationStepsComeInOrder) {
  engine::firstSessionComplete = false;
  engine::lobbyRefreshNeeded = true;
  auto& user = *engine::globalAppUser;
  // 60 past the next_award_time of 10,000 below, so the daily bonus is due when the lobby is
  // created.
  user.server_time = 10'060;
  user.daily_bonus = Value{{"streak", 2}, {"amount", 100}, {"next_award_time", 10'000}};
  user.tournaments = Value::array({{{"result_id", 7}, {"name", "Weekly Coins"}, {"place", 3}},
                                   {{"result_id", 8}, {"name", "Weekly Coins"}, {"place", 1}}});
  showLobby();
  std::vector<int> steps = {lineOf(std::string("Track:logFtueStep\t") + engine::QUINTARELS_FTUE_STEP_1_ENTER_LOBBY),
                            lineOf("lobby: rewarded video not held"), lineOf("held after the request"),
                            lineOf("lobby: refresh needed"), lineOf("User:hasDailyBonus")};
  // A step that was never logged has position -1 and fails the first check, so it cannot pass as
  // merely being early.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(steps[i], 0);
    if (i) {
      EXPECT_GT(steps[i], steps[i - 1]);
    }
  }
  EXPECT_TRUE(engine::lobbyRefreshNeeded) << "read, never cleared";
  const auto& popups = tinselpark::lobbyPopups();
  ASSERT_TRUE(popups.dailyBonus);
  ASSERT_TRUE(popups.tournamentResult);
  ASSERT_TRUE(user.hasTournamentResult()) << "one result a creation";
  // Two results went in and one creation took one of them; the second showLobby() below takes the
  // other.
  EXPECT_EQ(user.getTournamentResults().size(), 1u);
  EXPECT_FALSE(engine::transitionInProgress);

  // The lobby-entry step goes once a run.
  showLobby();
  int entries = 0;
  // The comparison adds 1 for a matching line and 0 for any other.
  for (const auto& l : log.lines()) entries += l.find(engine::QUINTARELS_FTUE_STEP_1_ENTER_LOBBY) != std::string::npos;
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(user.hasTournamentResult()) << "the next creation offers the next result";
}

TEST_F(LobbyScene, LeadersAndSettingsChangeTheSceneOnceAndNothingOfTheLobbyFollows) {
  const auto* v = &showLobby();
  // Both taps come before the loop advances, while the lobby is still the current scene. Only the
  // guard can keep the second from making the scene twice.
  tap(v->leadersButton->x, v->leadersButton->y);
  tap(v->leadersButton->x, v->leadersButton->y);
  platform::loop().advance(50);
  EXPECT_EQ(path(), "test/leaders");
  EXPECT_EQ(made["test/leaders"], 1);

  v = &showLobby();
  EXPECT_FALSE(tinselpark::loadingNewScene) << "every creation clears the guard";
  tap(v->settingsButton->x, v->settingsButton->y);
  tap(v->settingsButton->x, v->settingsButton->y);
  platform::loop().advance(50);
  EXPECT_EQ(made["test/settings"], 1);

  // A card touched, then Leaders before the card scene comes: the lobby's end takes the
  // card's timer with it.
  v = &showLobby();
  tap(cardAt(0).x, cardAt(0).y);
  ASSERT_TRUE(shows("Printing your cards..."));
  tap(v->leadersButton->x, v->leadersButton->y);
  // A touched card opens its scene within 150 ms, so 500 ms would be ample for a timer that had
  // outlived the lobby to replace the leaders scene.
  platform::loop().advance(500);
  EXPECT_EQ(path(), "test/leaders");
  EXPECT_EQ(made["test/leaders"], 2);
}

TEST_F(LobbyScene, GiftsAsksForALogInUntilThePlayerIsLoggedIn) {
  // The pointer to the fake is kept so that the log-in state can be switched between the two
  // creations.
  auto* social = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
  const auto& v = showLobby();
  tap(v.giftsButton->x, v.giftsButton->y);
  EXPECT_EQ(path(), "tinselpark/lobby-scene");
  ASSERT_TRUE(tinselpark::lobbyPopups().message);
  EXPECT_TRUE(shows("Login to facebook to get free gifts"));
  EXPECT_TRUE(shows("Login"));
  EXPECT_EQ(logged(engine::FACEBOOK_LOGIN_GIFT_PROMPT), 1);
  EXPECT_FALSE(tinselpark::loadingNewScene) << "Gifts carries no guard";

  social->valid = true;
  const auto& in = showLobby();
  tap(in.giftsButton->x, in.giftsButton->y);
  platform::loop().advance(50);
  EXPECT_EQ(path(), "tinselpark/gifts-scene");
  EXPECT_EQ(made["tinselpark/gifts-scene"], 1);
}

TEST_F(LobbyScene, CardsUpToThePlayersLevelAreOpenAndTheOthersLockedWithTheirLevel) {
  const auto& v = showLobby();
  ASSERT_EQ(v.cards.size(), 5u);
  EXPECT_EQ(v.pages->cellCount(), 4u) << "the chest, then two cards a cell, the last one alone";
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Indexes 0 to 2 need levels 1 to 3, which the player has; indexes 3 and 4 need levels 4 and
    // 9. A required level equal to the player's counts as open.
    const bool locked = i >= 3;
    EXPECT_EQ(v.cards[i]->disabled, locked);
    EXPECT_EQ(v.lockBadges[i] != nullptr, locked);
  }
  EXPECT_TRUE(shows("level 4"));
  EXPECT_TRUE(shows("level 9"));
  EXPECT_FALSE(shows("level 3"));
  // The fifth card alone in its cell, at the cell's origin.
  auto last = v.cards[4];
  EXPECT_EQ(last->x, 0);
  EXPECT_EQ(last->y, 0);
}

TEST_F(LobbyScene, ACatalogueWithoutCardsShowsTheChestAlone) {
  // The second list is not empty, but neither a string nor an object without fields makes a card,
  // so the result must be the same as for the empty list.
  for (const Value& cards : {Value::array(), Value::array({"not a card", Value::object()})}) {
    SCOPED_TRACE(cards.dump());
    tinselpark::CardFactory::setCards(cards);
    const auto& v = showLobby();
    EXPECT_EQ(path(), "tinselpark/lobby-scene");
    ASSERT_TRUE(v.bonusButton);
    EXPECT_EQ(v.pages->pageCount(), 1);
  }
}

TEST_F(LobbyScene, ACardTouchPrintsOnceAndOpensTheCardScene) {
  const auto& v = showLobby();
  // Index 1 is the lower card of the first pair, the one named "Card 2" that currentCard must hold
  // at the end.
  auto at = cardAt(1);
  tap(at.x, at.y);
  EXPECT_TRUE(shows("Printing your cards..."));
  tap(at.x, at.y);  // a second touch while the cover is up
  EXPECT_EQ(path(), "tinselpark/lobby-scene");
  platform::loop().advance(150);
  EXPECT_EQ(path(), "tinselpark/card-scene");
  EXPECT_EQ(platform::getString(engine::currentCard, "name"), "Card 2");
  int loads = 0;
  for (const auto& l : log.lines()) loads += l.find(engine::QUINTARELS_LOAD_CARD) != std::string::npos;
  EXPECT_EQ(loads, 1);
  (void)v;
}

TEST_F(LobbyScene, ADragAcrossThePagesOpensNoCard) {
  const auto& v = showLobby();
  auto at = cardAt(0);
  touch(TouchPhase::Began, at.x, at.y);
  // The touch starts on an open card and ends 300 units to its left, so it must count as a page
  // drag and not as a tap on the card.
  drag(at.x, at.y, at.x - 300, at.y);
  touch(TouchPhase::Ended, at.x - 300, at.y);
  // Well past the 150 ms in which a touched card opens, so a delayed opening would show here as
  // well.
  platform::loop().advance(500);
  EXPECT_EQ(path(), "tinselpark/lobby-scene");
  EXPECT_EQ(v.pages->currentPage(), 1);
  EXPECT_FALSE(shows("Printing your cards..."));
}

TEST_F(LobbyScene, OnlyTheLockBadgeOfALockedCardAnswersAndNotDuringAFreePick) {
  const auto& v = showLobby();
  auto at = cardAt(3);
  tap(at.x, at.y - 120);  // the card, above its badge
  EXPECT_FALSE(tinselpark::lobbyPopups().message);
  tap(at.x, at.y + 20);  // the badge
  ASSERT_TRUE(tinselpark::lobbyPopups().message);
  EXPECT_TRUE(shows("Play more to level up and unlock this card"));
  EXPECT_TRUE(shows("Okay"));
  EXPECT_EQ(path(), "tinselpark/lobby-scene");

  // Set before the lobby is created again, because the title and the overlay of the free pick are
  // part of what the creation builds.
  engine::freeScratchMode = true;
  const auto& pick = showLobby();
  EXPECT_TRUE(shows("Pick free quintarels game"));
  ASSERT_TRUE(pick.freePickOverlay.alive());
  tap(cardAt(3).x, cardAt(3).y + 20);
  EXPECT_FALSE(tinselpark::lobbyPopups().message) << "the badge does nothing";
  // The footer and the chest lie under the overlay; the open cards above it.
  tap(pick.leadersButton->x, pick.leadersButton->y);
  // A Leaders tap that got through would have set this guard at once, so no loop time is needed to
  // see that the overlay stopped it.
  EXPECT_FALSE(tinselpark::loadingNewScene);
  // The button's position is relative to its cell, so the cell's origin is added to get the point
  // on the screen.
  tap(pick.bonusButton->x + pick.pages->cellOrigin(0).x, pick.bonusButton->y + pick.pages->cellOrigin(0).y);
  EXPECT_EQ(coins(), 1000) << "the open chest lies under the overlay";
  EXPECT_TRUE(pick.chestOpen);
  // Index 2 needs level 3, the highest card this player has open.
  tap(cardAt(2).x, cardAt(2).y);
  platform::loop().advance(150);
  EXPECT_EQ(path(), "tinselpark/card-scene");
  (void)v;
}

TEST_F(LobbyScene, TheFooterShowsTheCoinsAndTheFirstNameOrGuest) {
  const auto& v = showLobby();
  EXPECT_EQ(v.coinText.lock()->text(), "1000");
  EXPECT_EQ(v.playerName.lock()->text(), "Guest");
  engine::globalAppUser->setDisplayName("Ada Lovelace");
  // The footer text is checked on a new creation, after the name has changed. "Ada Lovelace" is
  // cut at the first name.
  const auto& named = showLobby();
  EXPECT_EQ(named.playerName.lock()->text(), "Ada");
}

// The chest, with the wait of 60 s and 100 coins of the defaults.
class BonusChest : public LobbyScene {
 protected:
  void SetUp() override {
    LobbyScene::SetUp();
    // Half a second into a second: no step of a test crosses into the next one unseen.
    platform::setDeviceTimeSeconds(1'800'000'000.5);
  }
  // Whole seconds: the clock set in SetUp at 1,800,000,000.5 reads as 1,800,000,000.
  static double now() { return std::floor(platform::deviceTimeSeconds()); }
  static std::string countdown() {
    const auto& v = tinselpark::lobbyView();
    // An open chest has no countdown, which gives the empty string; the display is tested first,
    // as it may be null.
    return v.bonusDisplay && v.bonusDisplay->timerText.lock() ? v.bonusDisplay->timerText.lock()->text() : "";
  }
};

TEST_F(BonusChest, ANewPlayersChestIsOpenAndPaysOnceSavedAndClosesForTheFullWait) {
  const auto& v = showLobby();
  EXPECT_TRUE(v.chestOpen);
  EXPECT_EQ(engine::globalAppUser->getLastAwardTime(), 0);
  auto chest = v.bonusButton;
  // The action is called directly, so the second call reaches the handler even though the chest
  // has closed. The balance of 1100 shows that the handler itself refuses to pay twice.
  chest->touchupAction(*chest, platform::TouchEvent{});
  chest->touchupAction(*chest, platform::TouchEvent{});  // the same touch again
  EXPECT_EQ(coins(), 1100);
  EXPECT_FALSE(v.chestOpen);
  EXPECT_NEAR(engine::globalAppUser->getLastAwardTime(), now(), 1);
  EXPECT_NE(fileText("user.dat").find("last_award_time"), std::string::npos);
  EXPECT_EQ(countdown(), "00:01:00");
  // The count spins up to the new balance; the coins fly and the "+100" rises.
  platform::loop().advance(1600);
  EXPECT_TRUE(shows("+100"));
  platform::loop().advance(6000);
  EXPECT_EQ(v.coinText.lock()->text(), "1100");
  EXPECT_EQ(logged(engine::HOURLY_BONUS_COLLECT), 1);
}

TEST_F(BonusChest, OpenOnlyOnceMoreThanTheWaitHasPassed) {
  struct Case {
    double left;
    bool open;
    const char* shows;
  };
  // left is the part of the 60 s still to wait. With -1, 61 s have passed and the chest is open;
  // with 0, exactly 60 have passed and it is still closed at 00:00:00; with 1, 59 have passed and
  // it reads 00:00:01.
  for (Case c : {Case{-1, true, ""}, Case{0, false, "00:00:00"}, Case{1, false, "00:00:01"}}) {
    SCOPED_TRACE(c.left);
    engine::globalAppUser->setLastAwardTime(now() - 60 + c.left);
    const auto& v = showLobby();
    EXPECT_EQ(v.chestOpen, c.open);
    EXPECT_EQ(countdown(), c.shows);
    if (c.open) continue;
    // The countdown calls back a second after it reads 00:00:00.
    platform::loop().advance(1000 * c.left + 900);
    EXPECT_FALSE(v.chestOpen);
    EXPECT_EQ(countdown(), "00:00:00");
    // For a left of 1 the checks fall at 1900 ms, still closed, and 2100 ms, open; for 0 they fall
    // at 900 and 1100 ms.
    platform::loop().advance(200);
    EXPECT_TRUE(v.chestOpen);
    EXPECT_FALSE(v.bonusDisplay);
    EXPECT_FALSE(v.bonusLocked.alive());
  }
}

TEST_F(BonusChest, TheCoinsFlyHalfASecondApartAndGoWithTheLobby) {
  const auto& v = showLobby();
  v.bonusButton->touchupAction(*v.bonusButton, platform::TouchEvent{});
  // Counts only direct children of the scene's group, so a coin icon nested in a deeper group such
  // as the footer's would not be included.
  auto flying = [] {
    int n = 0;
    for (const auto& c : engine::sceneManager->current()->group().lock()->children())
      if (auto* i = dynamic_cast<const platform::Image*>(c.get()); i && i->path().find("scratch-coin-icon") != std::string::npos) ++n;
    return n;
  };
  // Each time is a further step, not a total: the checks fall at 400, 600, 1100 and 1600 ms, and
  // each of the last three finds one more coin.
  const std::pair<double, int> times[] = {{400, 0}, {200, 1}, {500, 2}, {500, 3}};
  for (auto [ms, n] : times) {
    platform::loop().advance(ms);
    EXPECT_EQ(flying(), n) << "after " << ms;
  }
  EXPECT_TRUE(shows("+100"));
  platform::loop().advance(3000);  // 4.6 s: all three have arrived
  EXPECT_EQ(flying(), 0);

  // Collected and the lobby left at once: the credit and its save stay, the coins go.
  engine::globalAppUser->setLastAwardTime(0);
  const auto& open = showLobby();
  open.bonusButton->touchupAction(*open.bonusButton, platform::TouchEvent{});
  engine::sceneManager->show("test/leaders");
  platform::loop().advance(5000);
  EXPECT_EQ(coins(), 1200);
  EXPECT_NE(fileText("user.dat").find("1200"), std::string::npos);
  EXPECT_FALSE(shows("+100"));
  EXPECT_EQ(path(), "test/leaders");
}

TEST_F(BonusChest, KeptOpenForSeveralWaitsItOpensAndClosesInTheSamePlaces) {
  engine::ConfigManager::setValue(BONUS_TIME_CONFIG, 2);
  const auto& v = showLobby();
  // Copied, because v shows the live lobby and the button moves while the rounds run. The lobby is
  // never created again here, so the chest must open and close within one scene.
  const double openY = v.bonusButton->y;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(v.chestOpen);
    EXPECT_EQ(v.bonusButton->y, openY);
    EXPECT_EQ(displaytest::texts(v.chestCell), std::vector<std::string>{}) << "no countdown text over the open chest";
    ASSERT_TRUE(v.myEffect && v.myEffect->system);
    EXPECT_TRUE(v.myEffect->system->running()) << "the shine runs each time the chest is open";
    v.bonusButton->touchupAction(*v.bonusButton, platform::TouchEvent{});
    EXPECT_FALSE(v.chestOpen);
    // The closed chest stands 50 units lower. A shift that was not undone on opening would add up
    // and fail the openY check of the next round.
    EXPECT_EQ(v.bonusButton->y, openY + 50);
    EXPECT_FALSE(v.myEffect->system) << "stopped";
    platform::loop().advance(3000);  // a countdown from 2 calls back after 3 s
  }
  EXPECT_EQ(coins(), 1300);
}

TEST_F(BonusChest, AnAmountThatIsNoNumberPaysTheDefault) {
  // Text in place of a number: the payment falls back to the 100 of DAILY_BONUS_MAX, giving 1100.
  engine::ConfigManager::setValue(BONUS_AMOUNT_CONFIG, "lots");
  const auto& v = showLobby();
  v.bonusButton->touchupAction(*v.bonusButton, platform::TouchEvent{});
  EXPECT_EQ(coins(), 1100);
}

// A last collection in the future, however far (1e308, as a save to the server can set),
// or a wait too long for a whole count: the chest stays closed and counts down.
TEST_F(BonusChest, AFarLastCollectionOrWaitKeepsTheChestClosed) {
  for (bool storedTime : {true, false}) {
    SCOPED_TRACE(storedTime ? "last_award_time" : "bonus_time");
    // One extreme value a pass. The second pass first puts the collection time back to now, as the
    // first left it at 1e308; the comma keeps both calls under the else.
    if (storedTime) engine::globalAppUser->setLastAwardTime(1e308);
    else engine::globalAppUser->setLastAwardTime(now()), engine::ConfigManager::setValue(BONUS_TIME_CONFIG, 1e308);
    const auto& v = showLobby();
    EXPECT_FALSE(v.chestOpen);
    ASSERT_TRUE(v.bonusDisplay);
    // 1e308 is beyond the range of any built-in integer type, so a positive count shows that the
    // wait was limited before it became a whole number.
    EXPECT_GT(v.bonusDisplay->timerValue, 0);
    platform::loop().advance(3000);
    EXPECT_FALSE(v.chestOpen);
  }
}

TEST_F(BonusChest, TheCountdownsHoursAreWithinTheDay) {
  // 93,605 seconds, or 26 hours and 5 seconds. The hours wrap at 24, so the text begins with 02.
  engine::ConfigManager::setValue(BONUS_TIME_CONFIG, 26 * 3600 + 5);
  engine::globalAppUser->setLastAwardTime(now());
  showLobby();
  EXPECT_EQ(countdown(), "02:00:05");
}

}  // namespace
