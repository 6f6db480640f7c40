/*
 * Opens the prize popup and the achievement view over the reward setup and closes them by tapping
 * where their close buttons are. The prize popup is guarded by a static loaded flag that its
 * objects share: init sets it, close clears it, and an init made while it is set does nothing.
 */
#include "game-engine/tournament-award-popup.h"

#include "game-engine/achievement-view.h"
#include "game-engine/popup-manager.h"
#include "reward-fixture.h"

namespace {

using engine::TournamentAwardPopup;
using platform::Value;

class TournamentAwardPopupTest : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    engine::requireModule(engine::kTournamentAwardPopupModule);
    engine::requireModule(engine::kAchievementViewModule);
    // The file name gives the panel its size, 600 x 400, through the fixture's decoder.
    engine::KORVANEL_PROFILE_BACKGROUND_FILE = "panel_600x400.png";
  }
  void TearDown() override {
    // The flag outlives the popup objects, so a test that ends with one open would keep the next
    // from opening any.
    TournamentAwardPopup::loaded = false;
    RewardTest::TearDown();
  }
  // The amounts come as a whole number and as 2000.0, which must show as "2000". The last entry is
  // no object, and init has to get past it.
  const Value prizes = Value::array({{{"description", "First place"}, {"amount", 5000}},
                                     {{"description", "Second place"}, {"amount", 2000.0}},
                                     "not a prize"});
};

TEST_F(TournamentAwardPopupTest, ShowsThePrizesAndOnlyOneAtATime) {
  TournamentAwardPopup a, b;
  a.init(prizes);
  ASSERT_TRUE(a.popupGroup.alive());
  auto shown = texts(a.popupGroup);
  for (const char* t : {"Prizes", "First place", "5000", "Second place", "2000"}) EXPECT_TRUE(has(shown, t)) << t;
  EXPECT_EQ(a.popupGroup->level(), engine::KORVANEL_CLAN_DETAILS_LEVEL);
  EXPECT_EQ(a.layer, platform::display::layer(engine::LEVEL_UP_LAYER));

  // Counted before two refused calls: a is open already, and b is stopped by the flag that a set.
  std::size_t parts = a.popupGroup->numChildren();
  a.init(Value::array());
  b.init(prizes);
  EXPECT_EQ(a.popupGroup->numChildren(), parts);
  EXPECT_FALSE(b.popupGroup.alive());

  // The panel and the backdrop swallow touches; the close button closes.
  tap(engine::viewWidth / 2, engine::viewHeight / 2);
  tap(5, 5);
  EXPECT_TRUE(a.popupGroup.alive());
  tap(a.detailsCloseButton->x, a.detailsCloseButton->y);
  EXPECT_FALSE(a.popupGroup.alive());
  EXPECT_FALSE(TournamentAwardPopup::loaded);

  b.init(prizes);
  EXPECT_TRUE(b.popupGroup.alive());
  b.close();
  b.close();  // only clears the flag again
  EXPECT_FALSE(TournamentAwardPopup::loaded);
}

class AchievementViewTest : public TournamentAwardPopupTest {};

TEST_F(AchievementViewTest, OpensEmptyAndTheCloseButtonRemovesIt) {
  user().getGameData()["achievements"] = {{"first_win", {{"progress", 100}, {"state", "done"}}}};
  auto view = std::make_shared<engine::AchievementView>();
  view->init();
  loop().advance(400);
  ASSERT_TRUE(view->group.alive());
  ASSERT_TRUE(view->list);
  // The record does hold an achievement, yet the list has no rows: init alone does not fill it
  // from the player's data.
  EXPECT_EQ(view->list->rowCount(), 0u);
  EXPECT_TRUE(view->achievements.empty());
  tap(view->closeButton->x, view->closeButton->y);
  EXPECT_FALSE(view->group.alive());
}

}  // namespace
