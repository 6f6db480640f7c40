// The card scene: buying, Instascratch, Next, the free-card run, the scratch surface and
// the card face, on a headless 960 x 640 view driven by the virtual clock.
#include <gtest/gtest.h>

#include "card-scene-fixture.h"
#include "game-engine/config-manager.h"
#include "game-engine/user-defaults.h"
#include "tinselpark/quintarels-application.h"

using gametest::CardSceneTest;
using gametest::CountingCardScene;
using platform::TouchPhase;
using platform::Value;
using tinselpark::CardScene;

namespace {

using CardSceneLayout = CardSceneTest;
using ScratchSurface = CardSceneTest;
using CardPlay = CardSceneTest;

// Every symbol's centre, row by row.
std::vector<std::pair<double, double>> symbolCentres() {
  std::vector<std::pair<double, double>> out;
  // Rows form the outer loop because the layout test compares entry i with valueText[i]; swapping
  // the loops would pair the symbols with the wrong positions.
  for (double y : CardSceneTest::kSymbolY)
    for (double x : CardSceneTest::kSymbolX) out.emplace_back(x, y);
  return out;
}

// A finger stroke through all eight symbols, ending with the release.
void strokeAllEight() {
  // The path is a sideways U: along the upper row at y 195, down the right side at x 830, then
  // back along the lower row at y 375. It passes over both rows in a single touch.
  CardSceneTest::touch(TouchPhase::Began, 400, 195);
  CardSceneTest::drag(400, 195, 830, 195);
  CardSceneTest::drag(830, 195, 830, 375, 4);
  // The finger is still down after this drag. The reveal waits for the touch to end, so each
  // caller sends its own Ended at (400, 375).
  CardSceneTest::drag(830, 375, 400, 375);
}

}  // namespace

// Fixes the geometry that the other tests rely on when they turn view points into mask points:
// subtract (340, 109), the cover's top left corner. The right and bottom edges follow from the
// mask size, 340 + 561 = 901 and 109 + 393 = 502.
TEST_F(CardSceneLayout, CoverSymbolsAndMaxPrizeSitWhereTheViewPutsThem) {
  CardScene& s = show();
  EXPECT_EQ(s.widgets.AREA_X_POSITION, 340);
  EXPECT_EQ(s.widgets.AREA_Y_POSITION, 109);
  auto cover = s.widgets.surface.slot(1).cover.lock();
  ASSERT_TRUE(cover);
  auto box = platform::Display::instance().screenBounds(*cover);
  ASSERT_TRUE(box);
  EXPECT_DOUBLE_EQ(box->x, 340);
  EXPECT_DOUBLE_EQ(box->y, 109);
  EXPECT_DOUBLE_EQ(box->x + box->w, 901);
  EXPECT_DOUBLE_EQ(box->y + box->h, 502);
  EXPECT_EQ(s.widgets.surface.slot(1).mask->width(), 561);
  EXPECT_EQ(s.widgets.surface.slot(1).mask->height(), 393);
  // Slot 2 waits one view height above.
  EXPECT_DOUBLE_EQ(s.widgets.surface.slot(2).cover.lock()->y(), 109 - 640);

  // Must stop the test on failure, since the loops below index eight entries without checking
  // again.
  ASSERT_EQ(s.widgets.valueText.size(), 8u);
  auto centres = symbolCentres();
  for (std::size_t i = 0; i < 8; ++i) {
    auto img = s.widgets.valueText[i].lock();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->x(), centres[i].first) << i;
    EXPECT_EQ(img->y(), centres[i].second) << i;
    // Ties each image to the drawn card: position i on screen has to carry symbol i of the data,
    // not merely sit in the right place.
    EXPECT_EQ(img->fields()["symbolNumber"], s.play.currentData->symbols[i]);
  }
  // The only described symbol shows its three-of-a-kind value times the bet; others -1 x 10.
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(s.widgets.valueNumbers[i].lock()->text(), s.play.currentData->symbols[i] == 1 ? "10" : "-10");
  EXPECT_EQ(s.widgets.maxPrizeLabel1.lock()->text(), "Max Prize");
  EXPECT_EQ(s.play.scratchLabelText, "Instascratch");
}

