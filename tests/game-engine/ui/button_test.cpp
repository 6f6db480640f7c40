/*
 * Drives buttons with simulated touches and checks what they draw, when they click and when their
 * action runs. A touch test builds a button in the fixture's scene, sends down, move and up (or
 * tap), then reads the fired and clicks counters and which state images are shown. List buttons
 * put off their look and click, so those tests also advance the loop by hand. Where buttons
 * overlap, the later one takes the touch, so creation order matters.
 */
#include "game-engine/ui/button.h"

#include "app-config.h"
#include "widget-fixture.h"

using engine::Button;

namespace {
// 200 x 100 at (300, 300): the image spans x 200..400 and y 250..350.
constexpr char kImage[] = "btn_200x100.png";
constexpr char kPressed[] = "btn_down_200x100.png";
}  // namespace

class ButtonTest : public enginetest::WidgetTest {
 protected:
  std::shared_ptr<Button> twoImage(bool inList = false) {
    return engine::createButton(kImage, kPressed, 300, 300, scene, counter(), inList);
  }
  std::shared_ptr<Button> overlay(bool inList = false) {
    return engine::createAlphaButton(kImage, 300, 300, scene, counter(), inList);
  }
  engine::ButtonAction counter() {
    return [this](Button&, const platform::TouchEvent&) { ++fired; };
  }
  // Normal image and pressed image (or overlay) shown.
  std::pair<bool, bool> look(const Button& b) { return {shown(b.unselectedState), shown(b.selectedState)}; }
  int fired = 0;
};

TEST_F(ButtonTest, HitRectangleReachesTwentyLeftAndAboveAndTenBothSidesAfterAMove) {
  auto b = twoImage();
  EXPECT_EQ(b->originalWidth, 200);
  EXPECT_EQ(b->originalHeight, 100);
  struct Case {
    double x, y;
    int fires;
  } cases[] = {{185, 300, 1}, {405, 300, 0}, {300, 232, 1}, {300, 355, 0}, {399, 349, 1}};
  // At x 185 the point is 15 left of the image and still hits, while 405 is only 5 past the right
  // edge and misses; 232 is 18 above the top and hits, 355 is 5 below the bottom and misses.
  for (auto c : cases) {
    fired = 0;
    tap(c.x, c.y);
    EXPECT_EQ(fired, c.fires) << c.x << "," << c.y;
  }
  b->setX(500);  // the image spans 400..600 now, the rectangle 390..610
  EXPECT_EQ(b->x, 500);
  for (auto c : {Case{392, 300, 1}, Case{608, 300, 1}, Case{385, 300, 0}, Case{615, 300, 0}}) {
    fired = 0;
    tap(c.x, c.y);
    EXPECT_EQ(fired, c.fires) << c.x;
  }
}

TEST_F(ButtonTest, PressFollowsTheFingerOutAndBackAndOnlyAReleaseInsideFires) {
  auto b = twoImage();
  EXPECT_EQ(look(*b), std::pair(true, true));  // the pressed image waits beneath
  down(300, 300);
  EXPECT_EQ(clicks, 1);
  move(600, 300);
  EXPECT_EQ(look(*b), std::pair(true, false));
  move(310, 300);
  EXPECT_EQ(look(*b), std::pair(false, true));
  // The release point decides: the pressed look came back with the move to 310, yet letting go at
  // 700, 700 runs no action.
  up(700, 700);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(look(*b), std::pair(true, false));
  down(300, 300);
  move(600, 300);
  move(300, 300);
  up(300, 300);
  EXPECT_EQ(fired, 1);

  auto o = engine::createAlphaButton(kImage, 700, 300, scene, counter());
  // At rest the overlay sits three levels below getLevel(); a press lifts it to one above.
  EXPECT_EQ(o->alpha.lock()->level(), o->getLevel() - 3);
  down(700, 300);
  EXPECT_TRUE(shown(o->alpha));
  EXPECT_EQ(o->alpha.lock()->level(), o->getLevel() + 1);  // darkens the image
  move(950, 300);
  EXPECT_EQ(look(*o), std::pair(true, false));
  up(700, 300);  // the release counts where the finger is, not where it went
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(look(*o), std::pair(true, false));
}

