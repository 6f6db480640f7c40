/*
 * Follows a tournament result from the opening of its view to the payment. Collecting adds the
 * credits to the player, saves the game data, sends the result's id to the recorder and closes the
 * view, and the lobby comes up on a later turn of the loop. The credits are paid at the tap,
 * without waiting for the server's answer. The view grows in by scaling its whole popup layer, so
 * the state of that shared layer is checked as well.
 */
#include "game-engine/ui/tournament-result.h"

#include "game-engine/application.h"
#include "platform/scene/scene-manager.h"
#include "../test-app.h"
#include "reward-fixture.h"

namespace {

using engine::TournamentResult;
using platform::Value;

class TournamentResultTest : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    engine::application = std::make_unique<enginetest::TestApp>();
    // The factory runs when the lobby scene is built, so the counter tells how often that
    // happened.
    platform::SceneRegistry::add(enginetest::TestApp::kLobby, [this] {
      ++lobbyShown;
      return std::make_unique<platform::Scene>();
    });
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
  }
  void TearDown() override {
    engine::sceneManager.reset();
    engine::application.reset();
    RewardTest::TearDown();
  }
  static Value result(int id, std::optional<int> credits) {
    Value r{{"result_id", id}, {"name", "Weekly Coins"}, {"place", 3}};
    // Without credits the award key is left out altogether, which is not the same as an award of
    // 0.
    if (credits) r["award"] = {{"credits", *credits}};
    return r;
  }
  std::shared_ptr<TournamentResult> open(const Value& r) {
    auto view = std::make_shared<TournamentResult>();
    view->init(r);
    loop().advance(500);  // the opening growth
    return view;
  }
  void tapButton(const engine::Button& b) { tap(b.x, b.y); }
  int lobbyShown = 0;
};

TEST_F(TournamentResultTest, CollectCreditsOnceSavesAndShowsTheLobby) {
  auto view = std::make_shared<TournamentResult>();
  // Called directly and not through open(), because the layer has to be seen at scale 0 before the
  // growth runs.
  view->init(result(41, 250));
  auto shown = texts(view->group);
  for (const char* t : {"Tournament Results", "Weekly Coins", "Rank: 3", "Prize: ", "250", "Collect"})
    EXPECT_TRUE(has(shown, t)) << t;
  EXPECT_EQ(popupLayer->scale().x, 0);
  loop().advance(500);
  EXPECT_EQ(popupLayer->scale().x, 1);
  // The layer grows about the middle of the 1024 x 768 display, which is (512, 384).
  EXPECT_EQ(popupLayer->pivot(), (platform::PointF{512, 384}));

  down(view->collectButton->x, view->collectButton->y);
  up(view->collectButton->x, view->collectButton->y);
  EXPECT_EQ(user().getPremiumCurrency(), 250);
  EXPECT_EQ(api->gameDataSaves, 1);
  EXPECT_EQ(api->collected, std::vector<Value>{41});
  EXPECT_FALSE(view->group.alive());
  // Goes round the button, which left with the group: the view itself must remember that it has
  // paid.
  view->collectButtonTouched(result(41, 250));  // a second collect of the same view
  EXPECT_EQ(user().getPremiumCurrency(), 250);
  loop().advance(20);
  EXPECT_EQ(lobbyShown, 1);

  api->failure(Value());  // the server's answer is only logged
  EXPECT_TRUE(log.contains("TournamentResult:failure"));
  EXPECT_EQ(user().getPremiumCurrency(), 250);

  // A later reply that still lists the collected result does not bring it back.
  user().tournaments = Value::array({result(41, 250), result(42, 10)});
  engine::PlayerSaves::mergeStartupFetch(Value::object());
  ASSERT_TRUE(user().hasTournamentResult());
  EXPECT_EQ(user().getNextTournamentResult()["result_id"], 42);
}

TEST_F(TournamentResultTest, CloseAndResultsWithoutAPrizeCreditNothing) {
  auto view = open(result(7, std::nullopt));
  // A missing prize must not be shown as an amount of zero.
  EXPECT_FALSE(has(texts(view->group), "0"));
  std::size_t parts = view->group->numChildren();
  view->init(result(8, 100));  // a second init does nothing
  EXPECT_EQ(view->group->numChildren(), parts);
  tapButton(*view->collectButton);
  EXPECT_EQ(user().getPremiumCurrency(), 0);
  // The result is still reported as collected, although it paid nothing.
  EXPECT_EQ(api->collected, std::vector<Value>{7});

  auto closed = open(result(9, 500));
  tapButton(*closed->closeButton);
  EXPECT_FALSE(closed->group.alive());
  EXPECT_EQ(user().getPremiumCurrency(), 0);
  // Closing sent no collect for result 9: the one entry is still result 7.
  EXPECT_EQ(api->collected.size(), 1u);
  loop().advance(20);
  EXPECT_EQ(lobbyShown, 1);
}

TEST_F(TournamentResultTest, APrizeSentAsNumericTextPaysLikeANumber) {
  // Text pays when the whole of it is a number, exponent form included: "1.5e2" gives 150. Words,
  // empty text and a leading space give 0.
  for (auto [credits, paid] : {std::pair<Value, double>{"250", 250}, {"1.5e2", 150}, {"many", 0}, {"", 0}, {" 5", 0}}) {
    user().getGameData()["premium_currency"] = 0;
    Value r = result(50, 0);
    r["award"]["credits"] = credits;
    // Each round opens a new view on the same result id and is paid again, so the guard against
    // paying twice belongs to the view, not to the id.
    open(r)->collectButtonTouched(r);
    EXPECT_EQ(user().getPremiumCurrency(), paid) << credits.dump();
  }
}

TEST_F(TournamentResultTest, ClosingDuringTheGrowthLeavesTheLayerAtRest) {
  auto view = std::make_shared<TournamentResult>();
  view->init(result(43, 250));
  // Taken before the close, so the layer can still be looked at when the view is done with it.
  platform::LayerRef layer = view->layer;
  ASSERT_TRUE(layer);
  loop().advance(100);
  ASSERT_LT(layer->scale().x, 1);
  view->close();  // the grown-small button is hard to hit: the close it runs
  EXPECT_FALSE(view->group.alive());
  // The layer goes back for the next view: no growth of this one may still run on it.
  EXPECT_EQ(layer->scale().x, 1);
  // A marker value: a growth still running would carry the scale on towards 1.
  layer->setScale(0.5, 0.5);
  loop().advance(500);
  EXPECT_EQ(layer->scale().x, 0.5);
}

}  // namespace