// A touch without movement buys the card and clears one round spot, but counts no symbol as
// scratched, even when it lands exactly on a symbol's centre. Marking takes a drag, as the stroke
// test shows.
TEST_F(ScratchSurface, TapErasesOneCoinLiftsTheCoversAndMarksNothing) {
  CardScene& s = show();
  tap(500, 300);  // between symbols
  EXPECT_TRUE(s.play.cardBought);
  EXPECT_EQ(coins(), 990);
  EXPECT_TRUE(s.play.propDRemoved);
  EXPECT_EQ(CountingCardScene::xpAnimations, 1);
  EXPECT_EQ(s.revealScratchedNumbers(), 0);
  // The mask holds one value per cover pixel, 255 for whole and 0 for erased. View point (500,
  // 300) becomes (500 - 340, 300 - 109) = (160, 191).
  auto& mask = *s.widgets.surface.slot(1).mask;
  // Transparent under the coin (centre at 160, 191 in the cover), whole elsewhere.
  EXPECT_EQ(mask.at(160, 191), 0);
  // Together with the next check this brackets the coin's reach: 30 pixels to the right of the
  // centre is fully cleared, 60 pixels is untouched.
  EXPECT_EQ(mask.at(160 + 30, 191), 0);
  EXPECT_EQ(mask.at(160 + 60, 191), 255);
  EXPECT_EQ(mask.at(10, 10), 255);
  // Each slot has its own mask, so scratching the visible card must leave the waiting one whole at
  // the same point.
  EXPECT_EQ(s.widgets.surface.slot(2).mask->at(160, 191), 255);
  // A tap alone never reveals.
  for (auto [x, y] : symbolCentres()) tap(x, y);
  EXPECT_EQ(s.revealScratchedNumbers(), 0);
  EXPECT_EQ(CountingCardScene::settlements, 0);
  EXPECT_EQ(CountingCardScene::xpAnimations, 1);
  EXPECT_EQ(logged(engine::QUINTARELS_SCRATCH_CARD_MANUAL), 2);  // the buying touch and the first after it
}

// Splits the card over two touches, one row of four symbols each. Marks have to add up across
// touches, 4 then 8, and the reveal comes only when a touch ends with all eight marked.
TEST_F(ScratchSurface, StrokeOverAllEightRevealsOnReleaseAndMarksSurviveBetweenTouches) {
  CardScene& s = show();
  touch(TouchPhase::Began, 400, 195);
  drag(400, 195, 830, 195);
  touch(TouchPhase::Ended, 830, 195);
  // This touch has ended with only half the symbols marked, so the card stays open and the next
  // stroke continues from 4.
  EXPECT_EQ(s.revealScratchedNumbers(), 4);
  touch(TouchPhase::Began, 830, 375);
  drag(830, 375, 400, 375);
  EXPECT_EQ(s.revealScratchedNumbers(), 8);
  EXPECT_EQ(s.play.scratchLabelText, "Instascratch") << "not while the finger moves";
  // All eight are marked here, yet nothing has been paid out; settlement is tied to the release,
  // not to the eighth mark.
  EXPECT_EQ(CountingCardScene::settlements, 0);
  touch(TouchPhase::Ended, 400, 375);
  EXPECT_EQ(s.play.scratchLabelText, "Next");
  EXPECT_EQ(CountingCardScene::settlements, 1);
  EXPECT_EQ(engine::globalAppUser->getCardsScratched(), 1);

  // After the reveal the finger still erases and never settles again.
  auto& mask = *s.widgets.surface.slot(1).mask;
  // Mask point (540, 380) is view point (880, 489), beside the end of the coming stroke. Checking
  // that it is whole first proves that the later change comes from that stroke.
  EXPECT_EQ(mask.at(540, 380), 255);
  touch(TouchPhase::Began, 700, 470);
  drag(700, 470, 880, 490);
  touch(TouchPhase::Ended, 880, 490);
  // View point (880, 479) lies 11 pixels above the stroke's end at (880, 490). The test asks only
  // for some erasure there, not for full transparency.
  EXPECT_LT(mask.at(540, 370), 255);
  EXPECT_EQ(CountingCardScene::settlements, 1);
}

