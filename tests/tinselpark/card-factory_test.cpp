// The card catalogue: the card list in configuration order, the card built from a drawn
// row (first-time rows first, shuffled into one cycle), and the symbols' values and pictures.
#include "tinselpark/card-factory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../game-engine/fresh-start.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "services/analytics.h"
#include "services/registry.h"

using platform::Value;
using tinselpark::CardFactory;

namespace {

// Each test starts from a two-row pay table. Rows count from 1: row 1 pays multiplier 1 and holds
// symbols 1 to 8 in order, row 2 pays 0 and holds them reversed.
class CardFactoryTest : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(tinselpark::kCardFactoryModule);
    services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::track = std::make_unique<engine::Track>();
    engine::globalAppUser = std::make_unique<engine::User>();
    CardFactory::setPayTable(Value::array({row(1, {1, 2, 3, 4, 5, 6, 7, 8}), row(0, {8, 7, 6, 5, 4, 3, 2, 1})}));
  }
  // Undoes SetUp backwards: the user goes before the track, and the base fixture last.
  void TearDown() override {
    engine::globalAppUser.reset();
    engine::track.reset();
    FreshStart::TearDown();
  }
  // The tests name a row by its index, so the equal probabilities decide nothing here.
  static Value row(Value multiplier, Value symbols, bool bonus = false) {
    return {{"probability", 50}, {"multiplier", multiplier}, {"symbols", symbols}, {"bonusGame", bonus}};
  }
  // Counts the log lines that end in this step's full text, so whatever the log puts before it
  // doesn't matter. The size check comes first because the unsigned subtraction would wrap on a
  // shorter line and make compare throw.
  int steps(const std::string& name) {
    int n = 0;
    const std::string line = "Track:logFtueStep\t" + name;
    for (const auto& l : log.lines())
      n += l.size() >= line.size() && l.compare(l.size() - line.size(), line.size(), line) == 0;
    return n;
  }
};

using CardFactoryCatalogue = CardFactoryTest;

}  // namespace

TEST_F(CardFactoryCatalogue, CardsKeepConfigurationOrderAndTheFirstOfALevelUnlocks) {
  // The ids are out of numeric order, so a list sorted by id would fail the index checks below.
  // Two cards share level 4, and the earlier one, id 3, must win.
  CardFactory::setCards(Value::array({{{"id", 7}, {"requiredLevel", 1}},
                                      {{"id", 3}, {"requiredLevel", 4}},
                                      {{"id", 5}, {"requiredLevel", 4}}}));
  ASSERT_EQ(CardFactory::getCards().size(), 3u);
  EXPECT_EQ(CardFactory::getCards()[0]["id"], 7);
  EXPECT_EQ(CardFactory::getCards()[2]["id"], 5);
  EXPECT_EQ((*CardFactory::cardUnlockedForLevel(4))["id"], 3);
  EXPECT_FALSE(CardFactory::cardUnlockedForLevel(2));
  CardFactory::setCards(Value::array({{{"id", 9}, {"requiredLevel", 4}}}));
  EXPECT_EQ((*CardFactory::cardUnlockedForLevel(4))["id"], 9) << "a reload replaces the list";
  // A value that isn't an array empties the list; the card with id 9 doesn't stay.
  CardFactory::setCards(Value("not a list"));
  EXPECT_TRUE(CardFactory::getCards().empty());
}

