// The configuration hook of the game's application: the rule objects it builds.
#include "tinselpark/quintarels-application.h"

#include <fstream>

#include "../game-engine/fresh-start.h"
#include "game-engine/bet-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/config-manager.h"
#include "game-engine/game-engine.h"
#include "game-engine/level-manager.h"
#include "game-engine/user.h"
#include "tinselpark/card-factory.h"

using platform::Value;

namespace {

Value sampleConfig() {
  std::ifstream in(std::string(TP_SOURCE_DIR) + "/data/config.json");
  return Value::parse(in);
}

class QuintarelsApplication : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(engine::kGameEngineModule);
    engine::requireModule(tinselpark::kQuintarelsApplicationModule);
    engine::globalAppUser = std::make_unique<engine::User>();
  }
  void TearDown() override {
    engine::globalAppUser.reset();
    FreshStart::TearDown();
  }
  tinselpark::QuintarelsApplication app;
};

TEST_F(QuintarelsApplication, ProcessConfigBuildsTheRuleObjectsAfresh) {
  Value config = sampleConfig();
  engine::ConfigManager::processParams(config);
  app.processConfig();
  ASSERT_TRUE(engine::betManager && engine::levelCurve && engine::collectionManager);
  EXPECT_EQ(engine::betManager->payTable, config["pay_table"]);
  EXPECT_EQ(tinselpark::CardFactory::payTable(), engine::betManager->payTable);  // the very same rows
  EXPECT_EQ(engine::betManager->bonusPayTable, config["bonus_pay_table"]);
  EXPECT_EQ(engine::betManager->getBetAmount(), config["bet_progression"][0]);
  EXPECT_EQ(engine::levelCurve->levelArray, config["level_curve"]);
  EXPECT_TRUE(engine::collectionManager->getCollection(config["collections"][0]["id"]));

  engine::globalAppUser->setLevelNumber(5);
  engine::betManager->getNextBetAmount();
  auto* before = engine::betManager.get();
  app.processConfig();  // a retried connect: new objects, the first bet step again
  EXPECT_NE(engine::betManager.get(), before);
  EXPECT_EQ(engine::betManager->getBetAmount(), config["bet_progression"][0]);
}

TEST_F(QuintarelsApplication, AConfigurationWithoutRulesLeavesNothingToDraw) {
  engine::ConfigManager::processParams(Value::object());
  app.processConfig();
  EXPECT_EQ(engine::betManager->makeQuintarelsBet(10), std::nullopt);
  EXPECT_TRUE(tinselpark::CardFactory::payTable().is_null());
  engine::levelCurve->addXp(100000);
  EXPECT_EQ(engine::globalAppUser->getLevelNumber(), 1);
  EXPECT_FALSE(engine::collectionManager->getCollectionDrop("lucky_fruit"));
}

}  // namespace

namespace {

TEST_F(QuintarelsApplication, CheckTapjoyAwardAnswersWhetherOneWasCreditedThisRun) {
  EXPECT_FALSE(app.checkTapjoyAward());
  engine::globalAppUser->getGameData()["tapjoy_award"] = 250;
  EXPECT_TRUE(app.checkTapjoyAward());
  EXPECT_TRUE(app.checkTapjoyAward());
  EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), 250);
  engine::globalAppUser->getGameData()["tapjoy_award"] = -5;  // never credited
  app.checkTapjoyAward();
  EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), 250);
}

}  // namespace