// Runs the same kind of drag under four conditions in one scene. The order matters: the first two
// cases need an unbought card, the third buys it, and the last needs a bought card so that only
// the open popup can stop the scratching.
TEST_F(ScratchSurface, WhereATouchBeginsDecidesWhetherItScratches) {
  CardScene& s = show();
  // Begun off the card with nothing bought: nothing is bought, nothing erased.
  touch(TouchPhase::Began, 20, 600);
  drag(20, 600, 500, 300);
  touch(TouchPhase::Ended, 500, 300);
  // The drag ended on the card at (500, 300), so this shows that moving onto an unbought card is
  // not enough to buy it.
  EXPECT_FALSE(s.play.cardBought);
  EXPECT_EQ(s.widgets.surface.slot(1).mask->at(160, 191), 255);

  // Begun on a footer button: the button keeps the touch.
  auto bet = s.widgets.changeBetButton;
  touch(TouchPhase::Began, bet->x, bet->y);
  drag(bet->x, bet->y, 500, 300);
  touch(TouchPhase::Ended, 500, 300);
  EXPECT_FALSE(s.play.cardBought);
  EXPECT_EQ(s.widgets.surface.slot(1).mask->at(160, 191), 255);

  // A bought card: a touch begun off the card that moves onto it erases.
  tap(500, 300);
  ASSERT_TRUE(s.play.cardBought);
  // Starts left of the cover, whose edge is at x 340. Unlike the first case the card is already
  // paid for, so entering it with the finger down is allowed to erase.
  touch(TouchPhase::Began, 20, 300);
  drag(20, 300, 600, 250);
  touch(TouchPhase::Ended, 600, 250);
  EXPECT_EQ(s.widgets.surface.slot(1).mask->at(600 - 340, 250 - 109), 0);

  // While the coin store is open nothing scratches.
  s.play.popupVisible = true;
  // The flag is set directly instead of opening the store, which isolates its effect on touches.
  // The point (450, 450) is inside the cover, at mask point (110, 341), so a stroke would
  // otherwise clear it.
  touch(TouchPhase::Began, 450, 450);
  drag(450, 450, 460, 455, 2);
  touch(TouchPhase::Ended, 460, 455);
  EXPECT_EQ(s.widgets.surface.slot(1).mask->at(450 - 340, 450 - 109), 255);
}

// Steps the stroke by hand, without the clock, and records the range of the wiper in each row.
// Ticks 1 to 68 draw the upper row, ticks 69 to 137 the lower one, and tick 138 only finishes.
TEST_F(ScratchSurface, AutomaticStrokeRunsItsRowsIn138TicksOfGameTime) {
  CardScene& s = show();
  // Marks the card as bought directly, so the steps run on a bought card without a press, a charge
  // or the start delay.
  s.play.cardBought = true;
  auto& slot = s.widgets.surface.slot(1);
  double minX1 = 1e9, maxX1 = 0, minY1 = 1e9, maxY1 = 0, minX2 = 1e9, maxX2 = 0, minY2 = 1e9, maxY2 = 0;
  for (int tick = 1; tick <= 137; ++tick) {
    s.drawStep();
    double x = slot.wiperX, y = slot.wiperY;
    // Without the jitter the line starts at 320 - 150 = 170 and rises by 7 * 15 / 393 per tick,
    // about 0.27. Tick 1 gives 170 + 110 - 0.27 = 279.73, just under the row's upper bound of 280.
    if (tick == 1) {
      EXPECT_NEAR(y, 320 - 150 + 110 - 7 * 15.0 / 393, 1e-9) << "the run's first jitter is 110";
    } else if (tick == 2) {
      EXPECT_NEAR(y, 320 - 150 + 0 - 14 * 15.0 / 393, 1e-9) << "then it starts at 0";
    }
    bool first = tick <= 68;
    (first ? minX1 : minX2) = std::min(first ? minX1 : minX2, x);
    (first ? maxX1 : maxX2) = std::max(first ? maxX1 : maxX2, x);
    (first ? minY1 : minY2) = std::min(first ? minY1 : minY2, y);
    (first ? maxY1 : maxY2) = std::max(first ? maxY1 : maxY2, y);
  }
  // The wiper moves 7 pixels per tick. The upper row has 68 positions, 377 + 67 * 7 = 846; the
  // lower has 69, 393 + 68 * 7 = 869. A changed step or tick count shows up in these four limits.
  EXPECT_EQ(minX1, 377);
  EXPECT_EQ(maxX1, 846);
  EXPECT_EQ(minX2, 393);
  EXPECT_EQ(maxX2, 869);
  EXPECT_GE(minY1, 151.5);
  EXPECT_LE(maxY1, 280);
  EXPECT_GE(minY2, 331.5);
  EXPECT_LE(maxY2, 459);
  EXPECT_EQ(s.play.scratchLabelText, "Instascratch");
  s.drawStep();  // the 138th draws nothing and ends the stroke
  // The wiper is still at the last position of tick 137, which proves that the closing tick did
  // not move it.
  EXPECT_EQ(slot.wiperX, 869);
  EXPECT_EQ(s.play.scratchLabelText, "Next");
  EXPECT_EQ(*tinselpark::lastVariation, 5);
}

