// What the card scene shows around a settled card: the collection bar's pool and
// countdown, the level bar at the next card's first erase, and the winning symbols'
// dance, on the headless card scene.
#include <gtest/gtest.h>

#include <set>

#include "card-scene-fixture.h"
#include "game-engine/player-saves.h"
#include "tinselpark/card-popups.h"

using gametest::CountingCardScene;
using platform::TouchPhase;
using platform::Value;
using tinselpark::CardScene;

namespace {

// Five items that drop on every losing card, `seconds` to collect them, a pool of 500.
Value fiveItems(double seconds) {
  Value items = Value::array();
  for (int i = 1; i <= 5; ++i)
    items.push_back({{"id", "fruit_" + std::to_string(i)},
                     {"texture", "assets/quintarels/collections/lucky_fruit/item_" + std::to_string(i) + ".png"},
                     {"dropRate", 100}});
  return Value::array({{{"id", "fruit"}, {"items", items}, {"collectionDropRate", 100}, {"timeLimit", seconds},
                        {"initialBonusPool", 500}}});
}

class CardSceneFeedback : public gametest::LevelledCardSceneTest {
 protected:
  void collection(double seconds) {
    engine::collectionManager = std::make_unique<engine::CollectionManager>();
    engine::collectionManager->setCollections(fiveItems(seconds));
    engine::globalAppUser->addCardScratched();  // the first card of all drops nothing
  }
  static std::string pool(CardScene& s) {
    return s.widgets.bonusPoolValueText.alive() ? s.widgets.bonusPoolValueText.lock()->text() : std::string("-");
  }
  static void next(CardScene& s) {
    s.scratchButtonTouchUp();
    platform::loop().advance(1300);
  }
};

}  // namespace

// Every item's flight adds 10 to the pool when it lands, the first item included.
TEST_F(CardSceneFeedback, ThePoolGrowsByTenAsEachItemLands) {
  collection(3600);
  CardScene& s = show();
  ASSERT_TRUE(s.widgets.currentCollectionItem.alive());
  settleByHand();
  EXPECT_EQ(pool(s), "500");
  platform::loop().advance(900);
  EXPECT_EQ(pool(s), "500") << "still in flight";
  platform::loop().advance(200);
  EXPECT_EQ(pool(s), "510");
  EXPECT_EQ(engine::collectionManager->getCollectionBonusPool("fruit"), 510);
  EXPECT_FALSE(popupOf<tinselpark::CollectionStartPopup>(s)) << "the collection had not been cleared";

  next(s);
  ASSERT_TRUE(s.widgets.currentCollectionItem.alive());
  settleByHand();
  EXPECT_EQ(pool(s), "510");
  platform::loop().advance(1100);
  EXPECT_EQ(pool(s), "520");
  EXPECT_EQ(engine::collectionManager->getCollectionBonusPool("fruit"), 520);
}

// The countdown runs out while the bar shows: the fail popup with the owned item in
// colour, the bar gone, the collection cleared and saved.
TEST_F(CardSceneFeedback, TheCountdownRunningOutEndsTheCollectionOnScreen) {
  collection(5);
  CardScene& s = show();
  settleByHand();
  ASSERT_TRUE(s.widgets.bonusBarGroup.alive());
  std::set<std::string> owned;
  for (int i = 1; i <= 5; ++i)
    if (engine::globalAppUser->isCollectionItemOwned("fruit", "fruit_" + std::to_string(i)))
      owned.insert("item_" + std::to_string(i) + ".png");
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_FALSE(popupOf<tinselpark::CollectionFailPopup>(s));
  platform::loop().advance(7000);
  auto fail = popupOf<tinselpark::CollectionFailPopup>(s);
  ASSERT_TRUE(fail);
  EXPECT_EQ(fail->headerText.lock()->text(), "You ran out of time");
  int coloured = 0, black = 0;
  for (auto& c : fail->group.lock()->children())
    if (auto* img = dynamic_cast<platform::Image*>(c.get()); img && img->path().find("/collections/") != std::string::npos) {
      const std::string name = img->path().substr(img->path().rfind('/') + 1);
      const bool dark = img->color() == platform::Color{0, 0, 0, 255};
      EXPECT_EQ(!dark, owned.count(name) == 1) << name;
      (dark ? black : coloured)++;
    }
  EXPECT_EQ(coloured, 1);
  EXPECT_EQ(black, 4);
  EXPECT_FALSE(s.widgets.bonusBarGroup.alive());
  EXPECT_FALSE(s.widgets.bonusLetterGroup.alive());
  EXPECT_FALSE(engine::collectionManager->isCollectionInProgress("fruit"));
  auto saved = engine::PlayerSaves::loadRecord();
  ASSERT_TRUE(saved);
  const Value& collections = platform::member(platform::member(*saved, "game_data"), "collections");
  EXPECT_FALSE(collections.is_object() && collections.contains("fruit") &&
               platform::isPresent(platform::member(collections["fruit"], "start_time")));
}

