/*
 * Opens the prizes popup with lists of different lengths and checks its texts, its scroll limits
 * and the static flag that lets one popup be open at a time. The flag ties the tests' steps
 * together: a view has to be closed, or removed with its scene, before another can be built.
 * Positions are worked out from a 600x680 panel in the middle of a 1024x768 screen.
 */
#include "game-engine/prizes-popup.h"

#include "game-engine/application.h"
#include "platform/scene/scene-manager.h"
#include "reward-fixture.h"

namespace {

using engine::PrizesView;
using platform::Value;

class PrizesViewTest : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    engine::requireModule(engine::kPrizesPopupModule);
    // These names must be set before a view is opened, because the panel size behind the positions
    // used below comes from the picture's name.
    engine::KORVANEL_PRIZES_BACKGROUND_FILE = "prizes_600x680.png";
    engine::KORVANEL_PRIZE_CELL_FILE = "cell_560x70.png";
    engine::KORVANEL_PROFILE_CLOSE_BUTTON_FILE = "close_48x48.png";
    addAsset("cell_560x70.png", "");
    addAsset("prizes_600x680.png", "");
  }
  static std::shared_ptr<PrizesView> open(const std::optional<Value>& prizes) {
    auto view = std::make_shared<PrizesView>();
    view->init(prizes);
    return view;
  }
  // What the popup writes (its touch catcher is an empty text).
  static std::vector<std::string> texts(const platform::Handle<platform::Group>& g) {
    auto all = RewardTest::texts(g);
    std::erase(all, "");
    return all;
  }
  // Rows count from 1, so rows(2) holds "Place 1" with 1000 and "Place 2" with 2000.
  static Value rows(int n) {
    Value list = Value::array();
    for (int i = 1; i <= n; ++i) list.push_back({{"description", "Place " + std::to_string(i)}, {"amount", 1000 * i}});
    return list;
  }
  // The close button's centre: 20 in from the panel's top-right corner.
  void pressClose() { tap(512 + 300 - 20, 384 - 340 + 20); }
};

TEST_F(PrizesViewTest, ShowsTheRowsInOrderAndOnlyOneAtATime) {
  auto view = open(rows(2));
  ASSERT_TRUE(PrizesView::loaded);
  auto shown = texts(view->group);
  EXPECT_EQ(shown, (std::vector<std::string>{"Prizes!", "Place 1", "1000", "Place 2", "2000"}));
  ASSERT_TRUE(view->list);
  EXPECT_EQ(view->list->rowCount(), 2u);

  // While the first view is open, init() on another draws nothing and leaves the open one as it
  // was; the caller still gets an object, but without a live group.
  auto second = open(rows(5));
  EXPECT_FALSE(second->group.alive());
  EXPECT_EQ(texts(view->group).size(), 5u);

  pressClose();
  EXPECT_FALSE(PrizesView::loaded);
  EXPECT_FALSE(view->group.alive());
  auto again = open(rows(1));
  EXPECT_TRUE(again->group.alive());
  EXPECT_TRUE(has(texts(again->group), "Place 1"));
}

TEST_F(PrizesViewTest, WithoutAListOnlyThePanelAndAnEmptyListOnlyTheTitle) {
  // No list and an empty list differ: without one there is neither title nor list object, while an
  // empty array gives the title and a list of no rows.
  auto bare = open(std::nullopt);
  EXPECT_TRUE(texts(bare->group).empty());
  EXPECT_FALSE(bare->list);
  pressClose();
  auto empty = open(Value::array());
  EXPECT_EQ(texts(empty->group), std::vector<std::string>{"Prizes!"});
  EXPECT_EQ(empty->list->rowCount(), 0u);
}

TEST_F(PrizesViewTest, EveryRowCanBeScrolledIntoTheBand) {
  // 1024 x 768, the panel 600 x 680 at the centre: the band runs from 184 to 710.
  auto view = open(rows(12));
  auto& list = *view->list;
  // For 12 rows the list moves between 309 at the top and 768 - 66.5 - 960 = -258.5 at the bottom.
  EXPECT_DOUBLE_EQ(list.maxY(), 384 - 75);
  EXPECT_DOUBLE_EQ(list.minY(), 768 - 66.5 - 12 * 80);
  list.scrollTo(-10000);
  // The last row's bottom lies inside the band at the lowest position.
  EXPECT_LE(list.position() + list.rowTop(11) + 80, 710);
  list.scrollTo(10000);
  EXPECT_DOUBLE_EQ(list.position(), 384 - 75);
  // For three rows the same sum would give 461.5, which is above the top position of 309, so a
  // short list gets 150 instead.
  EXPECT_DOUBLE_EQ(PrizesView::lowestPosition(3), 150);

  // A drag over the rows scrolls; the close button still answers above the list.
  down(512, 500);
  for (int y = 490; y >= 300; y -= 10) move(512, y);
  up(512, 300);
  EXPECT_LT(list.position(), 384 - 75);
  pressClose();
  EXPECT_FALSE(PrizesView::loaded);
}

TEST_F(PrizesViewTest, GoingWithItsSceneClearsTheOpenFlag) {
  platform::SceneRegistry::add("test/board", [] { return std::make_unique<platform::Scene>(); });
  engine::sceneManager = std::make_unique<platform::SceneManager>(0);
  engine::sceneManager->show("test/board");
  loop().advance(20);
  {
    // The test's own pointer ends with this block, yet the popup stays open: the flag is still set
    // afterwards and is cleared by the change of scene, without close() being called.
    auto view = open(rows(3));
    ASSERT_TRUE(view->group.alive());
  }
  EXPECT_TRUE(PrizesView::loaded);
  engine::sceneManager->show("test/board");
  loop().advance(20);
  EXPECT_FALSE(PrizesView::loaded);
  auto next = open(rows(1));
  EXPECT_TRUE(next->group.alive());
  engine::sceneManager.reset();
}

}  // namespace