// Follows one press along its timeline: charge at once, first erasure at 0.4 s, end of the stroke
// at 1.78 s, settlement at 2.18 s. The advances below add up to 0.3, 0.5, 1.8 and 2.2 s, so each
// check falls between two of these moments.
TEST_F(CardPlay, InstascratchChargesOnceStrokesAfterAPauseAndSettlesOnce) {
  CardScene& s = show();
  platform::loop().setFrameMs(100);  // ten frames a second: the 0.01 s ticks catch up
  pressScratch(s);
  EXPECT_EQ(coins(), 990);
  EXPECT_EQ(logged(engine::QUINTARELS_SCRATCH_CARD_AUTO), 1);
  EXPECT_TRUE(s.autoStrokeActive());
  platform::loop().advance(300);
  EXPECT_FALSE(s.play.propDRemoved) << "the stroke starts 0.4 s after the press";
  platform::loop().advance(200);
  EXPECT_TRUE(s.play.propDRemoved);
  // A finger during the stroke erases and marks, but its end settles nothing.
  touch(TouchPhase::Began, 600, 300);
  drag(600, 300, 620, 310, 2);
  touch(TouchPhase::Ended, 620, 310);
  EXPECT_EQ(CountingCardScene::settlements, 0);
  platform::loop().advance(1300);  // 0.4 + 1.38 s after the press the stroke has ended
  EXPECT_EQ(s.play.scratchLabelText, "Next");
  EXPECT_EQ(CountingCardScene::settlements, 0);
  platform::loop().advance(400);
  EXPECT_EQ(CountingCardScene::settlements, 1);
  EXPECT_FALSE(s.autoStrokeActive());
  // Runs well past the settlement to catch a timer that would fire a second time.
  platform::loop().advance(3000);
  EXPECT_EQ(CountingCardScene::settlements, 1);
  EXPECT_EQ(coins(), 990);
}

// The tap has already paid the 10 coins, so the press only starts the stroke. 2.5 s is enough for
// the whole run, which settles at 2.18 s.
TEST_F(CardPlay, InstascratchAfterHandScratchingNeitherChargesNorLogs) {
  CardScene& s = show();
  tap(500, 300);
  pressScratch(s);
  platform::loop().advance(2500);
  EXPECT_EQ(coins(), 990);
  EXPECT_EQ(logged(engine::QUINTARELS_SCRATCH_CARD_AUTO), 0);
  EXPECT_EQ(CountingCardScene::settlements, 1);
}

