// The card scene's settlement: its order, its credits and saves, once per card, and the
// popups it opens, on the headless card scene with pay tables of the test's choosing.
#include <gtest/gtest.h>

#include <algorithm>

#include "card-scene-fixture.h"
#include "display-texts.h"
#include "game-engine/level-manager.h"
#include "game-engine/player-saves.h"
#include "platform/display/particles.h"
#include "platform/system/files.h"
#include "tinselpark/card-popups.h"

using gametest::CardSceneTest;
using gametest::CountingCardScene;
using platform::TouchPhase;
using platform::Value;
using tinselpark::CardScene;

namespace {

class CardSettlement : public gametest::LevelledCardSceneTest {
 protected:
  void SetUp() override {
    LevelledCardSceneTest::SetUp();
    engine::levelCurve->hasLevelUp();
  }
  void TearDown() override {
    tinselpark::unlockPopup.reset();
    LevelledCardSceneTest::TearDown();
  }
  // The position of the first log line holding `text` after `from`, or -1.
  int logAt(const std::string& text, int from = 0) {
    auto lines = log.lines();
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return -1;
  }
  int count(const std::string& text) {
    int n = 0;
    for (const auto& l : log.lines()) n += l.find(text) != std::string::npos;
    return n;
  }
  static std::vector<std::shared_ptr<tinselpark::CardPopup>>& popups(CardScene& s) { return s.widgets.cardPopups; }
  static double stat(const char* key) { return engine::globalAppUser->getStat(key); }
};

}  // namespace

// Every card counts once and gives its bet as experience; a loss shows "try again" and
// the float, and is saved.
TEST_F(CardSettlement, ALossCountsTheCardGivesItsExperienceAndSaysTryAgain) {
  CardScene& s = show();
  settleByHand();
  EXPECT_EQ(CountingCardScene::settlements, 1);
  EXPECT_EQ(coins(), 990);
  EXPECT_EQ(engine::globalAppUser->getXp(), 10);
  EXPECT_EQ(engine::globalAppUser->getCardsScratched(), 1);
  ASSERT_TRUE(s.widgets.needMorePointsText.alive());
  EXPECT_EQ(s.widgets.needMorePointsText.lock()->text(), "try again");
  EXPECT_EQ(count("AchievementManager:advanceLeaderboard\tVX_CARDS\t1"), 1);
  EXPECT_EQ(count("AchievementManager:advanceLeaderboard\tVX_COINS"), 0);
  EXPECT_TRUE(engine::globalAppUser->getMastery("1").is_object());
  // The message bar goes after 2 s; a second release settles nothing.
  settleByHand();
  platform::loop().advance(2100);
  EXPECT_FALSE(s.widgets.needMorePointsText.alive());
  EXPECT_FALSE(s.widgets.messageTab.alive());
  EXPECT_EQ(CountingCardScene::settlements, 1);
  EXPECT_EQ(count("AchievementManager:advanceLeaderboard\tVX_CARDS"), 1);
}

// A win pays multiplier x bet once, counts the win statistics and posts the prize; the
// banner compares the multiplier with the bet.
TEST_F(CardSettlement, AWinPaysOnceAndTheBannerComparesTheMultiplierWithTheBet) {
  struct Case {
    double multiplier;
    bool bigWin;
  };
  for (Case c : {Case{10, true}, Case{9, false}, Case{25, true}}) {
    SCOPED_TRACE(c.multiplier);
    setPayTable(Value::array({gametest::cardRow(c.multiplier)}));
    double before = coins(), wonBefore = engine::globalAppUser->getQuintarelsCoinsWon();
    CardScene& s = show();
    settleByHand();
    EXPECT_EQ(coins(), before - 10 + c.multiplier * 10);
    EXPECT_EQ(engine::globalAppUser->getQuintarelsCoinsWon(), wonBefore + c.multiplier * 10);
    EXPECT_FALSE(s.widgets.needMorePointsText.alive()) << "no try again on a win";
    // The banner is on the slider layer while it shows.
    platform::loop().advance(600);
    int banners = 0, bigBanners = 0;
    if (auto g = s.group().lock())
      for (auto& child : g->children())
        if (auto* img = dynamic_cast<platform::Image*>(child.get())) {
          const std::string& src = img->path();
          banners += src.find("game_screen/win.png") != std::string::npos ||
                     src.find("game_screen/super.png") != std::string::npos ||
                     src.find("game_screen/big-win.png") != std::string::npos;
          bigBanners += src.find("big-win.png") != std::string::npos;
        }
    EXPECT_EQ(banners, 1);
    EXPECT_EQ(bigBanners, c.bigWin ? 1 : 0);
    platform::loop().advance(1500);
    engine::sceneManager->endCurrent();
  }
  EXPECT_EQ(engine::globalAppUser->getQuintarelsWins(), 3);
  EXPECT_EQ(count("AchievementManager:advanceLeaderboard\tVX_COINS\t100"), 1);
  EXPECT_EQ(count("AchievementManager:advanceLeaderboard\tVX_CARDS\t1"), 3);
}

