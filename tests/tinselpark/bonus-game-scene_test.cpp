// The bonus game entered from a bonus card: the intro, the picks in the drawn order, the
// result and its single credit with its saves, "Collect"; a broken configuration is
// refused in the card scene.
#include <gtest/gtest.h>

#include "app-config.h"
#include "card-scene-fixture.h"
#include "tinselpark/card-popups.h"
#include "game-engine/level-manager.h"
#include "game-engine/player-saves.h"
#include "tinselpark/bonus-game-scene.h"
#include "tinselpark/quintarels-application.h"

using gametest::CardSceneTest;
using platform::TouchPhase;
using platform::Value;
using tinselpark::BonusGameScene;
using tinselpark::CardScene;

namespace {


// Three spots left to right; prizes 5, 10 and 0.
Value bonusRecord(int id = 3) {
  return {{"id", id},
          {"boardImage", "assets/quintarels/bonus/board.png"},
          {"startImage", "assets/quintarels/bonus/spot.png"},
          {"locations", {{{"x", -200}, {"y", 0}}, {{"x", 0}, {"y", 0}}, {{"x", 200}, {"y", 0}}}},
          {"prizes", {{{"image", "assets/quintarels/bonus/prize_gold.png"}, {"prize", 5}},
                      {{"image", "assets/quintarels/bonus/prize_silver.png"}, {"prize", 10}},
                      {{"image", "assets/quintarels/bonus/prize_none.png"}, {"prize", 0}}}},
          {"numChances", 2},
          {"message", "Pick two"}};
}

class BonusGame : public CardSceneTest {
 protected:
  void SetUp() override {
    CardSceneTest::SetUp();
    // Its saved sections are reset with it.
    engine::requireModule(engine::kPlayerSavesModule);
    tinselpark::CARD_SCENE_PATH = "tinselpark/card-scene";
    engine::levelCurve = std::make_unique<engine::LevelManager>();
    engine::levelCurve->init(Value::array({{{"cumlativeXP", 0}}, {{"cumlativeXP", 0}}, {{"cumlativeXP", 0}},
                                           {{"cumlativeXP", 1000}}}));
    Value row = gametest::cardRow(0);
    row["bonusGame"] = true;
    setPayTable(Value::array({row}));
    engine::currentCard["bonusGameId"] = 3;
    tinselpark::CardFactory::setBonusGames(Value::array({bonusRecord(3)}));
    engine::betManager->setBonusPayTable(Value::array({{{"probability", 100}, {"multiplier", 15}, {"symbols", {1, 2}}}}));
  }
  void TearDown() override {
    engine::levelCurve.reset();
    CardSceneTest::TearDown();
  }
  BonusGameScene* enter() {
    show();
    settleByHand();
    platform::loop().advance(50);
    return tinselpark::currentBonusGameScene();
  }
  static void tapSpot(int i) { tap(480 - 200 + 200 * i, 270); }
  // The owed game as "user.dat" holds it; null when none.
  Value owedOnDisk() {
    return platform::member(platform::member(platform::parseJson(fileText("user.dat")), "saved_state"),
                            tinselpark::OWED_BONUS_GAME_SECTION);
  }
  double coinsOnDisk() {
    return platform::getNumber(platform::member(platform::parseJson(fileText("user.dat")), "game_data"),
                               "premium_currency", -1);
  }
  // "Let's Go!", every spot, and the result 0.7 s after the last float.
  static void play(BonusGameScene& b) {
    tap(b.introButton->x, b.introButton->y);
    for (int i = 0; i < 3; ++i) tapSpot(i);
    platform::loop().advance(2800);
  }
  // A kept game of this player, as a settlement would have written it.
  void keep(const Value& draw, const Value& cardId = 1, const Value& gameId = 3) {
    engine::PlayerSaves::setSavedSection(tinselpark::OWED_BONUS_GAME_SECTION,
                                         {{"user_id", Value()}, {"card_id", cardId}, {"bonus_game_id", gameId},
                                          {"last_best_amount", 20}, {"draw", draw}});
    engine::PlayerSaves::saveUserToDisk(engine::globalAppUser.get());
  }
};

}  // namespace

