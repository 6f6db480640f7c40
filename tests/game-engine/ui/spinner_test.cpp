/*
 * Checks two covers that hold back touches while the game waits: the spinner and the loading
 * screen. A button in the scene counts the touches that get through, and moving the loop's clock
 * drives the spinner's turning and ticks. Once a cover is removed, the same tap must reach the
 * button again.
 */
#include "game-engine/ui/spinner.h"

#include "../fresh-start.h"
#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/ui/loading-screen.h"

namespace display = platform::display;
using platform::TouchPhase;

class Spinner : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::resetApplicationGlobals();
    engine::initImageDefaultsTable();
    engine::viewWidth = 480;
    engine::viewHeight = 320;
    platform::Display::instance().setScreen(480, 320, 960, 640);
    scene = display::newGroup();
    button = display::newRect(100, 100, 80, 40, {scene, {}});
    button.lock()->setTouchHandler(TouchPhase::Began, [this](const platform::TouchEvent&) {
      ++buttonTouches;
      return true;
    });
  }
  void tap(double x, double y) {
    platform::Display::instance().touch(TouchPhase::Began, x, y);
    platform::Display::instance().touch(TouchPhase::Ended, x, y);
  }
  platform::Handle<platform::Group> scene;
  platform::Handle<platform::Rect> button;
  int buttonTouches = 0;
};

TEST_F(Spinner, SwallowsEveryTouchUntilRemoved) {
  // Lifted before the spinner starts, so the cover has to win over an object with a high level
  // too.
  button.lock()->setLevel(500);
  engine::Spinner spinner;
  int ticks = 0;
  // The 0.1 is a period in seconds: 1000 ms gives about 10 ticks, give or take one at the edges.
  spinner.start("Updating", scene, 0.1, 45, [&] { ++ticks; });
  tap(140, 120);
  tap(5, 5);
  EXPECT_EQ(buttonTouches, 0);
  EXPECT_TRUE(log.contains("Spinner touch"));
  platform::loop().advance(1000);
  EXPECT_NEAR(ticks, 10, 1);

  spinner.remove();
  int before = ticks;
  platform::loop().advance(1000);
  EXPECT_EQ(ticks, before);
  tap(140, 120);
  EXPECT_EQ(buttonTouches, 1);
  spinner.remove();  // again: nothing more
}

TEST_F(Spinner, PlacesTheImageBySpinnerOffset) {
  engine::Spinner first;
  first.start("Loading", scene, 0.1);
  EXPECT_EQ(*first.rotation, 10);
  // The screen is 320 high, so 160 is its middle. The image sits one offset of 170 below it and
  // the text two offsets, 340.
  EXPECT_DOUBLE_EQ(first.startupSpinnerImage.lock()->y(), 160 + 170);
  auto text = platform::Display::instance().screenBounds(*first.startupSendingTurnText.lock());
  ASSERT_TRUE(text);
  EXPECT_DOUBLE_EQ(text->y, 160 + 340);
  first.remove();

  engine::SPINNER_Y_OFFSET = 20;  // the iPad's
  engine::Spinner second;
  second.start("Loading", scene, 0.1);
  EXPECT_DOUBLE_EQ(second.startupSpinnerImage.lock()->y(), 180);
  platform::loop().advance(45000);  // stops turning after 40 s and stays
  // The turn is 300 degrees a second, so 40 s give 12000. The angle adds up without wrapping at
  // 360, and the last 5 of the 45 s add nothing.
  EXPECT_DOUBLE_EQ(second.startupSpinnerImage.lock()->rotation(), 12000);
  second.remove();
}

TEST_F(Spinner, LoadingCoverEatsTouchesAndDefaultsItsMessage) {
  auto cover = engine::newLoadingScreenWithOptions({.group = scene});
  EXPECT_EQ(cover->message, "Loading");
  EXPECT_EQ(cover->messageText.lock()->text(), "Loading");
  tap(140, 120);
  EXPECT_EQ(buttonTouches, 0);
  EXPECT_TRUE(log.contains("eat touch"));
  cover->remove();
  // A repeated remove must do no harm: the tap after it still reaches the button once.
  cover->remove();
  tap(140, 120);
  EXPECT_EQ(buttonTouches, 1);
}
