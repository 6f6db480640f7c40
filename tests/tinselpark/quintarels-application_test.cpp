/*
 * Checks how one parsed configuration spreads from the ConfigManager into the card catalogue, the
 * engine's globals and the rule objects. The configuring tests take two steps in order:
 * processParams takes the values in, then processConfig hands the tables on and builds new bet,
 * level and collection managers. The results live in engine and catalogue state outside the
 * fixture, which holds just the application object. Tests that touch player data also put a User
 * in globalAppUser.
 */
#include "tinselpark/quintarels-application.h"

#include <fstream>
#include <set>

#include "../game-engine/fresh-start.h"
#include "build-paths.h"
#include "game-engine/bet-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/level-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/user.h"
#include "tinselpark/card-factory.h"

using platform::Value;
using tinselpark::CardFactory;

class QuintarelsApplication : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(tinselpark::kQuintarelsApplicationModule);
    engine::requireModule(engine::kConfigManagerModule);
  }
  void configure(Value config) {
    // processConfig takes no argument, so it can work only from what processParams has stored;
    // swapping the two would apply the previous configuration.
    engine::ConfigManager::processParams(config);
    app.processConfig();
  }
  tinselpark::QuintarelsApplication app;
};

TEST_F(QuintarelsApplication, ProcessConfigHandsTheTablesToTheCatalogue) {
  // The extra braces make each table an array of row objects. Without them the two pairs would
  // form one object, and payTable()[0] would have no row to find.
  configure(Value{{PAY_TABLE_CONFIG, {{{"probability", 50}, {"multiplier", 2}}}},
                  {SCRATCH_CARDS_CONFIG, {{{"id", 1}, {"name", "Lucky"}}, {{"id", 2}, {"name", "Gems"}}}},
                  {BONUS_GAMES_CONFIG, {{{"id", "pick"}}}},
                  {FTUE_PAY_TABLE_CONFIG, {{{"multiplier", 5}}}},
                  {COIN_PURCHASE_CONFIG, {{{"product_id", "coins_1"}}}},
                  {BET_PROGRESSION_CONFIG, {10, 20}}});
  EXPECT_EQ(CardFactory::payTable()[0]["multiplier"], 2);
  EXPECT_EQ(CardFactory::getCards().size(), 2u);
  EXPECT_EQ(CardFactory::getBonusGames(), engine::bonusGames);
  EXPECT_EQ(CardFactory::ftueTable()[0]["multiplier"], 5);
  EXPECT_EQ(tinselpark::coinPurchaseData[0]["product_id"], "coins_1");

  // A retry whose configuration lacks keys keeps the earlier values; a new card list
  // replaces the old one, in its order.
  configure(Value{{SCRATCH_CARDS_CONFIG, {{{"id", 3}, {"name", "Stars"}}, {{"id", 2}, {"name", "Gems II"}}}}});
  // Id 2 is in both lists. Appending would give four cards and merging by id three; replacing
  // gives the two checked here.
  ASSERT_EQ(CardFactory::getCards().size(), 2u);
  EXPECT_EQ(CardFactory::getCards()[0]["name"], "Stars");
  EXPECT_EQ(CardFactory::getCards()[1]["name"], "Gems II");
  EXPECT_EQ(engine::betProgression, Value::array({10, 20}));
  EXPECT_EQ(engine::betManager->payTable[0]["multiplier"], 2);  // a new bet manager, the held table
  EXPECT_EQ(CardFactory::payTable()[0]["multiplier"], 2);
}

TEST_F(QuintarelsApplication, FirstConfigWithoutTablesLeavesThemUnset) {
  configure(Value{{"other", 1}});
  // With no earlier values to fall back on, the tables are null rather than empty arrays, yet the
  // three rule objects must still be built.
  EXPECT_TRUE(CardFactory::payTable().is_null());
  EXPECT_TRUE(engine::betProgression.is_null());
  ASSERT_TRUE(engine::levelCurve && engine::betManager && engine::collectionManager);
  EXPECT_TRUE(CardFactory::getCards().empty());
}

