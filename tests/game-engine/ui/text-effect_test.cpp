/*
 * Runs number counts and the floating and pulsing effects by moving the loop's clock, then reads
 * the text object they work on. A plain count starts from the number the text shows at that moment
 * and moves by one each period until it meets its target. The text object is therefore the state
 * that successive counts share, and several checks below continue from the value the one before
 * left.
 */
#include "game-engine/ui/text-effect.h"

#include "widget-fixture.h"

using engine::TextEffect;
namespace display = platform::display;

class TextEffectTest : public enginetest::WidgetTest {
 protected:
  platform::Handle<platform::Text> number(const std::string& text) {
    display::TextOptions o;
    o.text = text;
    o.group = scene;
    return display::newText(o);
  }
  // The text after each of n periods of ms.
  std::vector<std::string> every(const platform::Handle<platform::Text>& t, double ms, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      loop().advance(ms);
      out.push_back(t->text());
    }
    return out;
  }
};

TEST_F(TextEffectTest, SpinUpCountsAStepEachPeriodAndEndsOnTheTarget) {
  auto t = number("100");
  TextEffect::spinUpNumber(t, 103);
  // Counting up takes one step per 50 ms. The target is met at the third, and the last two periods
  // must leave it alone.
  EXPECT_EQ(every(t, 50, 5), (std::vector<std::string>{"101", "102", "103", "103", "103"}));
  // The text shows 103, so 100 and 90 lie behind an upward count and "abc" is no number. None of
  // them may change it.
  for (auto target : {platform::Value(100), platform::Value(90), platform::Value("abc")}) {
    TextEffect::spinUpNumber(t, target);
    loop().advance(500);
    EXPECT_EQ(t->text(), "103") << target.dump();
  }
  TextEffect::spinUpNumber(t, "105");  // a target given as text counts the same
  EXPECT_EQ(every(t, 50, 3), (std::vector<std::string>{"104", "105", "105"}));
  TextEffect::spinDownNumber(t, 101);
  // Counting down is ten times faster, one step per 5 ms: from 105 it passes 104, 103 and 102 and
  // stops on 101.
  EXPECT_EQ(every(t, 5, 5), (std::vector<std::string>{"104", "103", "102", "101", "101"}));
}

TEST_F(TextEffectTest, ACountToAHugeTargetStaysInRange) {
  auto t = number("1e308");
  // This target is below the start, so the upward count has nothing to do. The downward one starts
  // from a value cut to about 1e15, and 50 ms take roughly ten steps off it.
  TextEffect::spinUpNumber(t, -1e308);
  TextEffect::spinDownNumber(t, -1e308);
  loop().advance(50);
  // stoll stops at the first character that is no digit, so a text in exponent form would read as
  // a small number and miss the lower bound.
  long long n = std::stoll(t->text());
  EXPECT_LT(n, 1'000'000'000'000'000);
  EXPECT_GT(n, 999'999'999'999'000);
}

TEST_F(TextEffectTest, ANewCountOrADirectSetEndsTheRunningCount) {
  auto t = number("0");
  TextEffect::spinUpNumber(t, 10);
  loop().advance(100);
  TextEffect::spinUpNumber(t, 4);  // counts on from 2, and ends on 4
  // Long enough for the first count to have reached 10, so a 4 shows that it was stopped.
  loop().advance(1000);
  EXPECT_EQ(t->text(), "4");
  TextEffect::spinUpNumber(t, 10);
  loop().advance(100);
  // The count stands at 6 here. The new text must outlast the time it still needed to reach 10.
  t->setText("50");
  loop().advance(1000);
  EXPECT_EQ(t->text(), "50");
  TextEffect::spinUpNumber(t, 60);
  scene.lock()->remove();
  loop().advance(1000);  // the text went with its screen: nothing to count
}

TEST_F(TextEffectTest, FloatUpRisesAndFadesAndTakesItsColour) {
  engine::newTextEffectWithOptions({.effect = TextEffect::FLOAT_UP, .text = "+50", .x = 300, .y = 200, .group = scene});
  // The effect adds its text to the group, so the test finds it there as the first child.
  auto t = scene.lock()->child(0).as<platform::Text>();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 18);
  EXPECT_EQ(t->color(), (platform::Color{255, 255, 0, 255}));
  double y0 = t->y();
  loop().advance(1000);
  EXPECT_NEAR(t->y(), y0 - 20, 1e-6);
  EXPECT_EQ(t->alpha(), 0);
  EXPECT_TRUE(t);  // it stays, faded
  engine::newTextEffectWithOptions({.effect = TextEffect::FLOAT_UP,
                                    .text = "-5",
                                    .group = scene,
                                    .textSize = 30,
                                    .time = 200,
                                    .textColor = platform::Color{255, 0, 0, 255}});
  auto red = scene.lock()->child(1).as<platform::Text>();
  EXPECT_EQ(red->color(), (platform::Color{255, 0, 0, 255}));
  EXPECT_EQ(red->size(), 30);
  loop().advance(200);
  EXPECT_EQ(red->alpha(), 0);
  // An unknown effect name adds nothing: the two children are the faded texts from before.
  engine::newTextEffectWithOptions({.effect = "other", .text = "x", .group = scene});
  EXPECT_EQ(scene.lock()->numChildren(), 2u);
}

TEST_F(TextEffectTest, PulseAndSetShowsTheValueAfterItsPulse) {
  auto t = number("1");
  engine::newTextEffectWithOptions({.effect = TextEffect::PULSE_AND_SET, .textObject = t, .value = "2"});
  loop().advance(700);
  EXPECT_EQ(t->text(), "1");
  // The value changes between 700 and 900 ms, and by then the scale is back at 1.
  loop().advance(200);
  EXPECT_EQ(t->text(), "2");
  EXPECT_NEAR(t->xScale(), 1, 1e-6);
}

TEST_F(TextEffectTest, SpinUpWithPrefixCountsBehindItsPrefix) {
  auto t = number("");
  // The text is empty, so the start of 8 has to come from the argument. The click sounds at once,
  // before the clock moves.
  TextEffect::spinUpNumberWithPrefix(t, 8, 10, "x ", std::string(engine::DEFAULT_BUTTON_CLICK_SOUND));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(every(t, 50, 3), (std::vector<std::string>{"x 9", "x 10", "x 10"}));
  TextEffect::spinUpNumberWithPrefix(t, 10, 10, "x ");
  loop().advance(100);
  EXPECT_EQ(t->text(), "x 10");
}
