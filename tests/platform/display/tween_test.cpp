/*
 * Checks easing curves, tweens and keyed curves at chosen instants of the virtual clock. A tween
 * is started on an object, layer or clip, the loop is advanced to a known fraction of its time,
 * and the property is compared with the value worked out by hand. The other half of the checks
 * concerns endings: completion is called once and on time, and not at all for a tween whose target
 * was removed or whose owner was cancelled.
 */
#include <gtest/gtest.h>

#include "platform/display-fixture.h"
#include "platform/display/easing.h"
#include "platform/display/tween.h"

using namespace platform;
namespace d = platform::display;


TEST(Easing, EveryNamedEasingRunsFromZeroToOne) {
  for (auto name : easingNames()) {
    Easing e = easingNamed(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_NEAR(e(0), 0, 1e-9) << name;
    EXPECT_NEAR(e(1), 1, 1e-9) << name;
  }
  EXPECT_EQ(easingNamed("noSuchCurve"), nullptr);
  EXPECT_EQ(easingNamed("out"), easing::out);
  // Worked by hand: 1 - 0.5 * 0.5 = 0.75, and for the first half of inOutQuad 2 * 0.25 * 0.25 =
  // 0.125.
  EXPECT_DOUBLE_EQ(easing::outQuad(0.5), 0.75);
  EXPECT_DOUBLE_EQ(easing::inOutQuad(0.25), 0.125);
  EXPECT_GT(easing::outBack(0.7), 1.0);  // overshoots
}

class TweensTest : public DisplayFixture {};

TEST_F(TweensTest, MovesAtExactVirtualTimesAfterItsDelay) {
  auto r = d::newRect(0, 0, 10, 10);
  r->setX(0);
  double doneAt = -1;
  int done = 0;
  Tweens::instance().to(r, {.x = 100.0, .alpha = 0.5},
                        {.timeMs = 1000, .delayMs = 500, .onComplete = [&] { done++, doneAt = loop.nowMs(); }});
  loop.advance(500);
  EXPECT_DOUBLE_EQ(r->x(), 0);
  loop.advance(250);
  // The clock is at 750, a quarter of the way after the 500 ms delay: x is 25, and alpha has lost
  // a quarter of the 0.5 between 1 and 0.5.
  EXPECT_NEAR(r->x(), 25, 1e-9);
  EXPECT_NEAR(r->alpha(), 0.875, 1e-9);
  // Stops at 1499, one millisecond short, so that the next step pins the completion to 1500
  // exactly.
  loop.advance(749);
  EXPECT_EQ(done, 0);
  loop.advance(1);
  EXPECT_DOUBLE_EQ(r->x(), 100);
  EXPECT_DOUBLE_EQ(r->alpha(), 0.5);
  EXPECT_EQ(done, 1);
  EXPECT_NEAR(doneAt, 1500, 1e-6);
  loop.advance(1000);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Tweens::instance().count(), 0u);
}

TEST_F(TweensTest, EasingShapesTheWay) {
  auto r = d::newRect(0, 0, 10, 10);
  r->setY(0);
  Tweens::instance().to(r, {.y = 100.0}, {.timeMs = 400, .easing = easing::outQuad});
  loop.advance(200);
  EXPECT_DOUBLE_EQ(r->y(), 75);
}

TEST_F(TweensTest, ByAddsToWhereItStartsAndChainsFromCompletion) {
  auto img = d::newImageRect("a.png", 10, 10);
  img->setRotation(10);
  d::tweenBy(img, {.rotation = 90.0}, {.timeMs = 100});
  // A pulse: grow by a step, then shrink by it from the completion.
  d::tweenBy(img, {.xScale = 0.07, .yScale = 0.07},
             {.timeMs = 400, .onComplete = [img] { d::tweenBy(img, {.xScale = -0.07, .yScale = -0.07}, {.timeMs = 400}); }});
  loop.advance(400);
  EXPECT_DOUBLE_EQ(img->rotation(), 100);
  EXPECT_NEAR(img->xScale(), 1.07, 1e-12);
  loop.advance(400);
  EXPECT_NEAR(img->xScale(), 1.0, 1e-12);
  EXPECT_NEAR(img->yScale(), 1.0, 1e-12);
}

TEST_F(TweensTest, ColourLayerTransformAndClipLocation) {
  auto r = d::newRect(0, 0, 10, 10);
  r->setColor(0, 0, 0, 255);
  Tweens::instance().to(r, {.color = Color{200, 100, 50, 0}}, {.timeMs = 100});

  auto popup = d::createLayer("popup");
  popup->setScale(0.2, 0.2);
  Tweens::instance().layerTo(popup, {.xScale = 1.05, .yScale = 1.05}, {.timeMs = 300, .easing = easing::in});
  // The timer is due at 300 ms, the very moment the first scaling ends. The layer must still show
  // 1.05 then, and start down towards 1.0 from there.
  loop.addTimer(0.3, [&] { Tweens::instance().layerTo(popup, {.xScale = 1.0, .yScale = 1.0}, {.timeMs = 50}); });

  auto clip = d::newClipRect(-300, 0, -100, 640);
  Tweens::instance().clipTo(clip, {.x = 100.0}, {.timeMs = 500});

  loop.advance(50);
  EXPECT_EQ(r->color(), (Color{100, 50, 25, 127.5}));
  loop.advance(250);
  EXPECT_DOUBLE_EQ(popup->scale().x, 1.05);
  loop.advance(50);
  EXPECT_DOUBLE_EQ(popup->scale().x, 1.0);
  EXPECT_DOUBLE_EQ(popup->scale().y, 1.0);
  loop.advance(150);
  EXPECT_DOUBLE_EQ(clip->x(), 100);
  // The clip's x is a shift of the whole rectangle: the left edge goes from -300 to -200. It is
  // created from two corners, but rect() gives a corner and a size, hence the width of 200.
  EXPECT_EQ(clip->rect(), (RectF{-200, 0, 200, 640}));
}

