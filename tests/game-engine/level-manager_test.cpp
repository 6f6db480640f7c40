/*
 * Checks how experience moves a player along the level curve and how mastery moves an item along
 * its own. Each fixture builds its manager from a small curve and clears the global cap before and
 * after a test. The results land in the shared user record, which the level tests also set
 * directly to choose a starting point.
 */
#include "game-engine/level-manager.h"

#include "game-engine/mastery-manager.h"
#include "progression-fixture.h"

using platform::Value;

namespace {

// The thresholds are cumulative and level n starts at row n - 1: level 2 at 100, level 3 at 250,
// level 4 at 500.
Value curve() {
  return Value::array({{{"cumlativeXP", 0}, {"name", "One"}, {"gameCurrencyAward", 0}},
                       {{"cumlativeXP", 100}, {"name", "Two"}, {"gameCurrencyAward", 50}},
                       {{"cumlativeXP", 250}, {"name", "Three"}, {"gameCurrencyAward", 75}},
                       {{"cumlativeXP", 500}, {"name", "Four"}, {"gameCurrencyAward", 100}}});
}

// The fixture has the same name as the class it tests, so that class needs its engine:: prefix
// inside the tests.
class LevelManager : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::APP_LEVEL_CAP.reset();
    engine::LevelManager::resetClassState();
    lm.init(curve());
  }
  void TearDown() override {
    engine::APP_LEVEL_CAP.reset();
    Fixture::TearDown();
  }
  void at(std::int64_t level, double xp) {
    u().setLevelNumber(level);
    u().setXp(xp);
  }
  engine::LevelManager lm;
};

TEST_F(LevelManager, OneLevelPerAdditionAcrossSeveralThresholds) {
  struct Step {
    double add;
    std::int64_t level;
    double xp;
    bool up;
  };
  struct Case {
    std::int64_t level;
    double xp;
    std::vector<Step> steps;
  } cases[] = {
      {1, 90, {{10, 2, 100, true}}},                                        // the threshold exactly
      {1, 90, {{400, 2, 490, true}, {10, 3, 500, true}, {10, 4, 510, true}}},  // one level per call
      {1, 0, {{50, 1, 50, false}}},
      {4, 510, {{1000, 4, 1510, false}}},  // the last row: experience grows, the level stays
  };
  for (const auto& c : cases) {
    at(c.level, c.xp);
    // The steps of a case build on each other. In the second case 90 + 400 = 490 already passes
    // 250, but the call raises only to level 2; the next two additions collect levels 3 and 4.
    for (const auto& s : c.steps) {
      lm.addXp(s.add);
      EXPECT_EQ(u().getLevelNumber(), s.level);
      EXPECT_EQ(u().getXp(), s.xp);
      EXPECT_EQ(lm.hasLevelUp(), s.up);
      EXPECT_FALSE(lm.hasLevelUp());  // read once
    }
  }
  // From the last row the manager looks for level 5, logs that there is none and stays at 4.
  EXPECT_TRUE(log.contains("LevelManager: xp not found for level 5"));
  EXPECT_EQ(u().getLevelName(), "Four");
}

// 200 + 400 would pass the threshold of level 4, but the cap of 3 cuts experience to 250, where
// level 3 starts. The rise from 2 to 3 is still reported; at the cap further experience is
// dropped.
TEST_F(LevelManager, TheCapStopsExperienceAtItsThreshold) {
  engine::APP_LEVEL_CAP = 3;
  at(2, 200);
  lm.addXp(400);
  EXPECT_EQ(u().getLevelNumber(), 3);
  EXPECT_EQ(u().getXp(), 250);
  EXPECT_TRUE(lm.hasLevelUp());
  lm.addXp(10);
  EXPECT_EQ(u().getXp(), 250);
  EXPECT_FALSE(lm.hasLevelUp());
}