TEST_F(BonusGame, PicksUncoverTheDrawnPrizesAndTheResultCreditsOnceAndSaves) {
  BonusGameScene* b = enter();
  ASSERT_TRUE(b);
  EXPECT_EQ(coins(), 990) << "a bonus card pays nothing in the card scene";
  EXPECT_EQ(engine::globalAppUser->getXp(), 10);
  // The intro swallows the picks until "Let's Go!".
  tapSpot(0);
  EXPECT_EQ(b->choicesLeft, 2);
  tap(b->introButton->x, b->introButton->y);
  ASSERT_FALSE(b->introGroup.alive());
  // Same prizes whatever the spots: the shuffled row decides the order.
  const double first = b->resultItems[0] == 1 ? 5 : 10;
  tapSpot(2);
  EXPECT_EQ(b->prizeTotal, first);
  tapSpot(2);  // picked already: nothing
  EXPECT_EQ(b->choicesLeft, 1);
  tapSpot(0);
  EXPECT_EQ(b->prizeTotal, 15);
  EXPECT_EQ(b->choicesLeft, 0);
  tapSpot(1);  // no pick left
  EXPECT_EQ(b->prizeTotal, 15);
  EXPECT_EQ(b->scoreText.lock()->text(), "Score: 15");
  platform::loop().advance(2600);
  EXPECT_FALSE(b->resultGroup.alive()) << "0.7 s after the last float";
  platform::loop().advance(200);
  ASSERT_TRUE(b->resultGroup.alive());
  EXPECT_EQ(b->resultMessage.lock()->text(), "You won $150");
  EXPECT_EQ(b->resultProduct.lock()->text(), "15 x $10 = $150");
  EXPECT_EQ(coins(), 990 + 150 + 30);
  auto saved = engine::PlayerSaves::loadRecord();
  ASSERT_TRUE(saved);
  EXPECT_EQ(platform::getNumber(platform::member(*saved, "game_data"), "premium_currency"), 990 + 150 + 30);
  platform::loop().advance(5000);
  EXPECT_EQ(coins(), 990 + 150 + 30);
  tap(b->collectButton->x, b->collectButton->y);
  platform::loop().advance(50);
  ASSERT_TRUE(tinselpark::currentCardScene());
  EXPECT_FALSE(tinselpark::currentCardScene()->play.bonusGameLoading);
  EXPECT_EQ(coins(), 990 + 150 + 30);
}

TEST_F(BonusGame, ABrokenConfigurationIsRefusedInTheCardSceneAndPlayGoesOn) {
  Value shortRow = Value::array({{{"probability", 100}, {"symbols", {1}}}});
  Value missingPrize = Value::array({{{"probability", 100}, {"symbols", {1, 7}}}});
  Value fewSpots = bonusRecord(3);
  fewSpots["locations"] = Value::array({{{"x", 0}, {"y", 0}}});
  struct Case {
    const char* name;
    Value games, table;
  };
  Value goodTable = engine::betManager->bonusPayTable;
  for (const Case& c : {Case{"no record", Value::array({bonusRecord(4)}), goodTable},
                        Case{"short row", Value::array({bonusRecord(3)}), shortRow},
                        Case{"missing prize", Value::array({bonusRecord(3)}), missingPrize},
                        Case{"few spots", Value::array({fewSpots}), goodTable}}) {
    SCOPED_TRACE(c.name);
    tinselpark::CardFactory::setBonusGames(c.games);
    engine::betManager->setBonusPayTable(c.table);
    double before = coins();
    CardScene& s = show();
    settleByHand();
    platform::loop().advance(50);
    EXPECT_EQ(tinselpark::currentBonusGameScene(), nullptr);
    ASSERT_EQ(tinselpark::currentCardScene(), &s);
    EXPECT_FALSE(s.play.bonusGameLoading);
    EXPECT_EQ(coins(), before - 10);
    EXPECT_FALSE(s.widgets.scratchButton->disabled);
    engine::sceneManager->endCurrent();
  }
}

