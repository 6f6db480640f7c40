/*
 * Plays the daily bonus popup from offer to payout. offer() fills the user's bonus record, open()
 * builds the popup and lets it grow to full size, and a tap on one of the boxes credits the
 * amount, claims it, saves and later closes the popup. A strip of seven day pictures shows how far
 * the run has come. The offer must be set before the popup opens, as the popup is built from it.
 */
#include "game-engine/ui/daily-bonus.h"

#include "game-engine/application-globals.h"
#include "platform/system/files.h"
#include "reward-fixture.h"

namespace {

using engine::DailyBonus;
using platform::Value;

class DailyBonusTest : public enginetest::RewardTest {
 protected:
  // An offer of that run and amount, within its day.
  void offer(double streak, double amount) {
    // The clock stands 60 s past the award time, so the bonus is already due.
    user().server_time = 10'000 + 60;
    user().daily_bonus = Value{{"streak", streak}, {"amount", amount}, {"next_award_time", 10'000}};
  }
  void SetUp() override {
    RewardTest::SetUp();
    engine::soundManager->loadSound(engine::DEFAULT_BONUS_CLICK_SOUND);
  }
  std::shared_ptr<DailyBonus> open() {
    auto popup = std::make_shared<DailyBonus>();
    popup->init(scene, [this] { ++awards; });
    loop().advance(500);  // the opening growth
    return popup;
  }
  std::vector<std::string> strip(const DailyBonus& popup) {
    std::vector<std::string> days;
    // Slots run from 1 to 7 to match the day numbers; an empty slot reads as "gone" instead of
    // being followed.
    for (int d = 1; d <= 7; ++d) days.push_back(popup.dayImages[d] ? popup.dayImages[d]->path() : "gone");
    return days;
  }
  static constexpr double kBoxY = 384;
  // Box centres are 250 apart around the middle one: 262, 512 and 762.
  static double boxX(int n) { return 512 + (n - 2) * 250; }
  int awards = 0;
};

TEST_F(DailyBonusTest, TheStripShowsTheRunAndThePickMarksToday) {
  const std::string q = engine::KORVANEL_DAILY_BONUS_QUESTION;
  // Days count from 1, the picture table from 0.
  auto day = [](int d) { return engine::KORVANEL_DAILY_BONUS_DAY[d - 1]; };
  struct Case {
    double streak;
    std::vector<std::string> before, after;
  } cases[] = {
      {1, {q, q, q, q, q, q, q}, {day(1), q, q, q, q, q, q}},
      {3, {day(1), day(2), q, q, q, q, q}, {day(1), day(2), day(3), q, q, q, q}},
      {7, {day(1), day(2), day(3), day(4), day(5), day(6), q},
       {day(1), day(2), day(3), day(4), day(5), day(6), day(7)}},
      {9, {day(1), day(2), day(3), day(4), day(5), day(6), day(7)},
       {day(1), day(2), day(3), day(4), day(5), day(6), day(7)}},
      // A run from the server beyond any whole-number range is still past a week.
      {1e12, {day(1), day(2), day(3), day(4), day(5), day(6), day(7)},
       {day(1), day(2), day(3), day(4), day(5), day(6), day(7)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.streak);
    offer(c.streak, 100);
    auto popup = open();
    EXPECT_EQ(strip(*popup), c.before);
    tap(boxX(1), kBoxY);
    EXPECT_EQ(strip(*popup), c.after);
    // The cap comes before the cast because 1e12 does not fit an int. A run of 3 marks slot 3;
    // runs of 7 and more mark slot 7.
    EXPECT_EQ(popup->dayImages[static_cast<int>(std::min(c.streak, 7.0))]->xScale(), 0.7);
    popup->close();
  }
}

TEST_F(DailyBonusTest, OnePickCreditsClaimsAndSavesOnce) {
  offer(2, 250);
  auto popup = std::make_shared<DailyBonus>();
  popup->init(scene, [this] { ++awards; });
  EXPECT_EQ(popupLayer->scale().x, 0);
  loop().advance(250);
  EXPECT_NEAR(popupLayer->scale().x, 0.5, 0.05);
  loop().advance(250);
  EXPECT_EQ(popupLayer->scale().x, 1);
  EXPECT_EQ(popup->dayImages[1]->path(), engine::KORVANEL_DAILY_BONUS_DAY[0]);

  int clicksBefore = clicks;
  down(boxX(2), kBoxY);
  EXPECT_EQ(clicks, clicksBefore + 1);  // the button's click on touch-down
  up(boxX(2), kBoxY);
  EXPECT_EQ(clicks, clicksBefore + 2);  // then the bonus sound
  EXPECT_EQ(user().getPremiumCurrency(), 250);
  EXPECT_EQ(awards, 1);
  EXPECT_EQ(api->bonusClaims, 1);
  EXPECT_FALSE(user().hasDailyBonus());
  EXPECT_EQ(api->gameDataSaves, 1);
  EXPECT_TRUE(platform::files::exists("", engine::USER_DATA_FILENAME));
  EXPECT_TRUE(has(texts(popup->popupGroup), "+250"));
  EXPECT_FALSE(popup->button2->bounds.alive());

  tap(boxX(3), kBoxY);  // clicks and darkens, credits nothing
  tap(boxX(2), kBoxY);  // where the picked box was
  EXPECT_EQ(user().getPremiumCurrency(), 250);
  EXPECT_EQ(awards, 1);
  EXPECT_EQ(api->bonusClaims, 1);
  EXPECT_EQ(api->gameDataSaves, 1);

  // The popup closes itself about 3 s after the pick: still there after 2900 ms, gone 200 ms
  // later. Its layer is left at full scale.
  loop().advance(2900);
  EXPECT_TRUE(popup->popupGroup.alive());
  loop().advance(200);
  EXPECT_FALSE(popup->popupGroup.alive());
  EXPECT_TRUE(log.contains("closing daily bonus now"));
  EXPECT_EQ(popupLayer->scale().x, 1);
}

TEST_F(DailyBonusTest, OnlyAPickClosesItUnlessNoBoxCanBeDrawn) {
  int lobbyTouches = 0;
  engine::createButtonWithOptions({.defaultImage = "btn_200x100.png", .x = 100, .y = 100, .group = scene,
                                   .action = [&](engine::Button&, const platform::TouchEvent&) { ++lobbyTouches; }});
  offer(1, 100);
  auto popup = open();
  // With boxes on offer there is no close button, so a pick is the way out. The lobby button lies
  // under the popup at 100, 100, and its count staying at zero shows that touches do not pass
  // through.
  EXPECT_FALSE(popup->closeButton);
  tap(100, 100);
  EXPECT_EQ(lobbyTouches, 0);
  std::size_t built = scene->numChildren();
  popup->init(scene, {});  // a second init builds nothing
  EXPECT_EQ(scene->numChildren(), built);
  popup->close();
  popup->close();

  // With no offer to read, no boxes are drawn and a close button appears instead, so the player is
  // not stuck behind a popup that blocks the lobby.
  user().daily_bonus.reset();  // the run is unknown
  auto lost = open();
  EXPECT_FALSE(lost->button1);
  ASSERT_TRUE(lost->closeButton);
  tap(100, 100);
  EXPECT_EQ(lobbyTouches, 0);
  tap(lost->closeButton->x, lost->closeButton->y);
  EXPECT_FALSE(lost->popupGroup.alive());
  tap(100, 100);
  EXPECT_EQ(lobbyTouches, 1);
}

}  // namespace
