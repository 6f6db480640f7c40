/*
 * Drives the process-wide loop by hand and checks what runs, how often and in which order. Tests
 * queue timers, listeners, posted work or busy sources whose lambdas write to local variables,
 * then call runFrame, advance or a waiting call and compare what was recorded. Timer delays are in
 * seconds while frames and advances are in milliseconds, so a delay of 0.1 is due after
 * advance(100). The ids returned on registration are used later to pause, cancel or remove an
 * entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/loop.h"

using platform::Loop;

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override { loop.reset(); }
  Loop& loop = Loop::instance();
};

// A 10 ms timer owes ten firings to a 100 ms frame. The next 35 ms bring those due at 110, 120 and
// 130 ms, and nothing for the 5 ms left over.
TEST_F(LoopTest, TimerCatchUpFiresOncePerDelayEvenInOneLongFrame) {
  int fired = 0;
  loop.addTimer(0.01, [&] { fired++; }, platform::kTimerEndless);
  loop.runFrame(100);
  EXPECT_EQ(fired, 10);
  loop.runFrame(35);
  EXPECT_EQ(fired, 13);
}

TEST_F(LoopTest, DueTimersFireInTimeOrderWithinAFrame) {
  std::vector<std::string> order;
  loop.addTimer(0.05, [&] { order.push_back("b50"); });
  // Fires at 20 and 40 ms, so its second turn ties with c40 and goes ahead of it. b50 was
  // registered before both yet comes last, since due time decides.
  loop.addTimer(0.02, [&] { order.push_back("a20"); }, 2);
  loop.addTimer(0.04, [&] { order.push_back("c40"); });
  loop.runFrame(60);
  EXPECT_EQ(order, (std::vector<std::string>{"a20", "a20", "c40", "b50"}));
}

TEST_F(LoopTest, RepeatCountsAndEndless) {
  int once = 0, three = 0, zero = 0, negative = 0;
  loop.addTimer(0.1, [&] { once++; });
  loop.addTimer(0.1, [&] { three++; }, 3);
  loop.addTimer(0.1, [&] { zero++; }, 0);
  loop.addTimer(0.1, [&] { negative++; }, -1);
  loop.advance(1000);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(three, 3);
  EXPECT_EQ(zero, 1);  // never endless unless asked
  EXPECT_EQ(negative, 1);
  EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(LoopTest, EventCountsFiringsAndTimerCanCancelItself) {
  std::vector<int> counts;
  platform::TimerId id = loop.addTimer(
      0.1, [&](const platform::TimerEvent& e) {
        counts.push_back(e.count);
        // Cancels from inside the timer's own callback: the third firing comes at 300 ms, and the
        // 700 ms still to run bring no fourth.
        if (e.count == 3) loop.cancelTimer(e.id);
      },
      platform::kTimerEndless);
  loop.advance(1000);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(loop.hasTimer(id));
}

TEST_F(LoopTest, PauseKeepsTheRemainingDelay) {
  int fired = 0;
  auto id = loop.addTimer(1.0, [&] { fired++; });
  // Uses up 400 of the 1000 ms. The 5000 ms spent paused do not count, so 600 remain on resume:
  // 599 falls 1 ms short and 2 more pass it.
  loop.advance(400);
  loop.pauseTimer(id);
  loop.advance(5000);
  EXPECT_EQ(fired, 0);
  loop.resumeTimer(id);
  loop.advance(599);
  EXPECT_EQ(fired, 0);
  loop.advance(2);
  EXPECT_EQ(fired, 1);
}

TEST_F(LoopTest, CancelOwnerStopsOnlyThatOwnersWork) {
  auto scene = platform::newOwner();
  int owned = 0, free = 0, listener = 0, posted = 0;
  loop.addTimer(0.1, [&] { owned++; }, 1, scene);
  loop.addTimer(0.1, [&] { free++; });
  loop.addFrameListener([&](double) { listener++; }, scene);
  loop.post([&] { posted++; }, scene);
  platform::OwnerId heard = 0;
  auto hook = loop.addCancelHook([&](platform::OwnerId o) { heard = o; });
  loop.cancelOwner(scene);
  loop.advance(500);
  EXPECT_EQ(owned, 0);
  EXPECT_EQ(listener, 0);
  EXPECT_EQ(posted, 0);
  EXPECT_EQ(free, 1);
  EXPECT_EQ(heard, scene);
  loop.removeCancelHook(hook);
}

TEST_F(LoopTest, PostedWorkNeverRunsInsideTheCallerAndKeepsPhaseOrder) {
  std::vector<std::string> order;
  loop.post([&] {
    order.push_back("completion");
    loop.post([&] { order.push_back("next-frame completion"); });
  });
  loop.postService([&] { order.push_back("service"); });
  // A delay of 0 still waits for the frame. Timers run before completions and completions before
  // services, so this entry comes first though it was queued last.
  loop.addTimer(0, [&] { order.push_back("timer"); });
  EXPECT_TRUE(order.empty());
  loop.runFrame(10);
  EXPECT_EQ(order, (std::vector<std::string>{"timer", "completion", "service"}));
  loop.runFrame(10);
  EXPECT_EQ(order.back(), "next-frame completion");
}

TEST_F(LoopTest, FrameListenersCanBeAddedAndRemovedFromInsideAListener) {
  int a = 0, b = 0;
  // Declared apart because the listener needs its own id, which exists only once addFrameListener
  // has returned; capturing by reference lets it read the id later.
  platform::ListenerId idA = 0;
  idA = loop.addFrameListener([&](double) {
    a++;
    loop.removeFrameListener(idA);
    loop.addFrameListener([&](double) { b++; });
  });
  loop.runFrame(16);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);  // added during the pass: from the next frame on
  loop.runFrame(16);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

TEST_F(LoopTest, RunUntilHoldsGameTimeWhileRealWorkIsPending) {
  int polls = 0;
  bool done = false;
  auto id = loop.addBusySource([&] { return !done; }, [&](int) {
    if (++polls == 3) {
      done = true;
      loop.post([] {});
    }
  });
  double before = loop.nowMs();
  EXPECT_TRUE(loop.runUntil([&] { return done; }, 1000));
  EXPECT_EQ(loop.nowMs(), before);
  loop.removeBusySource(id);
}

// Between frames of a window the loop waits on real work and wakes for its reply (a
// minute's pause would fail the test by its time-out), but not for work queued earlier.
TEST_F(LoopTest, IdleEndsWhenRealWorkQueuesACompletionDuringTheWait) {
  for (bool queuedBefore : {false, true}) {
    SCOPED_TRACE(queuedBefore);
    loop.reset();
    std::vector<int> waits;
    auto id = loop.addBusySource([] { return true; }, [&](int ms) {
      waits.push_back(ms);
      if (waits.size() == 3) loop.post([] {});
    });
    if (queuedBefore) loop.post([] {});
    loop.idle(60000);
    ASSERT_EQ(waits.size(), 3u);
    for (int ms : waits) {
      EXPECT_GT(ms, 0);
      EXPECT_LE(ms, 60000);
    }
    // idle only waits and runs none of the queue, so the reply is still there, next to the entry
    // queued earlier in the second round.
    EXPECT_EQ(loop.queuedCount(), queuedBefore ? 2u : 1u);
    loop.removeBusySource(id);
  }
}

// Destroying a callback may run code that calls back into the loop (an object whose
// destructor cancels its own timer): reset and cancel must survive that.
TEST_F(LoopTest, CallbacksWhoseCapturesCallBackIntoTheLoopAsTheyDie) {
  struct CancelsOnDeath {
    platform::TimerId* id;
    ~CancelsOnDeath() { Loop::instance().cancelTimer(*id); }
  };
  platform::TimerId a = 0, b = 0;
  auto owner = platform::newOwner();
  a = loop.addTimer(1.0, [g = std::make_shared<CancelsOnDeath>(CancelsOnDeath{&a})] {}, 1, owner);
  b = loop.addTimer(1.0, [g = std::make_shared<CancelsOnDeath>(CancelsOnDeath{&b})] {});
  loop.cancelOwner(owner);
  EXPECT_FALSE(loop.hasTimer(a));
  loop.cancelTimer(b);
  EXPECT_EQ(loop.timerCount(), 0u);
  // Here a still holds the id of the timer cancelled above, so when reset drops this callback its
  // destructor asks the loop to cancel an id it no longer has.
  loop.addTimer(1.0, [g = std::make_shared<CancelsOnDeath>(CancelsOnDeath{&a})] {});
  loop.reset();
  EXPECT_EQ(loop.timerCount(), 0u);
}
