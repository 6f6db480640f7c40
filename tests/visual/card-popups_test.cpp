// The card scene's result screens drawn in a hidden window with the generated art: a win
// banner, the level-up popup over the unlock popup, a completed collection and the bonus
// game's board and result, kept as artefacts.
#include <gtest/gtest.h>

#include "../tinselpark/card-scene-fixture.h"
#include "display-texts.h"
#include "game-engine/level-manager.h"
#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/system/image-buffer.h"
#include "program-run.h"
#include "tinselpark/bonus-game-scene.h"
#include "tinselpark/card-popups.h"
#include "tinselpark/quintarels-application.h"

using platform::TouchPhase;
using platform::Value;

namespace {

// Adds a hidden window and a renderer to the card scene's fixture, so that a scene driven by hand
// can also be drawn, saved and read back pixel by pixel.
class CardPopupScreens : public gametest::CardSceneTest {
 protected:
  // The base is set up first, and the window must be open before the renderer is made from it. The
  // assertion stops the setup there if no window could be opened.
  void SetUp() override {
    CardSceneTest::SetUp();
    tinselpark::CARD_SCENE_PATH = "tinselpark/card-scene";
    tinselpark::BACKGROUND_IMAGE = "assets/quintarels/lobby/background.png";
    tinselpark::FOOTER_IMAGE = "assets/quintarels/lobby/footer/footer_i5.png";
    platform::Display::instance().setTextMeasurer(std::make_shared<platform::TtfTextMeasurer>());
    window = platform::sdl::Window::open({.viewWidth = 960, .viewHeight = 640, .hidden = true});
    ASSERT_TRUE(window);
    renderer = std::make_unique<platform::sdl::TreeRenderer>(window->renderer());
    engine::levelCurve = std::make_unique<engine::LevelManager>();
    // Rows stand for levels counted from 1: the fourth asks for 10 points and awards 500, and the
    // fifth is far out of reach.
    engine::levelCurve->init(Value::array({{{"cumlativeXP", 0}}, {{"cumlativeXP", 0}}, {{"cumlativeXP", 0}},
                                           {{"cumlativeXP", 10}, {"gameCurrencyAward", 500}},
                                           {{"cumlativeXP", 100000}}}));
    engine::levelCurve->hasLevelUp();
  }
  // Goes in the reverse order of the setup: the renderer draws through the window's own renderer,
  // so it is dropped before the window, and the base comes last.
  void TearDown() override {
    renderer.reset();
    window.reset();
    engine::levelCurve.reset();
    tinselpark::unlockPopup.reset();
    CardSceneTest::TearDown();
  }
  // Draws the display tree as it stands, without advancing the clock, so a test must advance the
  // loop first. A failed write is reported but the image is still returned.
  platform::ImageBuffer shoot(const std::string& name) {
    renderer->render(platform::Display::instance());
    auto img = platform::sdl::readPixels(window->renderer());
    EXPECT_TRUE(platform::writePng(img, (visualtest::artefacts() / (name + ".png")).string()));
    return img;
  }
  // Every one of the texts is painted on screen.
  static void expectShown(const std::vector<std::string>& wanted) {
    auto seen = displaytest::paintedTexts();
    std::string all;
    for (const auto& t : seen) all += " | " + t;
    // The joined list of painted texts goes into the message, so a failure shows what was on
    // screen instead.
    for (const auto& t : wanted) EXPECT_TRUE(displaytest::has(seen, t)) << "\"" << t << "\" missing from" << all;
  }
  static std::array<int, 3> rgb(const platform::ImageBuffer& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
  }
  std::unique_ptr<platform::sdl::Window> window;
  std::unique_ptr<platform::sdl::TreeRenderer> renderer;
};

TEST_F(CardPopupScreens, WinBannerAndTheLevelUpPopupOverTheUnlockPopup) {
  // The fourth level is put at 100000 points here, so that the win raises no level and the banner
  // is photographed without a popup over it.
  engine::levelCurve->init(Value::array({{{"cumlativeXP", 0}}, {{"cumlativeXP", 0}}, {{"cumlativeXP", 0}},
                                         {{"cumlativeXP", 100000}}}));
  setPayTable(Value::array({gametest::cardRow(10)}));
  show();
  settleByHand();
  platform::loop().advance(700);
  auto banner = shoot("card-win-banner");
  // The first scene is ended before the curve, cards and pay table change for the second one.
  engine::sceneManager->endCurrent();

  // Now 10 points reach the fourth level, which is where the 4 and the 500 expected in the popup
  // come from.
  engine::levelCurve->init(Value::array({{{"cumlativeXP", 0}}, {{"cumlativeXP", 0}}, {{"cumlativeXP", 0}},
                                         {{"cumlativeXP", 10}, {"gameCurrencyAward", 500}},
                                         {{"cumlativeXP", 100000}}}));
  // The required level equals the level about to be reached, so this card is the one the unlock
  // popup names.
  tinselpark::CardFactory::setCards(Value::array({{{"id", 7}, {"name", "Gold Rush"}, {"requiredLevel", 4},
                                                   {"lobbyImageName", "assets/quintarels/cards/lucky_fruit/lobby.png"}}}));
  setPayTable(Value::array({gametest::cardRow(0)}));
  tinselpark::CardScene& s = show();
  settleByHand();
  platform::loop().advance(3000);
  auto levelUp = shoot("card-level-up-popup");
  // The point is the middle of the 960 x 640 view, where the popup should cover what the banner
  // shot showed.
  EXPECT_NE(rgb(levelUp, 480, 320), rgb(banner, 480, 320));
  expectShown({"Level Up!!", "4", "Prize:", "500", "Share"});
  // Closed, the unlock popup beneath shows.
  for (auto& p : s.widgets.cardPopups)
    if (auto l = std::dynamic_pointer_cast<tinselpark::LevelUpPopup>(p)) tap(l->closeButton->x, l->closeButton->y);
  platform::loop().advance(100);
  shoot("card-unlock-popup");
  expectShown({"New Card Unlocked!!!", "Gold Rush", "Continue", "Play Now"});
  // Share was among the level-up popup's texts, so its absence shows that popup has gone and is
  // not merely drawn along with the other.
  EXPECT_FALSE(displaytest::has(displaytest::paintedTexts(), "Share"));
}

TEST_F(CardPopupScreens, ACompletedCollection) {
  engine::collectionManager = std::make_unique<engine::CollectionManager>();
  // The 130 given here is the prize looked for in the popup.
  engine::collectionManager->setCollections(gametest::fruitCollection(130));
  engine::globalAppUser->addCardScratched();
  show();
  settleByHand();
  platform::loop().advance(1500);
  shoot("card-collection-complete-popup");
  expectShown({"Collection Complete!", "You got them all!", "Prize:", "130", "Continue"});
}

TEST_F(CardPopupScreens, BonusGameBoardAndResult) {
  Value row = gametest::cardRow(0);
  row["bonusGame"] = true;
  setPayTable(Value::array({row}));
  // This id must match the one in the bonus game list below, and the pay table's row must carry
  // the bonusGame flag.
  engine::currentCard["bonusGameId"] = 3;
  tinselpark::CardFactory::setBonusGames(Value::array(
      {{{"id", 3},
        {"boardImage", "assets/quintarels/bonus/board.png"},
        {"startImage", "assets/quintarels/bonus/spot.png"},
        {"locations", {{{"x", -200}, {"y", -60}}, {{"x", 0}, {"y", -60}}, {{"x", 200}, {"y", -60}},
                       {{"x", -100}, {"y", 80}}, {{"x", 100}, {"y", 80}}}},
        {"prizes", {{{"image", "assets/quintarels/bonus/prize_gold.png"}, {"prize", 10}},
                    {{"image", "assets/quintarels/bonus/prize_silver.png"}, {"prize", 5}},
                    {{"image", "assets/quintarels/bonus/prize_none.png"}, {"prize", 0}},
                    {{"image", "assets/quintarels/bonus/prize_silver.png"}, {"prize", 5}},
                    {{"image", "assets/quintarels/bonus/prize_none.png"}, {"prize", 0}}}},
        {"numChances", 3},
        {"message", "Pick three spots and win their prizes!"}}}));
  // With a single row at 100 the draw has one possible outcome, so the run does not depend on
  // chance.
  engine::betManager->setBonusPayTable(Value::array({{{"probability", 100}, {"symbols", {1, 2, 3}}}}));
  show();
  settleByHand();
  platform::loop().advance(50);
  auto* b = tinselpark::currentBonusGameScene();
  ASSERT_TRUE(b);
  shoot("bonus-game-intro");
  tap(b->introButton->x, b->introButton->y);
  // Spots are placed relative to (480, 270): the first, at (-200, -60), is tapped at (280, 210),
  // and the second, at (0, -60), at (480, 210).
  tap(280, 210);
  tap(480, 210);
  platform::loop().advance(300);
  shoot("bonus-game-board");
  // The fifth spot, at (100, 80), gives (580, 350). It is the third of three chances, so the board
  // had to be photographed before this tap.
  tap(580, 350);
  platform::loop().advance(3000);
  // Checked before the shot, so that a picture of the unfinished board is not kept as the result.
  ASSERT_TRUE(b->resultGroup.alive());
  shoot("bonus-game-result");
}

}  // namespace