TEST_F(LevelManager, ReadsAlongTheCurve) {
  // (175 - 100) / (250 - 100) = 0.5. The last level, or no level at all, counts as complete.
  EXPECT_DOUBLE_EQ(lm.getCompletionPercentToNextLevel(2, 175), 0.5);
  EXPECT_DOUBLE_EQ(lm.getCompletionPercentToNextLevel(4, 600), 1.0);
  EXPECT_DOUBLE_EQ(lm.getCompletionPercentToNextLevel(std::nullopt, 10), 1.0);
  EXPECT_EQ(lm.getNameForLevelNumber(9), "Expert");
  EXPECT_EQ(lm.getGameCurrencyAwardForLevel(3), 75);
  at(4, 500);
  EXPECT_EQ(lm.getLevelUpAward(), 100);
}

TEST_F(LevelManager, EmptyOrFlatCurvesNeverDivideByZeroOrLevelUp) {
  engine::LevelManager flat;
  // Both rows start at 0, so the span between them is zero; the answer must be 1.0 and not a
  // division by it.
  flat.init(Value::array({{{"cumlativeXP", 0}}, {{"cumlativeXP", 0}}}));
  EXPECT_DOUBLE_EQ(flat.getCompletionPercentToNextLevel(1, 0), 1.0);
  for (const Value& missing : {Value(), Value::array()}) {
    engine::LevelManager none;
    none.init(missing);
    at(1, 0);
    none.addXp(1000);
    EXPECT_EQ(u().getLevelNumber(), 1);
    EXPECT_FALSE(none.hasLevelUp());
    EXPECT_EQ(none.getLevelUpAward(), 0);
    EXPECT_DOUBLE_EQ(none.getCompletionPercentToNextLevel(1, 10), 1.0);
  }
}

class MasteryManager : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::MASTERY_CAP.reset();
    // Three thresholds give levels 1 to 3; below 10 the item is at level 0.
    mm.init(Value::array({{{"id", "card1"}, {"levelXp", {10, 30, 60}}}}));
  }
  void TearDown() override {
    engine::MASTERY_CAP.reset();
    Fixture::TearDown();
  }
  engine::MasteryManager mm;
};

TEST_F(MasteryManager, LevelsAlongTheItemsCurve) {
  struct Case {
    double xp;
    std::int64_t level;
  } cases[] = {{0, 0}, {10, 1}, {59, 2}, {60, 3}, {500, 3}};
  for (const auto& c : cases) EXPECT_EQ(mm.getLevelForKeyAndXp("card1", c.xp), c.level) << c.xp;
  EXPECT_EQ(mm.getLevelForKeyAndXp("nope", 5), 0);
  // Between 10 and 30, so (20 - 10) / (30 - 10) = 0.5; beyond the last threshold it stays at 1.
  EXPECT_DOUBLE_EQ(mm.getCompletionPercentToNextMastery("card1", 20), 0.5);
  EXPECT_DOUBLE_EQ(mm.getCompletionPercentToNextMastery("card1", 70), 1.0);
}

TEST_F(MasteryManager, AddMasteryRaisesSeveralLevelsAndStopsAtTheCap) {
  // Unlike player levels, one addition can pass several thresholds: 35 lies beyond both 10 and 30,
  // so the item goes from 0 to 2.
  mm.addMastery("card1", 35);
  EXPECT_EQ(mm.getMasteryLevelForItem("card1"), 2);
  EXPECT_TRUE(mm.hasMasteryUpForItem("card1"));
  mm.addMastery("card1", 1);
  EXPECT_FALSE(mm.hasMasteryUpForItem("card1"));
  // The cap equals the level already reached, so the next 100 are refused and experience stays at
  // 35 + 1 = 36. Completion then reads 1.0 although 60 is still far off.
  engine::MASTERY_CAP = 2;
  mm.addMastery("card1", 100);
  EXPECT_EQ(mm.getMasteryXpForItem("card1"), 36);
  EXPECT_DOUBLE_EQ(mm.getCompletionPercentToNextMastery("card1", 36), 1.0);
}

}  // namespace
