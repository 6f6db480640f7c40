/*
 * Checks the countdown strings and the timer that shows them, on a loop advanced by hand. Three
 * functions turn seconds into text; the timer takes its form from the fidelity, rewrites its text
 * box once a second, and one tick after reaching zero shows the expiry text and runs its callback.
 * The running count keeps the timer alive, and it ends when the text box is gone.
 */
#include "game-engine/ui/countdown-timer.h"

#include "widget-fixture.h"

using engine::CountdownTimer;

TEST(CountdownTimerStrings, FormsAtTheEdges) {
  struct Case {
    long long s;
    const char* plain;
    const char* hours;
    const char* days;
  } cases[] = {
      {0, "0:00:00:00", "00:00:00", "00:00:00:00"},
      {59, "0:00:00:59", "00:00:59", "00:00:00:59"},
      {3600, "0:01:00:00", "01:00:00", "00:01:00:00"},
      {3725, "0:01:02:05", "01:02:05", "00:01:02:05"},
      {86400, "1:00:00:00", "00:00:00", "01:00:00:00"},
      {90000, "1:01:00:00", "01:00:00", "01:01:00:00"},
      {90061, "1:01:01:01", "01:01:01", "01:01:01:01"},
      {100 * 86400, "100:00:00:00", "00:00:00", "100:00:00:00"},
      {-5, "0:00:00:00", "00:00:00", "00:00:00:00"},
  };
  // 90000 s is one day and one hour: the plain form shows a bare day count, the hours form drops
  // the day and gives 01:00:00, and the days form pads the day to two digits, growing to three at
  // 100 days. Negative input reads as zero.
  for (const auto& c : cases) {
    EXPECT_EQ(engine::getTimerString(c.s), c.plain) << c.s;
    EXPECT_EQ(engine::getTimerStringInHours(c.s), c.hours) << c.s;
    EXPECT_EQ(engine::getTimerStringInDays(c.s), c.days) << c.s;
  }
}

class CountdownTimerTest : public enginetest::WidgetTest {
 protected:
  std::shared_ptr<CountdownTimer> make(long long seconds, std::optional<int> fidelity,
                                       std::optional<std::string> expired = std::nullopt) {
    return engine::newCountdownTimerWithOptions({.x = 10,
                                                 .y = 20,
                                                 .width = 200,
                                                 .initialValue = seconds,
                                                 .group = scene,
                                                 .callback = [this] { ++calls; },
                                                 .fidelity = fidelity,
                                                 .expiredValue = expired});
  }
  std::string text(const CountdownTimer& t) { return t.timerText.lock()->text(); }
  int calls = 0;
};

TEST_F(CountdownTimerTest, CountsDownThenShowsTheExpiryAndCallsBackOnce) {
  auto t = make(2, CountdownTimer::HOURS_TIMER, "Counting Results");
  auto box = t->timerText.lock();
  EXPECT_EQ(box->boxHeight(), 70);
  EXPECT_EQ(text(*t), "00:00:02");
  t->start();
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    loop().advance(1000);
    seen.push_back(text(*t));
  }
  // Zero is shown for a full second: 2 gives 01, then 00, and the expiry text comes at the third
  // tick. The timer has then stopped and its id is 0.
  EXPECT_EQ(seen, (std::vector<std::string>{"00:00:01", "00:00:00", "Counting Results", "Counting Results",
                                             "Counting Results"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t->timerId, 0u);
}

TEST_F(CountdownTimerTest, StartedAtZeroOrBelowExpiresAtItsFirstTick) {
  for (long long start : {0LL, -3LL}) {
    calls = 0;
    auto t = make(start, CountdownTimer::DAYS_TIMER, "Done");
    EXPECT_EQ(text(*t), "00:00:00:00");
    t->start();
    // Expiry waits for a tick even when nothing is left to count, so at 999 ms the callback has
    // not run.
    loop().advance(999);
    EXPECT_EQ(calls, 0);
    loop().advance(1);
    EXPECT_EQ(text(*t), "Done");
    loop().advance(5000);
    EXPECT_EQ(calls, 1) << start;
  }
}

TEST_F(CountdownTimerTest, StopKeepsTheValueAndTheTextAndStartCountsOn) {
  auto t = make(10, std::nullopt);
  t->start();
  t->start();  // a second start does not count twice
  loop().advance(3000);
  EXPECT_EQ(text(*t), "0:00:00:07");
  // remove() only halts the count: the text box stays, and the visibility and alpha calls after it
  // leave the box as it was. start() then goes on from 7.
  t->remove();
  loop().advance(3000);
  EXPECT_EQ(text(*t), "0:00:00:07");
  EXPECT_TRUE(t->timerText);
  t->setVisibility(false);
  t->setAlpha(0);
  EXPECT_TRUE(t->timerText.lock()->visible());
  EXPECT_EQ(t->timerText.lock()->alpha(), 1);
  t->start();
  loop().advance(1000);
  EXPECT_EQ(text(*t), "0:00:00:06");
}

TEST_F(CountdownTimerTest, FormlessFidelityKeepsItsPlaceholderUntilExpiry) {
  auto t = make(1, CountdownTimer::MINUTES_TIMER, "over");
  // This fidelity has no text form, so the box holds a fixed placeholder while the count runs on
  // unseen.
  EXPECT_EQ(text(*t), CountdownTimer::kNoFormText);
  t->start();
  loop().advance(1000);
  EXPECT_EQ(text(*t), CountdownTimer::kNoFormText);
  loop().advance(1000);
  EXPECT_EQ(text(*t), "over");
}

TEST_F(CountdownTimerTest, ATimerWhoseTextWentAwayStopsWithoutCallingBack) {
  std::weak_ptr<CountdownTimer> weak;
  {
    auto t = make(2, std::nullopt, "x");
    t->start();
    weak = t;
  }
  ASSERT_FALSE(weak.expired());  // the count holds it
  // Takes the text box away mid-count. The expiry due at 3 s then never comes; the count ends and
  // lets go of the timer.
  scene.lock()->remove();
  loop().advance(5000);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(weak.expired());
}
