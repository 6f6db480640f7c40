/*
 * Checks how a category manager decides what the user owns and how it picks random categories from
 * the owned or the locked ones. Ownership is stored in the user record, mastery in a separate
 * manager handed to init(), and the lookup by id in a mapping shared between managers. Asking
 * about ownership can change the user: a free category is bought the first time it is looked at.
 */
#include "game-engine/category-manager.h"

#include "progression-fixture.h"

using platform::Value;

namespace {

class CategoryManager : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::requireModule(engine::kCategoryManagerModule);
    mastery.init(Value::array({{{"id", 1}, {"levelXp", {10, 30}}}, {{"id", 2}, {"levelXp", {10}}}}));
    manager.init(Value::array({{{"id", 1}, {"name", "Art"}, {"free", false}, {"price", 5}},
                               {{"id", 2}, {"name", "Film"}, {"free", true}},
                               {{"id", 3}, {"name", "Maps"}, {"free", "yes"}},
                               {{"id", 4}, {"name", "Food"}}}),
                 &mastery);
  }
  // Keeps the ids as Values, so a number and a text that spells it stay different in comparisons.
  std::vector<Value> ids(const Value& records) {
    std::vector<Value> out;
    for (const Value& r : records) out.push_back(r["id"]);
    return out;
  }
  // Declared before `manager`, which holds on to its address, so that it is destroyed after it.
  engine::MasteryManager mastery;
  engine::CategoryManager manager;
};

TEST_F(CategoryManager, OwnershipIsExactAndFreeCategoriesAreTakenOnce) {
  u().buyCategory("1");  // a text that spells 1 is not 1
  EXPECT_FALSE(manager.isOwned(1));
  u().buyCategory(1);
  EXPECT_TRUE(manager.isOwned(1));
  EXPECT_FALSE(manager.isOwned(3));  // free only when exactly true
  EXPECT_TRUE(manager.isOwned(2));
  EXPECT_TRUE(manager.isOwned(2));
  EXPECT_TRUE(manager.isOwned(1));
  u().buyCategory(1);
  // Each id is bought once, however often it is looked at or bought again.
  EXPECT_EQ(u().getCategories(), Value::array({"1", 1, 2}));
  EXPECT_FALSE(manager.isOwned(99));
}

TEST_F(CategoryManager, AllCategoriesWriteOwnMasteryAndProgress) {
  u().buyCategory(1);
  u().buyCategory(4);
  // With thresholds 10 and 30, 20 XP is level 1 with progress (20 - 10) / (30 - 10) = 0.5. The
  // text "1" reaches id 1 here, unlike in the ownership check.
  mastery.addMastery("1", 20);
  Value all = manager.getAllCategories();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["own"], 1);
  EXPECT_EQ(all[0]["mastery"], 1);
  EXPECT_DOUBLE_EQ(all[0]["progress"].get<double>(), 0.5);
  EXPECT_EQ(all[1]["own"], 1);  // free, taken into ownership
  EXPECT_EQ(all[2]["own"], 0);
  EXPECT_FALSE(all[2].contains("mastery"));
  // Owned without mastery data: level 0, progress 1.
  EXPECT_EQ(all[3]["mastery"], 0);
  EXPECT_EQ(all[3]["progress"], 1);
  // The keys stay written in the manager's own records.
  EXPECT_EQ(manager.categories[0]["own"], 1);
}

TEST_F(CategoryManager, PicksAreRandomWithoutRepeatsAndStopWhenThePoolIsEmpty) {
  u().buyCategory(1);
  script({2, 1});  // the second of [1, 2], then the only one left
  // Three are asked for but only two are owned, so the result is shorter instead of repeating one.
  Value unlocked = manager.getUnlockedCategories(3);
  EXPECT_EQ(ids(unlocked), (std::vector<Value>{2, 1}));
  EXPECT_EQ(ids(manager.getLockedCategories(5)).size(), 2u);  // 3 and 4
  EXPECT_TRUE(log.contains("number of categories to retreive"));

  // With 3 and 4 bought as well, nothing is locked, and the answer is an empty list.
  u().buyCategory(3);
  u().buyCategory(4);
  EXPECT_TRUE(manager.getLockedCategories(2).empty());
}

TEST_F(CategoryManager, AskingForNoneStillTakesFreeCategories) {
  // Ownership is settled even when no picks are wanted, so the free category 2 ends up in the
  // user's list.
  EXPECT_TRUE(manager.getUnlockedCategories(0).empty());
  EXPECT_EQ(u().getCategories(), Value::array({2}));
}

TEST_F(CategoryManager, MappingIsSharedAndLaterRecordsReplaceEarlierOnes) {
  engine::CategoryManager second;
  second.init(Value::array({{{"id", 2}, {"name", "Films"}}}), &mastery);
  // `manager` was never given this record; it sees the new name through the shared mapping. Id 1
  // from the first init() survives, and lookup is exact about the id's type.
  EXPECT_EQ(manager.getCategory(2)["name"], "Films");
  EXPECT_EQ(second.getCategory(1)["name"], "Art");
  EXPECT_TRUE(manager.getCategory("2").is_null());
}

}  // namespace