// The level bar stays at settlement and moves at the next card's first erase, to the
// experience that includes the settled card.
TEST_F(CardSceneFeedback, TheLevelBarMovesAtTheNextCardsFirstErase) {
  CardScene& s = show();
  ASSERT_TRUE(s.widgets.progressBar);
  EXPECT_DOUBLE_EQ(s.widgets.progressBar->progress, 0);
  settleByHand();  // the first touch erased: the star for the experience before this card
  platform::loop().advance(2000);
  EXPECT_EQ(engine::globalAppUser->getXp(), 10);
  EXPECT_DOUBLE_EQ(s.widgets.progressBar->progress, 0) << "not at settlement";

  next(s);
  EXPECT_DOUBLE_EQ(s.widgets.progressBar->progress, 0);
  const int stars = CountingCardScene::xpAnimations;
  touch(TouchPhase::Began, 400, 195);
  touch(TouchPhase::Ended, 400, 195);
  EXPECT_EQ(CountingCardScene::xpAnimations, stars + 1);
  platform::loop().advance(900);
  EXPECT_DOUBLE_EQ(s.widgets.progressBar->progress, 0) << "the star is still on its way";
  platform::loop().advance(200);
  EXPECT_DOUBLE_EQ(s.widgets.progressBar->progress, 0.01);
  platform::loop().advance(1500);
  EXPECT_EQ(s.widgets.progressXp.lock()->text(), "10");
}

// Two symbols of the winning multiplier both dance; the others stay still.
TEST_F(CardSceneFeedback, EverySymbolOfTheWinningMultiplierDances) {
  auto symbol = [](const char* texture, Value multiplier) {
    return Value{{"texture", std::string("assets/quintarels/cards/lucky_fruit/symbols/") + texture},
                 {"multipliers", {{"3", multiplier}}}};
  };
  engine::currentCard["symbols"] = {{"1", symbol("cherry.png", 5)},
                                    {"2", symbol("lemon.png", 5)},
                                    {"3", symbol("plum.png", 2)},
                                    {"4", symbol("orange.png", 10)}};
  setPayTable(Value::array({{{"probability", 100}, {"multiplier", 5}, {"symbols", {1, 1, 1, 2, 2, 3, 3, 4}}}}));
  CardScene& s = show();
  std::vector<double> scales;
  for (auto& h : s.widgets.valueText) scales.push_back(h.lock()->xScale());
  settleByHand();
  platform::loop().advance(500);  // grown, and turning
  int dancing = 0;
  for (std::size_t i = 0; i < s.widgets.valueText.size(); ++i) {
    auto img = s.widgets.valueText[i].lock();
    ASSERT_TRUE(img);
    const int n = img->fields()["symbolNumber"].get<int>();
    SCOPED_TRACE(n);
    const bool dances = n == 1 || n == 2;
    EXPECT_EQ(img->xScale() > scales[i] + 0.06, dances);
    EXPECT_EQ(img->rotation() != 0, dances);
    dancing += dances;
  }
  EXPECT_EQ(dancing, 5);
}