TEST_F(ButtonTest, DisabledButtonsIgnoreTouchesAndHiddenOnesStillAnswer) {
  auto b = twoImage();
  b->disable();
  // Disabled borrows the pressed look. enable() then leaves only the normal image shown, unlike a
  // new button, which has both.
  EXPECT_EQ(look(*b), std::pair(false, true));
  tap(300, 300);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(clicks, 0);
  b->enable();
  EXPECT_EQ(look(*b), std::pair(true, false));
  tap(300, 300);
  EXPECT_EQ(fired, 1);

  auto o = overlay();  // over the first one: it takes the touches now
  o->disable();
  EXPECT_TRUE(shown(o->alpha));
  EXPECT_EQ(o->alpha.lock()->level(), o->getLevel() + 1);
  tap(300, 300);
  EXPECT_EQ(fired, 1);  // swallowed by the disabled button
  o->enable();
  // Hides both images, yet the tap below still runs exactly one action.
  o->setVisible(false);
  EXPECT_EQ(look(*o), std::pair(false, false));
  tap(300, 300);
  EXPECT_EQ(fired, 2);
}

// A list button takes a moving finger for a scroll: on Android a move of 10 still fires and 16
// does not, on iOS 1 is already too much. The look and the click wait 0.05 s, so a short touch
// shows neither.
TEST_F(ButtonTest, ListPressWaitsBeforeItsLookAndAScrollDoesNotFire) {
  struct Case {
    const char* system;
    bool kindle;
    double dx, dy;
    int fires;
  } cases[] = {
      {"Android", false, 10, 0, 1}, {"Android", false, 0, 16, 0}, {"Android", true, 16, 0, 0},
      {"iOS", false, 0, 1, 0},      {"iOS", false, 0, 0, 1},
  };
  for (auto c : cases) {
    platform::device::mutableFacts().systemName = c.system;
    KINDLE = c.kindle;
    scene.lock()->removeChildren();
    fired = 0;
    auto b = twoImage(true);
    down(300, 300);
    move(300 + c.dx, 300 + c.dy);
    up(300 + c.dx, 300 + c.dy);
    EXPECT_EQ(fired, c.fires) << c.system << " kindle " << c.kindle << " move " << c.dx << "," << c.dy;
  }
  // Both settings are global and the last case left the system name at iOS, so they are put back
  // before the checks that follow.
  KINDLE = false;
  platform::device::mutableFacts().systemName = "Android";

  // Released at once: fires with no click and no look; held: the click and the look come
  // after 0.05 s.
  scene.lock()->removeChildren();
  clicks = 0, fired = 0;
  auto o = overlay(true);
  o->disableSound();
  down(300, 300);
  loop().advance(30);
  EXPECT_FALSE(shown(o->alpha) && o->alpha.lock()->level() > o->getLevel());
  up(300, 300);
  EXPECT_EQ(fired, 1);
  auto b = twoImage(true);
  // b lies over o at the same place and takes this press, and o is silenced, so the one click
  // counted is b's.
  down(300, 300);
  loop().advance(60);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(shown(b->selectedState));
  up(300, 300);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, SideSwipeCallsBackOncePerPress) {
  auto b = twoImage(true);
  int swipes = 0;
  b->sideSwipeCallback = [&] { ++swipes; };
  down(300, 300);
  // The moves run from 50 to 600 right of the press, yet the callback runs once, and the release
  // then fires nothing. The next press arms it again, and 160 to the left counts as well.
  for (double x : {350.0, 460.0, 600.0, 900.0}) move(x, 300);
  up(900, 300);
  EXPECT_EQ(swipes, 1);
  EXPECT_EQ(fired, 0);
  down(300, 300);
  move(140, 300);
  EXPECT_EQ(swipes, 2);
}

TEST_F(ButtonTest, SilencedButtonNeverClicks) {
  for (bool inList : {false, true}) {
    auto b = twoImage(inList);
    b->disableSound();
    down(300, 300);
    loop().advance(200);
    up(300, 300);
    b->remove();
  }
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(fired, 2);
}