// Covers the 0.4 s gap in which the label already says "Next" but the win is not yet paid. The old
// card must still be settled from its own result while the new one is loading.
TEST_F(CardPlay, NextInTheWindowBeforeSettlementStillSettlesTheOldCardOnce) {
  setPayTable(Value::array({gametest::cardRow(3)}));
  CardScene& s = show();
  pressScratch(s);
  platform::loop().advance(1800);  // the stroke has ended; settlement is 0.4 s after it
  ASSERT_EQ(s.play.scratchLabelText, "Next");
  ASSERT_EQ(CountingCardScene::settlements, 0);
  pressScratch(s);
  EXPECT_TRUE(s.play.cardLoading);
  // Next clears the purchase flag before the pending settlement runs, so that settlement cannot
  // depend on the flag still being set.
  EXPECT_FALSE(s.play.cardBought);
  platform::loop().advance(500);
  EXPECT_EQ(CountingCardScene::settlements, 1);
  EXPECT_EQ(coins(), 1020);  // paid 10, won 3 x 10
  // Brings the time since Next to 1.1 s, enough for the slide to finish and slot 2 to become the
  // current card.
  platform::loop().advance(600);
  EXPECT_FALSE(s.play.cardLoading);
  EXPECT_EQ(s.play.cardNumberVisible, 2);
  EXPECT_EQ(s.play.scratchLabelText, "Instascratch");
  EXPECT_EQ(CountingCardScene::settlements, 1);
  EXPECT_EQ(engine::globalAppUser->getCardsScratched(), 1);
  pressScratch(s);
  EXPECT_EQ(coins(), 1010) << "the next card is charged";
}

TEST_F(CardPlay, NextSlidesTheOtherSlotInWithAWholeCover) {
  CardScene& s = show();
  strokeAllEight();
  touch(TouchPhase::Ended, 400, 375);
  ASSERT_EQ(s.play.scratchLabelText, "Next");
  // Mask point (160, 86) is view point (500, 195), on the upper row of the stroke. It must be
  // erased now for the later check of a whole cover to mean anything.
  EXPECT_EQ(s.widgets.surface.slot(1).mask->at(160, 86), 0);
  pressScratch(s);
  platform::loop().advance(500);
  // The incoming cover travels from 109 - 640 to 109 in about a second, so after half of it y is
  // near -211. The tolerance of 40 leaves room for frame timing.
  EXPECT_NEAR(s.widgets.surface.slot(2).cover.lock()->y(), 109 - 320, 40) << "halfway down";
  platform::loop().advance(600);
  ASSERT_EQ(s.play.cardNumberVisible, 2);
  EXPECT_EQ(s.widgets.surface.slot(2).cover.lock()->y(), 109);
  EXPECT_EQ(s.widgets.surface.slot(1).cover.lock()->y(), 109 - 640) << "the outgoing slot waits above";
  EXPECT_EQ(s.widgets.valueText[0].lock()->y(), 195);
  EXPECT_EQ(s.revealScratchedNumbers(), 0);
  EXPECT_FALSE(s.play.propDRemoved);
  // The second card on slot 2, then back to slot 1, whose cover is whole again.
  strokeAllEight();
  touch(TouchPhase::Ended, 400, 375);
  ASSERT_EQ(s.play.scratchLabelText, "Next");
  EXPECT_EQ(s.widgets.surface.slot(2).mask->at(160, 86), 0);
  pressScratch(s);
  platform::loop().advance(1100);
  ASSERT_EQ(s.play.cardNumberVisible, 1);
  // Slot 1 was scratched on the first card and is now used again, so every pixel is checked, not
  // just those on the stroke.
  const auto& mask = s.widgets.surface.slot(1).mask->data();
  EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](std::uint8_t a) { return a == 255; }));
  EXPECT_EQ(CountingCardScene::settlements, 2);
  // Two cards at 10 coins each, with nothing won: 1000 - 20 = 980.
  EXPECT_EQ(coins(), 980);
}

