/*
 * Checks a queue open at both ends: values come out in the right order from either side, a pop on
 * an empty queue fails without harm, and null values count like others.
 */
#include "game-engine/list.h"

#include <gtest/gtest.h>

#include <stdexcept>

using engine::List;
using platform::Value;

namespace {

TEST(List, PushesAndPopsAtBothEnds) {
  List q = List::create();
  EXPECT_EQ(List::size(q), 0);
  List::pushLeft(q, "a");
  List::pushLeft(q, "b");
  // A left push moves first down by one, so positions may be negative.
  EXPECT_EQ(q.first, -2);
  EXPECT_EQ(List::popRight(q), "a");
  EXPECT_EQ(List::popRight(q), "b");

  List::pushRight(q, 1);
  List::pushRight(q, 2);
  List::pushLeft(q, 0);
  EXPECT_EQ(List::size(q), 3);
  EXPECT_EQ(List::popLeft(q), 0);
  EXPECT_EQ(List::popLeft(q), 1);
  EXPECT_EQ(List::popRight(q), 2);
  EXPECT_EQ(List::size(q), 0);
  // Popped positions hold nothing: the queue let the values go.
  EXPECT_TRUE(q.values.empty());
}

TEST(List, PopOnEmptyThrowsAndLeavesTheQueueAsItWas) {
  List q = List::create();
  List::pushRight(q, "x");
  EXPECT_EQ(List::popRight(q), "x");
  // Both pops must refuse in the same way, also on a queue that was used and emptied before.
  for (auto pop : {&List::popLeft, &List::popRight}) {
    try {
      pop(q);
      // Reached only when the pop returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "list is empty");
    }
    EXPECT_EQ(List::size(q), 0);
  }
  // The queue still works after a refused pop.
  List::pushLeft(q, "y");
  EXPECT_EQ(List::popLeft(q), "y");
}

TEST(List, EmptyValuesCountAndPopAsEmpty) {
  List q = List::create();
  List::pushLeft(q, Value());
  List::pushRight(q, Value());
  // Size counts positions, so a null value takes one like any other.
  EXPECT_EQ(List::size(q), 2);
  EXPECT_TRUE(List::popLeft(q).is_null());
  EXPECT_TRUE(List::popRight(q).is_null());
  EXPECT_EQ(List::size(q), 0);
}

}  // namespace