// A level-up in its order: the level post, the unlock popup, the level-up popup (10 x the
// level), the footer, the award, the server save; two thresholds in one card give one level.
TEST_F(CardSettlement, LevelUpRunsInOrderAndCreditsTenTimesTheLevelAndTheAward) {
  tinselpark::CardFactory::setCards(Value::array({{{"id", 7}, {"name", "Gold Rush"}, {"requiredLevel", 4},
                                                   {"lobbyImageName", "assets/quintarels/cards/lucky_fruit/lobby.png"}},
                                                  {{"id", 8}, {"name", "Second"}, {"requiredLevel", 4}}}));
  // Level 4 at 10 XP awards 500, level 5 at 15 XP awards 40.
  engine::levelCurve->init(Value::array({{{"cumlativeXP", 0}, {"name", "One"}, {"gameCurrencyAward", 0}},
                                         {{"cumlativeXP", 0}, {"name", "Two"}, {"gameCurrencyAward", 0}},
                                         {{"cumlativeXP", 0}, {"name", "Three"}, {"gameCurrencyAward", 0}},
                                         {{"cumlativeXP", 10}, {"name", "Four"}, {"gameCurrencyAward", 500}},
                                         {{"cumlativeXP", 15}, {"name", "Five"}, {"gameCurrencyAward", 40}},
                                         {{"cumlativeXP", 100000}, {"name", "Six"}, {"gameCurrencyAward", 0}}}));
  engine::betManager->getNextBetAmount();  // bet 20: past both thresholds of levels 4 and 5
  CardScene& s = show();
  settleByHand();
  EXPECT_EQ(engine::globalAppUser->getLevelNumber(), 4);
  EXPECT_EQ(coins(), 1000 - 20 + 40 + 500);
  EXPECT_EQ(s.widgets.levelCountText.lock()->text(), "Level 4");
  int post = logAt("AchievementManager:updateLeaderboard\tVX_LVL\t4");
  ASSERT_GE(post, 0);
  EXPECT_GT(post, logAt("LevelManager:addXp"));
  auto unlock = popupOf<tinselpark::UnlockCardPopup>(s);
  auto levelUp = popupOf<tinselpark::LevelUpPopup>(s);
  ASSERT_TRUE(unlock && levelUp);
  EXPECT_EQ(unlock->headerText.lock()->text(), "Gold Rush");
  EXPECT_EQ(levelUp->levelText.lock()->text(), "4");
  EXPECT_GT(levelUp->group.lock()->level(), unlock->group.lock()->level());

  // Stacked: a tap on the close buttons' shared place closes the level-up popup only.
  auto close = levelUp->closeButton;
  tap(close->x, close->y);
  EXPECT_FALSE(levelUp->shown());
  EXPECT_TRUE(unlock->shown());
  tap(close->x, close->y);
  EXPECT_FALSE(unlock->shown());

  // The next card raises the level once more, with its own popup and award; no card unlocks.
  s.scratchButtonTouchUp();  // Next
  platform::loop().advance(1300);
  settleByHand();
  EXPECT_EQ(engine::globalAppUser->getLevelNumber(), 5);
  EXPECT_EQ(coins(), 1000 - 20 + 40 + 500 - 20 + 50 + 40);
  EXPECT_FALSE(popupOf<tinselpark::UnlockCardPopup>(s));
  EXPECT_TRUE(popupOf<tinselpark::LevelUpPopup>(s));
}

// "free 5" starts a run with its popup; during a run it does nothing and is no loss.
TEST_F(CardSettlement, FreeFiveStartsARunOnceAndDuringARunIsNeitherARunNorALoss) {
  setPayTable(Value::array({gametest::cardRow(tinselpark::FIVE_FREE_CARDS)}));
  CardScene& s = show();
  settleByHand();
  EXPECT_EQ(engine::freeScratchCount, 5);
  EXPECT_FALSE(s.widgets.needMorePointsText.alive());
  s.scratchButtonTouchUp();  // Next (beneath the popup): 4 left
  platform::loop().advance(1300);
  settleByHand();
  EXPECT_EQ(engine::freeScratchCount, 4);
  EXPECT_FALSE(s.widgets.needMorePointsText.alive());
  EXPECT_EQ(coins(), 990);
}