// A free card costs nothing, but the player must still hold the bet to start it: with 9 coins
// against a bet of 10 both kinds of card are refused. With exactly 10, the paid card leaves 0 and
// the free one leaves 10.
TEST_F(CardPlay, OutOfCoinsDialogByItsButtonsAlsoDuringAFreeRun) {
  for (bool freeRun : {false, true}) {
    SCOPED_TRACE(freeRun ? "free run" : "paid");
    // Has to be set before the scene is shown, because the scene takes up the free run when it is
    // created.
    engine::freeScratchMode = freeRun;
    engine::globalAppUser->subtractPremiumCurrency(coins() - 9);
    CardScene& s = show();
    EXPECT_EQ(engine::freeScratchCount, freeRun ? 5 : 0);
    tap(500, 300);
    EXPECT_FALSE(s.play.cardBought);
    const platform::dialogs::Dialog* d = platform::dialogs::top();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, "Not enough coins");
    EXPECT_EQ(d->message, "Get some more?");
    ASSERT_EQ(d->buttons.size(), 2u);
    EXPECT_EQ(d->buttons[0].label, "No Thanks");
    EXPECT_EQ(d->buttons[0].place, platform::dialogs::Place::Positive);
    EXPECT_EQ(d->buttons[1].label, "OK");
    EXPECT_EQ(d->buttons[1].place, platform::dialogs::Place::Neutral);
    EXPECT_FALSE(platform::dialogs::cancel()) << "not cancelable";
    // Answers are numbered from 1 while the button list starts at 0, so 1 is "No Thanks" and 2 is
    // "OK".
    ASSERT_TRUE(platform::dialogs::answer(1));
    platform::loop().advance(20);
    EXPECT_FALSE(s.play.popupVisible);
    pressScratch(s);
    ASSERT_TRUE(platform::dialogs::top());
    ASSERT_TRUE(platform::dialogs::answer(2));  // "OK" opens the coin store, which closes again
    platform::loop().advance(100);
    EXPECT_FALSE(s.play.cardBought);
    EXPECT_EQ(coins(), 9);
    EXPECT_EQ(logged(engine::QUINTARELS_SCRATCH_CARD_AUTO), 0);

    // Coins exactly the bet buy the card.
    engine::globalAppUser->addPremiumCurrency(1);
    EXPECT_FALSE(s.play.popupVisible);
    EXPECT_EQ(platform::dialogs::top(), nullptr);
    tap(500, 300);
    EXPECT_TRUE(s.play.cardBought);
    EXPECT_EQ(coins(), freeRun ? 10 : 0);
    engine::sceneManager->endCurrent();
    // Refills the balance for the second pass, whose opening subtraction of coins() - 9 needs more
    // than 9 coins to start from.
    engine::globalAppUser->addPremiumCurrency(1000);
  }
}

// Each round plays a card to its settlement and then presses Next, which lowers the counter at
// once. The fifth Next brings it to 0, removes the counter text and shows the total instead of
// leaving another free card.
TEST_F(CardPlay, FreeRunAtCreationCoversFiveCardsAndEndsWithItsTotal) {
  setPayTable(Value::array({gametest::cardRow(2)}));
  engine::freeScratchMode = true;
  CardScene& s = show();
  EXPECT_FALSE(engine::freeScratchMode);
  ASSERT_TRUE(s.widgets.freeScratchText.alive());
  EXPECT_EQ(s.widgets.freeScratchText.lock()->text(), "5");
  for (int card = 1; card <= 5; ++card) {
    pressScratch(s);
    platform::loop().advance(2300);
    ASSERT_EQ(CountingCardScene::settlements, card);
    pressScratch(s);  // Next
    if (card < 5) {
      EXPECT_EQ(s.widgets.freeScratchText.lock()->text(), std::to_string(5 - card));
    }
    platform::loop().advance(1100);
  }
  EXPECT_EQ(coins(), 1000 + 5 * 20) << "five free cards, each winning 2 x 10";
  EXPECT_EQ(engine::freeScratchCount, 0);
  EXPECT_FALSE(s.widgets.freeScratchText.alive());
  // Looks for the popup by its texts, one group below the scene's own group, and keeps the
  // position of "Okay" so that the test can close it with a real tap.
  bool popup = false;
  double okX = 0, okY = 0;
  for (const auto& child : s.group().lock()->children())
    if (auto* g = dynamic_cast<platform::Group*>(child.get()))
      for (const auto& c : g->children())
        if (auto* t = dynamic_cast<platform::Text*>(c.get())) {
          popup |= t->text() == "your free quintarels won 100 coins";
          if (t->text() == "Okay") okX = t->x(), okY = t->y();
        }
  EXPECT_TRUE(popup);
  tap(500, 300);
  EXPECT_FALSE(s.play.cardBought) << "nothing scratches while the popup shows";
  tap(okX, okY);
  platform::loop().advance(200);
  tap(500, 300);
  // The run left 1000 + 100 = 1100 coins, and the first card after it costs 10 again.
  EXPECT_EQ(coins(), 1090) << "the card after the run is charged";
}