TEST_F(CardFactoryCatalogue, ShuffleIsOneCycleOfTheRowsSymbols) {
  // The shuffle is random, so one pass would prove little; each trial builds a new card from row
  // 1.
  for (int trial = 0; trial < 200; ++trial) {
    auto card = CardFactory::cardForPaytableResult(1);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->multiplier, 1);
    EXPECT_FALSE(card->bonusGame);
    std::vector<int> seen;
    for (std::size_t i = 0; i < 8; ++i) {
      int n = card->symbols[i].get<int>();
      // Row 1 holds symbol i + 1 at index i, so a symbol equal to its position has not moved.
      EXPECT_NE(n, static_cast<int>(i) + 1) << "no symbol keeps its place";
      seen.push_back(n);
    }
    // One cycle: following position -> symbol from 1 comes back only after all eight.
    int at = 1, length = 0;
    // Reads each symbol as the next position. A short cycle such as 1, 3, 1 stops at length 2 and
    // fails the check for 8; the cap of 9 ends a walk that never returns to 1.
    do at = card->symbols[at - 1].get<int>(), ++length;
    while (at != 1 && length < 9);
    EXPECT_EQ(length, 8);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

TEST_F(CardFactoryCatalogue, FirstTimeRowsComeFirstAndTheirStepIsSentOnce) {
  // While first-time rows remain, the number of cards scratched picks the row and the index passed
  // in is ignored: 0 scratched gives multiplier 5, 1 gives 0, 2 gives the bonus row. With 3
  // scratched the pay table's row 1 applies.
  CardFactory::setFtueTable(Value::array({row(5, {1, 1, 1, 2, 3, 4, 5, 6}), row(0, {2, 2, 3, 3, 4, 4, 5, 5}),
                                          row(0, {6, 6, 6, 1, 2, 3, 4, 5}, true)}));
  std::string step = engine::QUINTARELS_FTUE_STEP_SCRATCH_CARD;
  // Laid out twice without settling: row 1 both times, its step once.
  EXPECT_EQ(CardFactory::cardForPaytableResult(2)->multiplier, 5);
  // Only addCardScratched moves on to the next row, so asking again, even with another index,
  // gives the same one.
  EXPECT_EQ(CardFactory::cardForPaytableResult(1)->multiplier, 5);
  EXPECT_EQ(steps(step + "1"), 1);
  engine::globalAppUser->addCardScratched();
  EXPECT_EQ(CardFactory::cardForPaytableResult(1)->multiplier, 0);
  engine::globalAppUser->addCardScratched();
  EXPECT_TRUE(CardFactory::cardForPaytableResult(1)->bonusGame);
  EXPECT_EQ(steps(step + "3"), 1);
  engine::globalAppUser->addCardScratched();
  EXPECT_EQ(CardFactory::cardForPaytableResult(1)->multiplier, 1) << "the fourth card takes its drawn row";
  EXPECT_EQ(steps(step + "4"), 0);
}

TEST_F(CardFactoryCatalogue, IndexOutsideThePayTableIsReportedAndBuildsNoCard) {
  // With two rows counted from 1, index 3 is the first one outside.
  EXPECT_FALSE(CardFactory::cardForPaytableResult(3));
  EXPECT_TRUE(log.contains("item is larger than paytable size!! 3"));
  CardFactory::setPayTable(Value::array({row(1, {1, 2, 3})}));
  EXPECT_FALSE(CardFactory::cardForPaytableResult(1)) << "a row without eight symbols";
  // A null table builds no card either, even for index 1.
  CardFactory::setPayTable(Value());
  EXPECT_FALSE(CardFactory::cardForPaytableResult(1));
}

TEST_F(CardFactoryCatalogue, SymbolValuesAndPictures) {
  Value card = {{"symbols",
                 {{"1", {{"texture", "cards/cherry.png"}, {"multipliers", {{"3", 4}, {"2", 1}}}}},
                  {"9", {{"texture", "cards/clover.png"}, {"multipliers", {{"3", "free 5"}}}}},
                  {"4", {{"multipliers", {{"2", 1}}}}}}}};
  // The value comes from the entry under "3": symbol 1 gives 4, not the 1 under "2". Symbol 4 has
  // no "3" entry, symbol 2 isn't listed and the empty card has no symbols, so all three give -1.
  EXPECT_EQ(CardFactory::multiplierForNumber(1, card), 4);
  // A configured string comes back unchanged, so callers can't assume a number.
  EXPECT_EQ(CardFactory::multiplierForNumber(9, card), "free 5");
  EXPECT_EQ(CardFactory::multiplierForNumber(4, card), -1);
  EXPECT_EQ(CardFactory::multiplierForNumber(2, card), -1);
  EXPECT_EQ(CardFactory::multiplierForNumber(1, Value::object()), -1);
  EXPECT_EQ(CardFactory::graphicForNumber(9, card).lock()->path(), "cards/clover.png");
  // The default picture covers both gaps: symbol 2 is absent from the card, and symbol 4 is listed
  // without a texture.
  EXPECT_EQ(CardFactory::graphicForNumber(2, card).lock()->path(), tinselpark::DEFAULT_SYMBOL_IMAGE);
  EXPECT_EQ(CardFactory::graphicForNumber(4, card).lock()->path(), tinselpark::DEFAULT_SYMBOL_IMAGE);
}