// Frenzy lasts five settlements after the one that started it; a frenzy result on the
// fifth ends the old one first and starts a new one.
TEST_F(CardSettlement, FrenzyCountsDownFirstAndARepeatOnItsLastCardStartsAgain) {
  setPayTable(Value::array({gametest::cardRow(tinselpark::FRENZY_MODE)}));
  CardScene& s = show();
  settleByHand();
  EXPECT_TRUE(s.play.frenzyMode);
  EXPECT_EQ(s.play.frenzyCount, 5);
  ASSERT_TRUE(tinselpark::FrenzyPopup);
  auto next = [&] {
    tinselpark::FrenzyPopup->hide();
    platform::loop().advance(200);
    pressScratch(s);  // Next
  };
  for (int i = 0; i < 4; ++i) {
    next();
    platform::loop().advance(1300);
    settleByHand();
    EXPECT_EQ(s.play.frenzyCount, 4 - i);
  }
  next();
  platform::loop().advance(1300);
  settleByHand();
  EXPECT_EQ(CountingCardScene::settlements, 6);
  EXPECT_TRUE(s.play.frenzyMode);
  EXPECT_EQ(s.play.frenzyCount, 5);
}

// The item that completes a collection pays the record's pool, before that item's 10,
// once, and the clear and the credit land in the same saves.
TEST_F(CardSettlement, ACompletedCollectionPaysThePoolOnceBeforeItsSaves) {
  engine::collectionManager = std::make_unique<engine::CollectionManager>();
  engine::collectionManager->setCollections(gametest::fruitCollection(130));
  engine::globalAppUser->addCardScratched();
  CardScene& s = show();
  ASSERT_TRUE(s.widgets.currentCollectionItem.alive());
  settleByHand();
  auto complete = popupOf<tinselpark::CollectionCompletePopup>(s);
  ASSERT_TRUE(complete);
  EXPECT_EQ(coins(), 990 + 130);
  EXPECT_FALSE(engine::collectionManager->isCollectionInProgress("fruit"));
  EXPECT_FALSE(s.widgets.bonusBarGroup.alive());
  EXPECT_FALSE(s.widgets.needMorePointsText.alive()) << "a losing card that dropped an item says nothing";
  platform::loop().advance(1500);  // the flight ends: nothing more
  EXPECT_EQ(coins(), 990 + 130);
  EXPECT_EQ(engine::collectionManager->getCollectionBonusPool("fruit"), 130);
  // The record on disk holds the credit with the clear.
  auto saved = engine::PlayerSaves::loadRecord();
  ASSERT_TRUE(saved);
  EXPECT_EQ(platform::getNumber(platform::member(*saved, "game_data"), "premium_currency"), 990 + 130);
}

// A collection whose time ran out while away: entering shows the fail popup, clears and
// saves, and shows no bar.
TEST_F(CardSettlement, AnExpiredCollectionEndsAtEntryWithItsFailPopup) {
  engine::collectionManager = std::make_unique<engine::CollectionManager>();
  engine::collectionManager->setCollections(Value::array(
      {{{"id", "fruit"},
        {"items", {{{"id", "fruit_1"}, {"texture", "assets/quintarels/collections/lucky_fruit/item_1.png"},
                    {"dropRate", 100}},
                   {{"id", "fruit_2"}, {"texture", "assets/quintarels/collections/lucky_fruit/item_2.png"},
                    {"dropRate", 100}}}},
        {"collectionDropRate", 0},
        {"timeLimit", 0},
        {"initialBonusPool", 500}}}));
  engine::collectionManager->addCollectionItem("fruit", "fruit_1");
  ASSERT_TRUE(engine::collectionManager->isCollectionInProgress("fruit"));
  platform::loop().advance(2000);
  CardScene& s = show();
  auto fail = popupOf<tinselpark::CollectionFailPopup>(s);
  ASSERT_TRUE(fail);
  EXPECT_EQ(fail->headerText.lock()->text(), "You ran out of time");
  EXPECT_FALSE(engine::collectionManager->isCollectionInProgress("fruit"));
  EXPECT_FALSE(s.widgets.bonusBarGroup.alive());
  // Its one button closes it.
  tap(fail->button->x, fail->button->y);
  EXPECT_FALSE(fail->shown());
}