// The count of 5 includes the card that won it. The first Next lowers it to 4, so four more cards
// are free, and the fifth Next brings it to 0 before the charged card.
TEST_F(CardPlay, FreeFiveResultMakesTheFourCardsAfterItFree) {
  setPayTable(Value::array({gametest::cardRow(tinselpark::FIVE_FREE_CARDS)}));
  CardScene& s = show();
  pressScratch(s);
  platform::loop().advance(2300);
  EXPECT_EQ(engine::freeScratchCount, 5);
  EXPECT_EQ(coins(), 990);
  // Replaced before Next is pressed, so the following cards neither win coins nor start another
  // free run, and the balance can stay at exactly 990.
  setPayTable(Value::array({gametest::cardRow(0)}));
  for (int card = 1; card <= 4; ++card) {
    pressScratch(s);  // Next
    platform::loop().advance(1100);
    pressScratch(s);  // Instascratch
    platform::loop().advance(2300);
    EXPECT_EQ(coins(), 990) << card;
  }
  pressScratch(s);
  platform::loop().advance(1100);
  EXPECT_EQ(engine::freeScratchCount, 0);
  pressScratch(s);
  EXPECT_EQ(coins(), 980);
}

// The bet moves through 10, 20 and 50. Before the purchase a step reprices the card already drawn;
// after it the bet text still changes, but the card keeps the price it was bought at.
TEST_F(CardPlay, BetStepChangesThePricesOfAnUnboughtCardOnly) {
  CardScene& s = show();
  // A copy, so that the comparison after the bet step can detect a new draw; a reference would
  // follow the scene's data.
  tinselpark::CardResult drawn = *s.play.currentData;
  s.changeBetButtonTouchUp();
  EXPECT_EQ(s.widgets.betText.lock()->text(), "20");
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(s.widgets.valueNumbers[i].lock()->text(), s.play.currentData->symbols[i] == 1 ? "20" : "-20");
  EXPECT_EQ(s.play.currentData->symbols, drawn.symbols);
  tap(500, 300);
  EXPECT_EQ(coins(), 980);
  s.changeBetButtonTouchUp();
  EXPECT_EQ(s.widgets.betText.lock()->text(), "50");
  EXPECT_EQ(s.widgets.valueNumbers[0].lock()->text(), s.play.currentData->symbols[0] == 1 ? "20" : "-20");
}

// Tries a table with no rows and one whose row has two symbols instead of eight. Both must leave
// the scene without card data, so neither a touch nor Instascratch can charge anything.
TEST_F(CardPlay, AnEmptyOrBrokenPayTableLeavesACardThatCannotBeBought) {
  for (Value table : {Value::array(), Value::array({{{"probability", 100}, {"multiplier", 1}, {"symbols", {1, 2}}}})}) {
    setPayTable(table);
    CardScene& s = show();
    EXPECT_FALSE(s.play.currentData);
    EXPECT_TRUE(s.widgets.valueText.empty());
    tap(500, 300);
    pressScratch(s);
    platform::loop().advance(2500);
    EXPECT_FALSE(s.play.cardBought);
    // With 1000 coins the refusal is not about money, so the out-of-coins dialog must stay away.
    EXPECT_EQ(platform::dialogs::top(), nullptr);
    EXPECT_EQ(coins(), 1000);
    engine::sceneManager->endCurrent();
  }
}

