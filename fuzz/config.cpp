// The remote configuration, as downloaded (first byte even) or as "config.dat" left it
// (odd): merged, turned into the rule objects by processConfig, then read as play reads
// it (bets, cards, levels, collections).
#include <cstddef>
#include <cstdint>

#include "game-engine/application-globals.h"
#include "game-engine/bet-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/config-manager.h"
#include "game-engine/level-manager.h"
#include "game-engine/user.h"
#include "platform/core/value.h"
#include "support.h"
#include "tinselpark/card-factory.h"
#include "tinselpark/quintarels-application.h"
#include "tinselpark/scratch-card-user.h"

using platform::Value;

// Drives one configuration from raw bytes to the calls play makes on it. The first byte picks the
// way in and the rest is the document; text that does not parse, or a local load that reports
// failure, ends the run early. processConfig has to come before the reads, which dereference
// betManager, levelCurve and collectionManager without a check. The results are thrown away, so a
// run shows crashes and not wrong values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzzsupport::freshStart();
  engine::requireModule(tinselpark::kQuintarelsApplicationModule);
  engine::requireModule(engine::kConfigManagerModule);
  engine::requireModule(tinselpark::kScratchCardUserModule);
  auto body = fuzzsupport::text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    Value config = platform::parseJson(body);
    if (platform::isDiscarded(config)) return 0;
    engine::ConfigManager::getRemoteParamsSuccess(Value{{"config", config}}, nullptr);
  } else {
    // The file has to be in the documents folder before the load looks for it; freshStart has just
    // emptied that folder.
    fuzzsupport::plant(engine::CONFIG_DATA_FILENAME, body);
    if (!engine::ConfigManager::loadLocalConfiguration()) return 0;
  }
  tinselpark::QuintarelsApplication app;
  app.processConfig();

  // The bets are asked with a player in place and 1000 added to the balance.
  engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
  engine::globalAppUser->addPremiumCurrency(1000);
  auto& bets = *engine::betManager;
  (void)bets.getBetAmount();
  (void)bets.getNextBetAmount();
  (void)bets.getMaxPrize();
  // A bet may give no index, and then no card is looked up.
  if (auto index = bets.makeQuintarelsBet(bets.getBetAmount())) (void)tinselpark::CardFactory::cardForPaytableResult(*index);
  (void)bets.getBonusResult();
  (void)bets.getMysteryGift();
  // The levels are fixed whatever the configuration defines, so a curve of three levels is still
  // asked for 50 and 1000.
  for (std::int64_t level : {0, 1, 2, 50, 1000}) {
    (void)tinselpark::CardFactory::cardUnlockedForLevel(level);
    (void)engine::levelCurve->getXpforLevelNumber(level);
    (void)engine::levelCurve->getNameForLevelNumber(level);
    (void)engine::levelCurve->getGameCurrencyAwardForLevelNumber(level);
    (void)engine::levelCurve->getCompletionPercentToNextLevel(level, 10);
  }
  engine::levelCurve->addXp(1e6);
  (void)engine::levelCurve->hasLevelUp();
  (void)engine::levelCurve->getLevelUpAward();
  (void)tinselpark::CardFactory::getFtueCard();
  const Value& cards = tinselpark::CardFactory::getCards();
  // A number is tried both as an integer and as text.
  for (const Value& card : cards)
    for (const Value& n : {Value(1), Value(5), Value("7")}) (void)tinselpark::CardFactory::multiplierForNumber(n, card);

  auto& collections = *engine::collectionManager;
  collections.init();
  const Value& defs = engine::ConfigManager::getValue("collections");
  // The input can put any type under this key; only an array is walked.
  if (defs.is_array())
    for (const Value& d : defs) {
      std::string id = platform::scalarText(platform::member(d, "id"));
      (void)collections.getCollection(id);
      (void)collections.getCollectionCount(id);
      (void)collections.isCollectionComplete(id);
      (void)collections.hasCollectionDrop(id);
      (void)collections.getCollectionTimeLeft(id);
      collections.initCollectionBonusPool(id);
      collections.addToCollectionBonusPool(id, 5);
    }
  return 0;
}
