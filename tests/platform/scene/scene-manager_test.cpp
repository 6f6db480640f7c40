/*
 * Drives SceneManager through scene changes on a hand-stepped loop and checks what is created,
 * ended, cancelled and faded. Two small scenes are registered by path and write to file-level
 * globals, which the tests read after running frames. A call to show just records a request; the
 * next frame ends the old scene, creates the new one and starts its fade. Work started with a
 * scene's owner stops with that scene, while work without an owner carries on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display-fixture.h"
#include "platform/core/log.h"
#include "platform/scene/scene-manager.h"

using namespace platform;
namespace d = platform::display;

namespace {
// Shared by the scenes and the tests; SetUp clears the log and the counters, since globals outlive
// a single test.
std::vector<std::string> gEvents;
int gOwnedTimer = 0, gOwnedListener = 0, gSaves = 0;
Handle<Rect> gTweened;

// Starts owned work of every kind, and one unowned save, when created.
class BusyScene : public Scene {
 public:
  void onCreate(const Value& args) override {
    gEvents.push_back("create " + path() + " " + args.dump());
    auto r = d::newRect(0, 0, 10, 10, {.group = group()});
    r->setX(0);
    gTweened = r;
    // Goes from 0 to 100 over 2000 ms, so after 1000 ms x is 50.
    Tweens::instance().to(r, {.x = 100.0}, {.timeMs = 2000, .owner = owner()});
    Loop::instance().addTimer(1.0, [] { gOwnedTimer++; }, kTimerEndless, owner());
    Loop::instance().addFrameListener([](double) { gOwnedListener++; }, owner());
    Display::instance().addTouchListener([](const TouchEvent&) { return false; }, owner());
    Loop::instance().addTimer(3.0, [] { gSaves++; });  // no owner: survives the scene
  }
  void onEnd() override { gEvents.push_back("end " + path()); }
};

class QuietScene : public Scene {
 public:
  void onCreate(const Value&) override {
    gEvents.push_back("create " + path());
    d::newRect(0, 0, 10, 10, {.group = group()});
  }
  void onEnd() override { gEvents.push_back("end " + path()); }
};

}  // namespace

class SceneManagerTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // The factories are registered before any show, which refuses a path it does not know.
    SceneRegistry::add("test/busy-scene", [] { return std::make_unique<BusyScene>(); });
    SceneRegistry::add("test/quiet-scene", [] { return std::make_unique<QuietScene>(); });
    gEvents.clear();
    gOwnedTimer = gOwnedListener = gSaves = 0;
  }
};

TEST_F(SceneManagerTest, ChangeEndsTheOldSceneAndCancelsOnlyItsOwnWork) {
  SceneManager scenes(1000);
  EXPECT_TRUE(scenes.show("test/busy-scene", Value{{"card", 3}}));
  EXPECT_TRUE(gEvents.empty());  // never inside the call
  loop.runFrame(0);
  EXPECT_EQ(scenes.currentPath(), "test/busy-scene");
  // The handle does not keep the group alive; it turns false once the old scene's group is
  // destroyed.
  Handle<Group> oldGroup = scenes.currentGroup();
  loop.advance(1000);
  EXPECT_EQ(gOwnedTimer, 1);
  EXPECT_NEAR(gTweened->x(), 50, 1e-9);
  // How often the listener runs depends on the number of frames, so the count is noted here and
  // must not grow after the change.
  int listenerCalls = gOwnedListener;

  scenes.show("test/quiet-scene");
  loop.runFrame(0);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"create test/busy-scene {\"card\":3}", "end test/busy-scene",
                                               "create test/quiet-scene"}));
  EXPECT_FALSE(oldGroup);
  EXPECT_EQ(disp.touchListenerCount(), 0u);
  EXPECT_EQ(Tweens::instance().count(), 1u);  // the new scene's fade-in only
  // Long enough for five more ticks of the owned one-second timer, had it survived, and for the
  // unowned three-second timer to fire its single time.
  loop.advance(5000);
  EXPECT_EQ(gOwnedTimer, 1);
  EXPECT_EQ(gOwnedListener, listenerCalls);
  EXPECT_EQ(gSaves, 1);
}

TEST_F(SceneManagerTest, NewSceneFadesInOverTheTransitionAndTheLastRequestWins) {
  SceneManager scenes(1000);
  {
    LogCapture logs;
    LogCapture::setQuiet(true);
    EXPECT_FALSE(scenes.show("test/no-such-scene"));
    LogCapture::setQuiet(false);
    EXPECT_TRUE(logs.contains("no scene module"));
  }
  scenes.show("test/busy-scene");
  // Replaces the request made just before it in the same frame, so the busy scene is never
  // created. The 400 is the length of this fade: alpha is 0.5 at 200 ms and 1 at 400 ms.
  scenes.show("test/quiet-scene", Value::object(), 400);
  loop.runFrame(0);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"create test/quiet-scene"}));
  EXPECT_TRUE(scenes.transitioning());
  EXPECT_DOUBLE_EQ(scenes.currentGroup()->alpha(), 0);
  loop.advance(200);
  EXPECT_NEAR(scenes.currentGroup()->alpha(), 0.5, 1e-9);
  loop.advance(200);
  EXPECT_FALSE(scenes.transitioning());
  EXPECT_DOUBLE_EQ(scenes.currentGroup()->alpha(), 1);

  // Showing the same path again rebuilds it.
  scenes.show("test/quiet-scene");
  loop.runFrame(0);
  EXPECT_EQ(gEvents.back(), "create test/quiet-scene");
  // Create, end, create: the first instance is ended although the path is the same.
  EXPECT_EQ(gEvents.size(), 3u);
  // The old scene's group has left the stage, so groups do not pile up over rebuilds.
  EXPECT_EQ(d::stage()->numChildren(), 1u);
}