TEST_F(BonusGame, TheSettlementsWriteKeepsTheGameOwedUntilTheWriteThatCreditsIt) {
  tinselpark::CardFactory::setCards(Value::array({engine::currentCard}));
  BonusGameScene* b = enter();
  ASSERT_TRUE(b);
  Value owed = owedOnDisk();
  ASSERT_TRUE(owed.is_object()) << fileText("user.dat");
  EXPECT_EQ(owed["card_id"], 1);
  EXPECT_EQ(owed["bonus_game_id"], 3);
  EXPECT_EQ(owed["last_best_amount"], 10);
  EXPECT_EQ(owed["draw"]["chances"], 2);
  // The scene plays the draw that was kept, each position with its prize's score.
  EXPECT_EQ(owed["draw"]["symbols"], Value(b->resultItems));
  const double first = b->resultItems[0] == 1 ? 5 : 10;
  EXPECT_EQ(owed["draw"]["scores"], Value::array({first, 15 - first}));
  EXPECT_EQ(coinsOnDisk(), 990);
  play(*b);
  EXPECT_EQ(coins(), 990 + 150 + 30);
  EXPECT_TRUE(owedOnDisk().is_null()) << "the write that credits the result clears it";
  EXPECT_EQ(coinsOnDisk(), 990 + 150 + 30);
  EXPECT_FALSE(tinselpark::resumeOwedBonusGame());
}

// Quitting in the bonus scene, then the next start: the kept draw, not a new one, is played
// and paid once, and "Collect" leads to that card's scene.
TEST_F(BonusGame, AKeptGameIsPlayedOnceAsItWasDrawn) {
  Value card = engine::currentCard;
  card["name"] = "Kept card";
  tinselpark::CardFactory::setCards(Value::array({card}));
  engine::currentCard = Value();
  // A draw that the pay table (positions 1 and 2 only) could not make.
  keep({{"row", 1}, {"symbols", {3, 1}}, {"scores", {0, 5}}, {"chances", 2}});
  ASSERT_TRUE(tinselpark::resumeOwedBonusGame());
  EXPECT_FALSE(tinselpark::resumeOwedBonusGame()) << "once a run";
  engine::sceneManager->show(tinselpark::BONUS_GAME_SCENE_PATH);
  platform::loop().advance(20);
  BonusGameScene* b = tinselpark::currentBonusGameScene();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->resultItems, (std::vector<std::int64_t>{3, 1}));
  play(*b);
  EXPECT_EQ(b->resultProduct.lock()->text(), "5 x $20 = $100");
  EXPECT_EQ(coins(), 1000 + 100 + 30);
  EXPECT_EQ(coinsOnDisk(), 1000 + 100 + 30);
  EXPECT_TRUE(owedOnDisk().is_null());
  tap(b->collectButton->x, b->collectButton->y);
  platform::loop().advance(50);
  ASSERT_TRUE(tinselpark::currentCardScene());
  EXPECT_EQ(platform::getString(engine::currentCard, "name"), "Kept card");
}

// A kept game or card that the configuration no longer holds is paid from its kept
// scores at the start (score x bet + 10 x level), saved and logged; the lobby follows.
TEST_F(BonusGame, AKeptGameTheConfigurationNoLongerHoldsIsPaidFromItsScores) {
  const Value draw = {{"row", 1}, {"symbols", {2, 1, 3}}, {"scores", {10, 5, 0}}, {"chances", 2}};
  struct Case {
    const char* name;
    Value cards, games, owedDraw;
    double paid;
  };
  Value brokenDraw = draw;
  brokenDraw["symbols"] = {7, 1, 3};
  for (const Case& c : {Case{"no game", Value::array({engine::currentCard}), Value::array({bonusRecord(4)}), draw, 15 * 20 + 30},
                        Case{"no card", Value::array(), Value::array({bonusRecord(3)}), draw, 15 * 20 + 30},
                        Case{"a pick the game lacks", Value::array({engine::currentCard}), Value::array({bonusRecord(3)}),
                             brokenDraw, 15 * 20 + 30},
                        Case{"scores that do not read", Value::array({engine::currentCard}), Value::array({bonusRecord(4)}),
                             Value{{"symbols", {1}}, {"scores", {"x"}}, {"chances", 1}}, 0}}) {
    SCOPED_TRACE(c.name);
    engine::resetModule(tinselpark::kBonusGameSceneModule);  // the next start
    engine::requireModule(tinselpark::kBonusGameSceneModule);
    tinselpark::CardFactory::setCards(c.cards);
    tinselpark::CardFactory::setBonusGames(c.games);
    const double before = coins();
    keep(c.owedDraw);
    EXPECT_FALSE(tinselpark::resumeOwedBonusGame());
    EXPECT_EQ(coins(), before + c.paid);
    EXPECT_EQ(coinsOnDisk(), before + c.paid);
    EXPECT_TRUE(owedOnDisk().is_null());
    EXPECT_FALSE(tinselpark::resumeOwedBonusGame());
    EXPECT_EQ(coins(), before + c.paid) << "paid once";
  }
  EXPECT_NE(log.text().find("paid from its kept scores:\t330"), std::string::npos);
}