// Whatever the order of opening, a touch acts on the topmost popup only: level-up over
// unlock over a collection popup, and none lets a touch through to the footer.
TEST_F(CardSettlement, StackedPopupsAnswerOnlyTheTopOne) {
  CardScene& s = show();
  auto levelUp = std::make_shared<tinselpark::LevelUpPopup>();
  levelUp->show("Level Up!!", 3, tinselpark::LEVEL_UP_PANEL_IMAGE, tinselpark::POPUP_YELLOW_BUTTON_IMAGE, s.group());
  auto start = std::make_shared<tinselpark::CollectionStartPopup>();
  start->show("", engine::currentCard, tinselpark::LEVEL_UP_PANEL_IMAGE, tinselpark::POPUP_GREEN_BUTTON_IMAGE,
              s.group());
  EXPECT_GT(levelUp->group.lock()->level(), start->group.lock()->level());
  tap(start->button->x, start->button->y);  // beneath the level-up popup's cover
  EXPECT_TRUE(start->shown());
  tap(s.widgets.lobbyButton->x, s.widgets.lobbyButton->y);
  platform::loop().advance(300);
  EXPECT_EQ(tinselpark::currentCardScene(), &s) << "the footer is covered";
  tap(levelUp->closeButton->x, levelUp->closeButton->y);
  EXPECT_FALSE(levelUp->shown());
  tap(start->button->x, start->button->y);
  EXPECT_FALSE(start->shown());
}

// Each win starts a coin effect on the stage: the oldest goes once four newer ones followed,
// and every one goes with the scene, so neither memory nor the frame's work grows with wins.
TEST_F(CardSettlement, CoinEffectsNeitherPileUpNorOutliveTheScene) {
  setPayTable(Value::array({gametest::cardRow(2)}));
  const std::size_t before = platform::ParticleSystem::liveCount();
  CardScene& s = show();
  for (int card = 0; card < 7; ++card) {
    settleByHand();
    platform::loop().advance(3000);
    pressScratch(s);  // Next
    platform::loop().advance(1300);
  }
  EXPECT_EQ(coins(), 1000 - 7 * 10 + 7 * 20);
  EXPECT_LE(platform::ParticleSystem::liveCount(), before + 4);
  engine::sceneManager->endCurrent();
  EXPECT_EQ(platform::ParticleSystem::liveCount(), before);
}

// A configured award, collection time or stored pool too large for a whole count reaches
// the popups, the bar and its countdown without an out-of-range cast.
TEST_F(CardSettlement, HugeConfiguredOrStoredNumbersShowWithoutAnOutOfRangeCast) {
  engine::levelCurve->init(Value::array({{{"cumlativeXP", 0}}, {{"cumlativeXP", 0}}, {{"cumlativeXP", 0}},
                                         {{"cumlativeXP", 10}, {"gameCurrencyAward", 1e308}},
                                         {{"cumlativeXP", 100000}}}));
  Value collection = gametest::fruitCollection(1e30);
  collection[0]["timeLimit"] = 1e308;
  collection[0]["items"].push_back({{"id", "fruit_2"}, {"texture", "assets/quintarels/collections/lucky_fruit/item_2.png"},
                                    {"dropRate", 0}});
  engine::collectionManager = std::make_unique<engine::CollectionManager>();
  engine::collectionManager->setCollections(collection);
  engine::globalAppUser->addCardScratched();
  CardScene& s = show();
  ASSERT_TRUE(s.widgets.currentCollectionItem.alive());
  settleByHand();
  auto levelUp = popupOf<tinselpark::LevelUpPopup>(s);
  ASSERT_TRUE(levelUp);
  EXPECT_TRUE(displaytest::has(displaytest::texts(levelUp->group), "1e+308"));
  ASSERT_TRUE(s.widgets.bonusPoolValueText.alive());
  EXPECT_EQ(s.widgets.bonusPoolValueText.lock()->text(), "1e+30");
  ASSERT_TRUE(s.widgets.collectionBonusCountdownDisplay);
  EXPECT_GT(s.widgets.collectionBonusCountdownDisplay->timerValue, 0);
  s.purchaseClose();
  EXPECT_EQ(s.widgets.coinCountText.lock()->text(), "1e+308");
}