TEST_F(TweensTest, RemovedTargetsStopSilently) {
  auto g = d::newGroup();
  auto inGroup = d::newRect(0, 0, 10, 10, {.group = g});
  auto alone = d::newRect(0, 0, 10, 10);
  int completions = 0;
  auto count = [&] { completions++; };
  Tweens::instance().to(inGroup, {.x = 100.0}, {.timeMs = 100, .onComplete = count});
  Tweens::instance().to(alone, {.x = 100.0}, {.timeMs = 100, .onComplete = count});
  loop.advance(50);
  g->remove();  // takes its child with it
  alone->remove();
  // Starting a tween on a dead target returns id 0 and must not call the completion either.
  EXPECT_EQ(Tweens::instance().to(alone, {.x = 5.0}, {.timeMs = 10, .onComplete = count}), 0u);
  loop.advance(200);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(Tweens::instance().count(), 0u);
  // Reading and writing through the dead handle is harmless.
  alone->setX(7);
  EXPECT_DOUBLE_EQ(alone->x(), 0);
}

TEST_F(TweensTest, OwnerCancelStopsOnlyOwnedTweens) {
  auto owner = newOwner();
  auto a = d::newRect(0, 0, 10, 10);
  auto b = d::newRect(0, 0, 10, 10);
  a->setX(0), b->setX(0);
  bool aDone = false, bDone = false;
  Tweens::instance().to(a, {.x = 10.0}, {.timeMs = 100, .onComplete = [&] { aDone = true; }, .owner = owner});
  Tweens::instance().to(b, {.x = 10.0}, {.timeMs = 100, .onComplete = [&] { bDone = true; }});
  loop.advance(50);
  loop.cancelOwner(owner);
  loop.advance(100);
  EXPECT_FALSE(aDone);
  // The cancelled tween leaves its target where it was at 50 of 100 ms; it neither jumps to the
  // end nor goes back.
  EXPECT_DOUBLE_EQ(a->x(), 5);
  EXPECT_TRUE(bDone);
}

TEST_F(TweensTest, CurveDrivesBothScalesThroughItsKeysAndHoldsTheLast) {
  auto img = d::newImageRect("star.png", 10, 10);
  int stopped = 0;
  // Key times count from the end of the delay, and a key's easing shapes the stretch that starts
  // at it. So the last key, at 1900, is reached at 2000 on the clock.
  Tweens::instance().curve(img, {.keys = {{0, 0, easing::softOut}, {500, 1.1}, {800, 1.0}, {1600, 1.0}, {1900, 0}},
                                 .props = {TweenProp::XScale, TweenProp::YScale},
                                 .delayMs = 100,
                                 .onStopped = [&] { stopped++; }});
  loop.advance(100);
  EXPECT_DOUBLE_EQ(img->xScale(), 0);
  loop.advance(250);  // halfway to the second key, eased out
  // Half way through the first stretch softOut gives 0.75, and 0.75 * 1.1 = 0.825.
  EXPECT_NEAR(img->xScale(), 0.825, 1e-12);
  EXPECT_NEAR(img->yScale(), 0.825, 1e-12);
  loop.advance(250);
  EXPECT_NEAR(img->xScale(), 1.1, 1e-12);
  loop.advance(150);  // linear 1.1 -> 1.0 over 300 ms
  EXPECT_NEAR(img->yScale(), 1.05, 1e-12);
  loop.advance(1249);
  EXPECT_EQ(stopped, 0);
  loop.advance(1);
  EXPECT_EQ(stopped, 1);
  EXPECT_DOUBLE_EQ(img->xScale(), 0);
  loop.advance(1000);
  EXPECT_EQ(stopped, 1);
  EXPECT_DOUBLE_EQ(img->yScale(), 0);
}

// Outside its keys a curve holds the nearest one, with no extrapolation: 2 before time 100 and 4
// after 200. With no keys at all the value is 0.
TEST(Curve, ValueBeforeBetweenAndAfterKeys) {
  std::vector<CurveKey> keys{{100, 2}, {200, 4}};
  EXPECT_DOUBLE_EQ(curveValue(keys, 0), 2);
  EXPECT_DOUBLE_EQ(curveValue(keys, 150), 3);
  EXPECT_DOUBLE_EQ(curveValue(keys, 999), 4);
  EXPECT_DOUBLE_EQ(curveValue({}, 5), 0);
}
