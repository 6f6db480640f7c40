// The bonus game entered from a bonus card: the intro, the picks in the drawn order, the
// result and its single credit with its saves, "Collect"; a broken configuration is
// refused in the card scene.
#include <gtest/gtest.h>

#include "card-scene-fixture.h"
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
  EXPECT_FALSE(tinselpark::currentCardScene()->bonusGameLoading);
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
    EXPECT_FALSE(s.bonusGameLoading);
    EXPECT_EQ(coins(), before - 10);
    EXPECT_FALSE(s.scratchButton->disabled);
    engine::sceneManager->endCurrent();
  }
}
