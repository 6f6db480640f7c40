/*
 * Checks how the bet manager draws rows from weighted tables, steps through bet amounts and
 * computes the largest prize. Draws are made repeatable by scripting the random number r, and row
 * numbers count from 1. The bet step is shared by all instances, so the fixture resets the class
 * state before each test.
 */
#include "game-engine/bet-manager.h"

#include <cmath>
#include <vector>

#include "progression-fixture.h"

using platform::Value;

namespace {

class BetManager : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::BetManager::resetClassState();
  }
  static Value rows(std::initializer_list<double> percents) {
    Value t = Value::array();
    for (double p : percents) t.push_back({{"probability", p}, {"multiplier", 1}});
    return t;
  }
};

// A row's share is its percentage times 10000, and the first row whose running total exceeds r is
// drawn. With 50, 30, 20 the totals are 500000, 800000 and 1000000, so 499999 gives row 1 and
// 500000 gives row 2. Tables that add up to less, such as 40 and 20, give the rest to the last
// row.
TEST_F(BetManager, CardDrawAtTheBoundariesOfR) {
  struct Case {
    std::vector<double> table;
    std::int64_t r;
    std::int64_t row;
  } cases[] = {
      {{50, 30, 20}, 1, 1},         {{50, 30, 20}, 499999, 1},   {{50, 30, 20}, 500000, 2},
      {{50, 30, 20}, 799999, 2},    {{50, 30, 20}, 800000, 3},   {{50, 30, 20}, 999999, 3},
      {{50, 30, 20}, 1000000, 3},  // nothing exceeds it: the last row
      {{40, 20}, 599999, 2},        {{40, 20}, 600000, 2},       {{40, 20}, 1000000, 2},
      {{0.0001, 99.9999}, 1, 2},   // the first row has one value fewer than its share
  };
  for (const auto& c : cases) {
    engine::BetManager bm;
    Value t = Value::array();
    for (double p : c.table) t.push_back({{"probability", p}});
    bm.setPayTable(t);
    script({c.r});
    EXPECT_EQ(bm.makeQuintarelsBet(20), c.row) << "r=" << c.r;
  }
}

TEST_F(BetManager, EveryRInTheRangeDrawsRowsInProportion) {
  // All 10^6 values of r: each row is drawn exactly probability x 10^4 times, the first
  // one time fewer and the fallback row taking that one.
  Value table = rows({12, 7, 4, 2.5, 0.35, 0.0001, 74.1499});
  // Slot 0 stays unused because rows count from 1.
  std::vector<std::int64_t> counts(table.size() + 1, 0);
  for (std::int64_t r = 1; r <= 1000000; ++r) {
    auto pick = engine::weightedRow(table, 10000, r);
    // No pick means that no total exceeded r; it is counted for the last row, as makeQuintarelsBet
    // does.
    ++counts[pick ? static_cast<std::size_t>(pick->index) : table.size()];
  }
  std::vector<std::int64_t> expected = {0, 119999, 70000, 40000, 25000, 3500, 1, 741500};
  // A tolerance of one allows for fractional percentages whose floating-point total lands just
  // beside a boundary.
  for (std::size_t k = 1; k < counts.size(); ++k) EXPECT_NEAR(counts[k], expected[k], 1) << "row " << k;
  std::int64_t total = 0;
  for (auto c : counts) total += c;
  EXPECT_EQ(total, 1000000);
}

TEST_F(BetManager, BonusDrawFallsBackToTheFirstRow) {
  engine::BetManager bm;
  bm.setBonusPayTable(rows({25, 25, 50}));
  // Here r runs to 1000 and a share is the percentage times 10, so the totals are 250, 500 and
  // 1000. At r = 1000 nothing exceeds it and the first row is drawn, unlike the pay table's last.
  struct Case {
    std::int64_t r, row;
  } cases[] = {{1, 1}, {249, 1}, {250, 2}, {499, 2}, {500, 3}, {999, 3}, {1000, 1}};
  for (const auto& c : cases) {
    script({c.r});
    EXPECT_EQ(bm.getBonusResult(), c.row) << "r=" << c.r;
  }
}

TEST_F(BetManager, EmptyOrMissingTablesDrawNothing) {
  engine::BetManager bm;
  for (const Value& t : {Value(), Value::array(), Value::object()}) {
    bm.setPayTable(t);
    bm.setBonusPayTable(t);
    EXPECT_EQ(bm.makeQuintarelsBet(10), std::nullopt);
    EXPECT_EQ(bm.getBonusResult(), std::nullopt);
  }
  EXPECT_TRUE(log.contains("BetManager: no rows in the pay table"));
  EXPECT_EQ(bm.getMysteryGift(), std::nullopt);
}

TEST_F(BetManager, BetStepsCycleUpToTheLevel) {
  struct Case {
    Value amounts;
    std::int64_t level;
    // The level limits how many amounts are in the cycle: level 3 goes 10, 20, 50 and back to 10,
    // level 1 stays on 10, and level 9 is capped by the five amounts present.
    std::vector<double> presses;
  } cases[] = {
      {{10, 20, 50, 100, 200}, 3, {20, 50, 10, 20}},
      {{10, 20, 50, 100, 200}, 1, {10, 10}},
      {{10, 20, 50, 100, 200}, 9, {20, 50, 100, 200, 10}},
      {{10, 20}, 5, {20, 10, 20}},
  };
  for (const auto& c : cases) {
    // Also puts the shared step back to the first amount, so each case starts at 10.
    engine::BetManager::setBetProgression(c.amounts);
    u().setLevelNumber(c.level);
    engine::BetManager bm;
    EXPECT_EQ(bm.getBetAmount(), 10);
    std::vector<double> got;
    for (std::size_t i = 0; i < c.presses.size(); ++i) got.push_back(bm.getNextBetAmount());
    EXPECT_EQ(got, c.presses) << "level " << c.level;
  }
}

TEST_F(BetManager, TheStepLivesOnTheClassUntilTheProgressionIsSetAgain) {
  engine::BetManager::setBetProgression({10, 20, 50});
  u().setLevelNumber(5);
  engine::BetManager first;
  first.getNextBetAmount();
  engine::BetManager second;  // a new instance keeps the step
  EXPECT_EQ(second.getBetAmount(), 20);
  engine::BetManager::setBetProgression({10, 20, 50});  // a later configuration: the first step again
  EXPECT_EQ(engine::BetManager().getBetAmount(), 10);
}

TEST_F(BetManager, MissingBetAmountIsTenAndLogged) {
  engine::BetManager bm;  // no progression set
  EXPECT_EQ(bm.getBetAmount(), 10);
  EXPECT_TRUE(log.contains("bet is nil"));
  EXPECT_EQ(bm.getNextBetAmount(), 10);
}

TEST_F(BetManager, MaxPrizeTakesOnlyNumericMultipliers) {
  engine::BetManager::setBetProgression({20});
  engine::BetManager bm;
  // The bet of 20 times the largest number, 5, gives 100. Text is skipped even if it contains a
  // digit, and a table with text alone gives 0.
  bm.setPayTable(Value::array({{{"multiplier", 0}}, {{"multiplier", 2}}, {{"multiplier", 5}},
                               {{"multiplier", "free 5"}}, {{"multiplier", "frenzy"}}}));
  EXPECT_EQ(bm.getMaxPrize(), 100);
  bm.setPayTable(Value::array({{{"multiplier", "frenzy"}}}));
  EXPECT_EQ(bm.getMaxPrize(), 0);
}

}  // namespace