namespace {
Value sampleConfig() {
  // The path starts at the source directory fixed at build time, so the working directory does not
  // matter. If the file can't be read, the parser throws and the test fails here.
  std::ifstream in(std::string(TP_SOURCE_DIR) + "/data/config.json");
  return Value::parse(in);
}
// The rule objects read the one player record.
struct WithPlayer {
  WithPlayer() { engine::globalAppUser = std::make_unique<engine::User>(); }
  // Runs at the end of the test's scope, also when an ASSERT returns early, so no player leaks
  // into the next test.
  ~WithPlayer() { engine::globalAppUser.reset(); }
};
}  // namespace

TEST_F(QuintarelsApplication, ProcessConfigBuildsTheRuleObjectsAfresh) {
  WithPlayer player;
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
  // Kept as an address to compare; it must not be dereferenced once processConfig has replaced the
  // manager.
  auto* before = engine::betManager.get();
  app.processConfig();  // a retried connect: new objects, the first bet step again
  EXPECT_NE(engine::betManager.get(), before);
  EXPECT_EQ(engine::betManager->getBetAmount(), config["bet_progression"][0]);
}

TEST(SampleConfig, StatisticIdsAreTheGamesStatisticKeys) {
  // The record counts the game's statistics under these keys; the configuration names them.
  std::set<std::string> game = {engine::StatsType::QUINTARELS_TOTAL_PLAYED, engine::StatsType::QUINTARELS_TOTAL_WINS,
                                engine::StatsType::QUINTARELS_AMOUNT_WON, engine::StatsType::QUINTARELS_BIGGEST_WIN};
  Value config = sampleConfig();
  // Order and repeats in the file do not matter to a set, but a missing id and an extra one both
  // fail.
  std::set<std::string> configured;
  for (const auto& stat : config[STATS_CONFIG]) configured.insert(platform::getString(stat, "id"));
  EXPECT_EQ(configured, game);
}

TEST_F(QuintarelsApplication, AConfigurationWithoutRulesLeavesNothingToDraw) {
  WithPlayer player;
  configure(Value::object());
  EXPECT_EQ(engine::betManager->makeQuintarelsBet(10), std::nullopt);
  EXPECT_TRUE(tinselpark::CardFactory::payTable().is_null());
  // Without a level curve even 100000 points leave the player at level 1.
  engine::levelCurve->addXp(100000);
  EXPECT_EQ(engine::globalAppUser->getLevelNumber(), 1);
  EXPECT_FALSE(engine::collectionManager->getCollectionDrop("lucky_fruit"));
}

TEST_F(QuintarelsApplication, CheckTapjoyAwardAnswersWhetherOneWasCreditedThisRun) {
  WithPlayer player;
  EXPECT_FALSE(app.checkTapjoyAward());
  engine::globalAppUser->getGameData()["tapjoy_award"] = 250;
  EXPECT_TRUE(app.checkTapjoyAward());
  // The second call still answers true but pays nothing more: the balance stays at 250, not 500.
  EXPECT_TRUE(app.checkTapjoyAward());
  EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), 250);
  engine::globalAppUser->getGameData()["tapjoy_award"] = -5;  // never credited
  app.checkTapjoyAward();
  EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), 250);
}


// The engine's views show the game's scenes by the paths the application gives.
TEST_F(QuintarelsApplication, NamesItsScenesToTheEngine) {
  app.initScenePaths();
  // Read through the base class, the type the engine knows, after initScenePaths has set the
  // paths.
  const engine::Application& base = app;
  EXPECT_EQ(base.lobbyScenePath(), "tinselpark/lobby-scene");
  EXPECT_EQ(base.cardScenePath(), "tinselpark/card-scene");
}