TEST_F(CardPlay, CollectionItemIsGrantedAtLayoutAndKeptWhenLeavingUnbought) {
  engine::collectionManager = std::make_unique<engine::CollectionManager>();
  engine::collectionManager->setCollections(gametest::fruitCollection(500));
  engine::globalAppUser->addCardScratched();  // past the first-time cards (there are none)
  CardScene& s = show();
  ASSERT_TRUE(s.widgets.currentCollectionItem.alive());
  // The item takes the place of exactly one of the symbol images, so its handle must occur once in
  // the list.
  EXPECT_EQ(std::count_if(s.widgets.valueText.begin(), s.widgets.valueText.end(),
                          [&](const auto& h) { return h == s.widgets.currentCollectionItem; }),
            1);
  // Nothing has been bought yet; showing the card is enough to own the item.
  EXPECT_TRUE(engine::globalAppUser->isCollectionItemOwned("fruit", "fruit_1"));
  engine::sceneManager->endCurrent();
  EXPECT_TRUE(engine::globalAppUser->isCollectionItemOwned("fruit", "fruit_1"));

  // A winning card carries none.
  setPayTable(Value::array({gametest::cardRow(2)}));
  CardScene& win = show();
  EXPECT_FALSE(win.widgets.currentCollectionItem.alive());
}

TEST_F(CardPlay, CoinStoreSlidesInFromTheFooterAndTheDialogAndItsCloseLetsScratchingResume) {
  tinselpark::coinPurchaseData = Value::array({{{"product_id", "coins_1"}, {"price", "$0.99"}, {"quantity", 100}}});
  // Must be set before the scene is shown, since the test expects the store to exist with its view
  // right after creation.
  tinselpark::CurrencyStore = [] { return std::make_shared<tinselpark::ScratchCoinStore>(); };
  CardScene& s = show();
  ASSERT_TRUE(s.widgets.itemStoreInstance && s.widgets.itemStoreInstance->hasView());
  tap(s.widgets.coinButton->x, s.widgets.coinButton->y);
  EXPECT_TRUE(s.play.popupVisible);
  EXPECT_EQ(logged(engine::QUINTARELS_CARD_SCENE_PURCHASE_PRESSED), 1);
  platform::loop().advance(500);
  tap(500, 300);
  EXPECT_FALSE(s.play.cardBought) << "the open store takes the touches";
  s.widgets.itemStoreInstance->hide();
  EXPECT_FALSE(s.play.popupVisible);
  tap(500, 300);
  EXPECT_TRUE(s.play.cardBought);

  // The out-of-coins dialog's "OK" opens it too.
  engine::globalAppUser->subtractPremiumCurrency(coins());
  s.widgets.changeBetButton->enable();
  // Puts the scene back to an unbought card by hand, so that the next tap tries to buy and, with
  // no coins left, raises the dialog.
  s.play.cardBought = false;
  tap(500, 300);
  ASSERT_TRUE(platform::dialogs::answer(2));
  platform::loop().advance(100);
  EXPECT_TRUE(s.play.popupVisible);
  // Both are globals that outlive the scene; left set, they would give later tests a coin store.
  tinselpark::CurrencyStore = nullptr;
  tinselpark::coinPurchaseData = Value();
}

// In the first session every showing sends the "select card" event, beside the lobby's
// first-time step of the same name, and raises no first-time step.
TEST_F(CardPlay, EveryShowingInTheFirstSessionSendsTheSelectCardEvent) {
  auto* analytics = static_cast<services::FakeAnalytics*>(services::get<services::Analytics>());
  // Counts events by their first argument at the analytics service, so the lobby's step and the
  // scene's own event add to the same number.
  auto sent = [&] {
    int n = 0;
    for (const auto& c : analytics->calls())
      n += c.name == "logEvent" && c.args[0] == engine::QUINTARELS_FTUE_STEP_2_SELECT_CARD;
    return n;
  };
  engine::firstSessionComplete = false;
  engine::track->logFtueStep(engine::QUINTARELS_FTUE_STEP_2_SELECT_CARD);  // the lobby's pick
  // Saved after the lobby's step has been logged, so any change found later could only come from
  // the showings.
  const Value step = engine::UserDefaults::getValue("FTUE_STEP_COUNTER");
  show();
  engine::sceneManager->endCurrent();
  show();
  // One from the lobby's step and one from each of the two showings. The third showing, after the
  // first session is complete, must add none.
  EXPECT_EQ(sent(), 3);
  EXPECT_EQ(engine::UserDefaults::getValue("FTUE_STEP_COUNTER"), step);
  engine::sceneManager->endCurrent();
  engine::firstSessionComplete = true;
  show();
  EXPECT_EQ(sent(), 3);
}