// Without x or y the button stands at 512, 384, a given x is floored (100.7 gives 100), and
// without a pressed image it gets an overlay. Where two options name the same thing, fontFace wins
// over font, textSize over fontSize and fontColor over textColor.
TEST_F(ButtonTest, OptionsFloorThePositionAndPickTheLastNamedLabelStyle) {
  engine::DEFAULT_APP_FONT = "Helvetica";
  auto b = engine::createButtonWithOptions({.defaultImage = kImage, .x = 100.7, .group = scene, .text = "Go"});
  EXPECT_EQ(b->x, 100);
  EXPECT_EQ(b->y, 384);
  EXPECT_TRUE(b->overlay());
  auto t = b->buttonText.lock();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->font(), "Helvetica");
  EXPECT_EQ(t->size(), 24);
  EXPECT_EQ(t->x(), 100);  // the image's box: centred on the button

  auto c = engine::createButtonWithOptions({.defaultImage = kImage,
                                            .over = kPressed,
                                            .group = scene,
                                            .layerName = "hud",
                                            .text = "Go",
                                            .font = "A",
                                            .fontFace = "B",
                                            .fontSize = 10,
                                            .textSize = 12,
                                            .textColor = platform::Color{1, 2, 3, 255},
                                            .fontColor = platform::Color{4, 5, 6, 255},
                                            .textXOffset = 7});
  EXPECT_FALSE(c->overlay());
  auto l = c->buttonText.lock();
  EXPECT_EQ(l->font(), "B");
  EXPECT_EQ(l->size(), 12);
  EXPECT_EQ(l->color(), (platform::Color{4, 5, 6, 255}));
  EXPECT_EQ(l->x(), 512 + 7);
  ASSERT_TRUE(platform::display::layer("hud"));
  EXPECT_EQ(c->unselectedState.lock()->layer(), platform::display::layer("hud"));

  // One call spreads the parts over several levels: pressed image 11, hit rectangle 12, label 13.
  // getLevel() answers with the rectangle's 12, not the 10 passed in.
  c->setLevel(10);
  EXPECT_EQ(c->selectedState.lock()->level(), 11);
  EXPECT_EQ(c->getLevel(), 12);
  EXPECT_EQ(c->bounds.lock()->level(), 12);
  EXPECT_EQ(l->level(), 13);
}

// The label stands in the middle of its box (the image's, shifted by the offsets), not
// hanging from its top, also once its text changes.
TEST_F(ButtonTest, ALabelIsCentredUpAndDownInItsBox) {
  for (double dy : {0.0, 12.0}) {
    auto b = engine::createButtonWithOptions(
        {.defaultImage = kImage, .x = 300, .y = 300, .group = scene, .text = "Go", .textYOffset = dy});
    auto t = b->buttonText.lock();
    ASSERT_TRUE(t);
    for (const char* text : {"Go", "Two\nlines"}) {
      t->setText(text);
      double h = t->measured().height;
      ASSERT_GT(h, 0);
      ASSERT_LT(h, 100);
      EXPECT_DOUBLE_EQ(t->contentHeight(), h) << text;
      // y() is the label's middle. With a height of 40 and dy 12 the top must be 250 + 12 + 30 =
      // 292, which puts y() at 312.
      EXPECT_DOUBLE_EQ(t->y() - h / 2, 250 + dy + (100 - h) / 2) << text;
      EXPECT_DOUBLE_EQ(t->contentWidth(), 200);
    }
    b->remove();
  }
}

// The local pointer is gone after the inner block, so only the button's place on the scene keeps
// it alive. After remove() it is checked for release once the loop has run, not straight after the
// tap.
TEST_F(ButtonTest, AButtonLivesWhileItsHitRectangleIsOnScreen) {
  std::weak_ptr<Button> weak;
  {
    auto b = twoImage();
    weak = b;
    b->setAction([&](Button& self, const platform::TouchEvent&) {
      ++fired;
      self.remove();  // removing itself from its own action is safe
    });
  }
  ASSERT_FALSE(weak.expired());
  tap(300, 300);
  EXPECT_EQ(fired, 1);
  loop().advance(20);
  EXPECT_TRUE(weak.expired());
  tap(300, 300);
  EXPECT_EQ(fired, 1);
}

TEST_F(ButtonTest, TextButtonMovesItsLabelWithIt) {
  auto b = engine::createTextButton("Debug", 20, kImage, kPressed, 300, 300, scene, counter());
  auto t = b->buttonText.lock();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->font(), "Helvetica");
  b->setX(500);
  // The label's x is the image's left edge, 500 - 100 = 400, and its y stays 25 above the button's
  // centre, 400 - 25 = 375.
  EXPECT_EQ(t->x(), 400);
  b->setY(400);
  EXPECT_EQ(t->y(), 375);
  b->setText("Other");
  EXPECT_EQ(t->text(), "Other");
  b->remove();
  EXPECT_FALSE(b->buttonText);
  EXPECT_FALSE(b->bounds);
}