// Another player's kept game waits for its player.
TEST_F(BonusGame, AKeptGameOfAnotherPlayerIsNeitherPlayedNorPaid) {
  tinselpark::CardFactory::setCards(Value::array({engine::currentCard}));
  engine::PlayerSaves::setSavedSection(tinselpark::OWED_BONUS_GAME_SECTION,
                                       {{"user_id", 99}, {"card_id", 1}, {"bonus_game_id", 3}, {"last_best_amount", 20},
                                        {"draw", {{"symbols", {1, 2}}, {"scores", {5, 10}}, {"chances", 2}}}});
  EXPECT_FALSE(tinselpark::resumeOwedBonusGame());
  EXPECT_EQ(coins(), 1000);
  EXPECT_TRUE(engine::PlayerSaves::savedSection(tinselpark::OWED_BONUS_GAME_SECTION).is_object());
}

// With the debug switch the bet button opens the level-up popup for the player's level
// (which credits 10 x level), enters the bonus game at the bet before the step, keeping
// no owed game, and then steps the bet.
TEST_F(BonusGame, TheDebugBetButtonShowsTheLevelUpEntersTheGameUnowedAndStepsTheBet) {
  struct DebugOn {
    DebugOn() { APP_DEBUG_ENABLED = true; }
    ~DebugOn() { APP_DEBUG_ENABLED = false; }
  };
  CardScene& s = show();
  s.changeBetButtonTouchUp();  // off by default: the step alone
  platform::loop().advance(50);
  ASSERT_EQ(tinselpark::currentCardScene(), &s);
  EXPECT_TRUE(s.widgets.cardPopups.empty());
  EXPECT_EQ(s.widgets.betText.lock()->text(), "20");
  EXPECT_EQ(coins(), 1000);
  DebugOn debug;
  s.changeBetButtonTouchUp();
  ASSERT_EQ(s.widgets.cardPopups.size(), 1u);
  auto levelUp = std::dynamic_pointer_cast<tinselpark::LevelUpPopup>(s.widgets.cardPopups[0]);
  ASSERT_TRUE(levelUp);
  EXPECT_EQ(levelUp->headerText.lock()->text(), "Level Up!!");
  EXPECT_EQ(levelUp->levelText.lock()->text(), "3");
  EXPECT_EQ(coins(), 1000 + 30);
  EXPECT_EQ(s.widgets.betText.lock()->text(), "50");
  EXPECT_TRUE(s.play.bonusGameLoading);
  EXPECT_EQ(tinselpark::lastBestAmount, 20);
  s.changeBetButtonTouchUp();  // pressed again on the way out: no second entry
  platform::loop().advance(50);
  BonusGameScene* b = tinselpark::currentBonusGameScene();
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->owed);
  EXPECT_TRUE(owedOnDisk().is_null());
  EXPECT_EQ(b->resultItems.size(), 2u) << "drawn by the scene";
  play(*b);
  EXPECT_EQ(b->resultProduct.lock()->text(), "15 x $20 = $300");
  EXPECT_TRUE(owedOnDisk().is_null());
  EXPECT_FALSE(tinselpark::resumeOwedBonusGame());
}

// A configured prize too large for a whole count shows as it is, without an out-of-range cast.
TEST_F(BonusGame, AHugeConfiguredPrizeShowsWithoutAnOutOfRangeCast) {
  Value record = bonusRecord(3);
  record["prizes"][0]["prize"] = 1e308;
  tinselpark::CardFactory::setBonusGames(Value::array({record}));
  BonusGameScene* b = enter();
  ASSERT_TRUE(b);
  play(*b);
  EXPECT_EQ(b->scoreText.lock()->text(), "Score: 1e+308");
  EXPECT_EQ(b->resultProduct.lock()->text(), "1e+308 x $10 = $inf");
}
