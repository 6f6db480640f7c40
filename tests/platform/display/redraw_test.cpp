// Which frames are drawn: only those after something that shows changed.
#include <functional>
#include <string>
#include <vector>

#include "platform/display-fixture.h"
#include "platform/display/scratch-mask.h"
#include "platform/system/dialogs.h"

using namespace platform;

namespace {

// A small still screen with one object for each kind of change the tests make: a clipped rect, a
// label and a masked image in a group, and a hidden rect outside it. Building these is itself a
// change that shows, so set-up ends by running frames until the loop asks for no more drawing;
// each test therefore starts from a screen already drawn.
class Redraw : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    group = display::newGroup();
    rect = display::newRect(10, 10, 100, 50, {group});
    label = display::newText({.text = "Coins", .width = 200, .height = 40, .group = group});
    hidden = display::newRect(0, 0, 20, 20);
    hidden->setVisible(false);
    cover = display::newImageRect("assets/cover.png", 40, 40, {group});
    mask = std::make_shared<ScratchMask>(40, 40);
    cover->setMask(mask);
    clip = display::newClipRect(0, 0, 300, 300);
    rect->setClip(clip);
    settle();
  }
  // Frames until nothing is left to draw.
  void settle() {
    // Three frames are the allowance for pending changes to be drawn. A failed assertion below
    // leaves only this helper, not the test that follows, but the test is still marked as failed.
    for (int i = 0; i < 3; ++i) loop.runFrame(16);
    ASSERT_FALSE(loop.drawThisFrame());
  }
  // Frames drawn over the next ms of game time.
  std::uint64_t drawnOver(double ms) {
    // The loop's counter is a running total, so only the difference belongs to this stretch of
    // time.
    auto before = loop.framesToDraw();
    loop.advance(ms);
    return loop.framesToDraw() - before;
  }

  Handle<Group> group;
  Handle<Rect> rect, hidden;
  Handle<Text> label;
  Handle<Image> cover;
  std::shared_ptr<ScratchMask> mask;
  std::shared_ptr<ClipRect> clip;
};

TEST_F(Redraw, AStillScreenDrawsNoFrameWhileTimersChangeNothing) {
  int fired = 0;
  // Every call but the last writes a value that is already there, and must be noticed as no
  // change. The last does change x, but on an object that is not visible.
  loop.addTimer(0.25, [&] {
    ++fired;
    rect->setPosition(rect->x(), rect->y());
    rect->setColor(rect->color());
    label->setText("Coins");
    label->setStyle("gold", {});
    label->setStyle("gold", {});
    cover->setMask(mask);
    hidden->setX(hidden->x() + 1);  // hidden: shows nothing
  }, kTimerEndless);
  label->setStyle("gold", {});  // its first setting is a change of its own
  loop.runFrame(16);
  EXPECT_EQ(drawnOver(10000), 0u);
  // A timer of 0.25 s is due about 40 times in 10 s. Without this check, zero drawn frames could
  // also mean that the timer never ran.
  EXPECT_GE(fired, 39);
}

TEST_F(Redraw, ARunningTweenDrawsEveryFrameAndNothingAfterItsEnd) {
  display::tweenTo(rect, {.x = 500}, {.timeMs = 1000});
  for (int i = 0; i < 60; ++i) {
    loop.runFrame(1000.0 / 60);
    ASSERT_TRUE(loop.drawThisFrame()) << "frame " << i;
  }
  // Lets the frame that shows the final position pass before counting starts.
  loop.advance(100);
  EXPECT_EQ(drawnOver(10000), 0u);
}

TEST_F(Redraw, EachChangeThatShowsDrawsOneFrame) {
  // The lambdas reach the fixture's members through this and read them when called, so they act on
  // the objects of the latest set-up and not on those present when the table was built.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"position", [&] { rect->setX(rect->x() + 1); }},
      {"alpha", [&] { rect->setAlpha(0.5); }},
      {"scale", [&] { rect->setScale(2, 2); }},
      {"rotation", [&] { rect->rotate(10); }},
      {"colour", [&] { rect->setColor(1, 2, 3); }},
      {"size", [&] { rect->setSize(30, 30); }},
      {"hidden", [&] { rect->setVisible(false); }},
      {"shown again", [&] { hidden->setVisible(true); }},
      {"parent hidden", [&] { group->setVisible(false); }},
      {"level", [&] { rect->setLevel(5); }},
      {"to front", [&] { rect->toFront(); }},
      {"text", [&] { label->setText("Gems"); }},
      {"font", [&] { label->setFont("Bold"); }},
      {"text box", [&] { label->setBox(120, 40); }},
      {"text style", [&] { label->setStyle("gold", {.r = 1, .g = 0.8, .b = 0}); }},
      {"new object", [&] { display::newRect(0, 0, 5, 5, {group}); }},
      {"removed", [&] { rect->remove(); }},
      {"moved to another group", [&] { display::newGroup()->insert(rect); }},
      {"layer", [&] { rect->setLayer(display::createLayer("top")); }},
      {"layer moves", [&] { disp.mainLayer()->setLocation(0, 20); }},
      {"clip moves", [&] { clip->setX(15); }},
      {"mask stamped", [&] { mask->fill(0); }},
      {"mask replaced", [&] { cover->setMask(std::make_shared<ScratchMask>(40, 40)); }},
      {"dialog", [&] { dialogs::show("Title", "Message", "OK", "", "", true, nullptr); }},
      {"screen", [&] { disp.setScreen(960, 640, 1920, 1280); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // Runs again for each entry, on top of the set-up done before the test body, so that no change
    // meets the leftovers of another. Set-up and tear-down must therefore both bear being
    // repeated.
    SetUp();
    change();
    loop.runFrame(16);
    EXPECT_TRUE(loop.drawThisFrame());
    loop.runFrame(16);
    EXPECT_FALSE(loop.drawThisFrame()) << "only once";
    TearDown();
  }
}

TEST_F(Redraw, ChangesToWhatShowsNothingDrawNothing) {
  auto detached = std::make_shared<Group>();
  auto gone = display::newRect(0, 0, 5, 5);
  auto folded = display::newGroup();
  auto inFolded = display::newRect(0, 0, 5, 5, {folded});
  folded->setVisible(false);
  gone->remove();
  // Creating, hiding and removing the objects above may need a drawing of their own; this frame
  // takes it, so that only the four writes below are judged.
  loop.runFrame(16);
  hidden->setX(300);
  inFolded->setColor(9, 9, 9);
  detached->setX(40);
  gone->setX(40);  // through a dead handle
  loop.runFrame(16);
  EXPECT_FALSE(loop.drawThisFrame());
}

TEST_F(Redraw, RedrawEveryFrameDrawsAStillScreenEveryFrame) {
  loop.setRedrawEveryFrame(true);
  // One second of game time is 60 frames, all of them drawn although nothing changes.
  EXPECT_EQ(drawnOver(1000), 60u);
  loop.setRedrawEveryFrame(false);
  EXPECT_EQ(drawnOver(1000), 0u);
}

}  // namespace
