/*
 * Tests message dialogs that are kept as a stack and answered by button index. Showing or closing
 * a dialog calls the presenter at once, while the result callback is posted to the loop and runs
 * in the next frame. Answers and cancels act on the top dialog.
 */
#include <gtest/gtest.h>

#include "platform/core/loop.h"
#include "platform/system/dialogs.h"

using namespace platform;
namespace d = platform::dialogs;

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    loop().reset();
    d::reset();
  }
  void TearDown() override {
    // The presenter may refer to locals of the finished test, so it is removed before reset can
    // close anything.
    d::setPresenter(nullptr);
    d::reset();
  }
};

TEST_F(Dialogs, AnsweredByIndexOnTheLoop) {
  std::vector<d::Result> results;
  // The out-of-coins form: positive and neutral places, no negative.
  d::show("Not enough coins", "Get some more?", "No Thanks", "OK", "", false,
          [&](const d::Result& r) { results.push_back(r); });
  ASSERT_NE(d::top(), nullptr);
  ASSERT_EQ(d::top()->buttons.size(), 2u);
  EXPECT_FALSE(d::cancel());  // not cancelable
  // There are two buttons, counted from 1, so 3 is out of range. 0 is what a cancelled dialog
  // reports and is no valid answer.
  EXPECT_FALSE(d::answer(3));
  EXPECT_FALSE(d::answer(0));
  EXPECT_TRUE(d::answer(2));
  EXPECT_TRUE(d::open().empty());
  EXPECT_TRUE(results.empty());  // posted, not run inside answer
  loop().runFrame(0);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].index, 2);
  EXPECT_EQ(results[0].place, d::Place::Neutral);
  EXPECT_EQ(results[0].label, "OK");
}

TEST_F(Dialogs, TopDialogTakesTheAnswerAndListButtonsFillPlaces) {
  std::vector<std::string> order;
  int presented = 0;
  d::setPresenter([&] { presented++; });
  d::show("First", "", std::vector<std::string>{"Retry"}, false, [&](const d::Result&) { order.push_back("first"); });
  d::show("Second", "", {"No Way", "Yes"}, true, [&](const d::Result& r) {
    order.push_back("second");
    EXPECT_EQ(r.place, d::Place::Cancelled);
    EXPECT_EQ(r.index, 0);
  });
  EXPECT_EQ(d::open()[1].buttons[1].place, d::Place::Neutral);
  EXPECT_EQ(d::top()->title, "Second");
  // Closes "Second", the one that may be cancelled; the answer after it then reaches "First".
  EXPECT_TRUE(d::cancel());
  EXPECT_TRUE(d::answer(1));
  loop().runFrame(0);
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(presented, 4);  // two shown, two closed
}
