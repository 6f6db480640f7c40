/*
 * Sends synthetic touches at a scrolling list and checks where its rows stand, where the list
 * comes to rest and which touch phases the rows hear. The fixture builds the list and adds rows
 * whose strips log what reaches them; the touch tests compare those logs with the list's position
 * and speed. The clock stands still during a drag, so a released list runs on only once a test
 * advances the loop.
 */
#include "platform/display/list-view.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/display-fixture.h"

namespace {

using platform::Group;
using platform::Handle;
using platform::ListView;
using platform::ListViewOptions;
using platform::TouchPhase;
namespace display = platform::display;

// A row with a touchable strip that writes the phases it hears ("B", "M", "E", "C").
struct Row {
  Handle<Group> group;
  std::string heard;
};

class ListViewTest : public DisplayFixture {
 protected:
  std::shared_ptr<ListView> makeList(ListViewOptions o = {}) {
    // Zero counts as "not given" here, so a test cannot ask for y 0 through this helper: the list
    // would start at 100.
    if (o.maxY == 0 && o.minY == 0) o.minY = -1000, o.maxY = 100;
    if (o.y == 0) o.y = 100;
    return ListView::create(o);
  }
  // The row's strip covers x 100..300 of a row of that height.
  Row& addRow(ListView& list, double height) {
    // Each Row has its own allocation because the strip's handler keeps a reference to it. Rows
    // stored directly in the vector would move when it grows and leave earlier handlers with
    // dangling references.
    rows.push_back(std::make_unique<Row>());
    Row& row = *rows.back();
    row.group = display::newGroup();
    auto strip = display::newRect(100, 0, 200, height, {row.group});
    strip->setTouchHandler([&row](const platform::TouchEvent& e) {
      row.heard += "BMEC"[static_cast<int>(e.phase)];
      return true;
    });
    list.insertRow(row.group, height);
    return row;
  }
  void drag(double x, double y0, double y1, int steps = 4) {
    disp.touch(TouchPhase::Began, x, y0);
    for (int i = 1; i <= steps; ++i) disp.touch(TouchPhase::Moved, x, y0 + (y1 - y0) * i / steps);
    disp.touch(TouchPhase::Ended, x, y1);
  }
  std::vector<std::unique_ptr<Row>> rows;
};

TEST_F(ListViewTest, RowsStandByTheirHeightsAndARemovedRowLeavesNoGap) {
  ListViewOptions o;
  o.rowHeight = 60;
  auto list = makeList(o);
  addRow(*list, 50);
  auto unsized = display::newGroup();
  display::newRect(0, 0, 10, 10, {unsized});
  list->insertRow(unsized);  // the list's row height
  addRow(*list, 80);
  EXPECT_EQ(list->rowTop(1), 50);
  EXPECT_EQ(list->rowTop(2), 110);

  list->removeRow(1);
  ASSERT_EQ(list->rowCount(), 2u);
  EXPECT_FALSE(unsized.alive());
  EXPECT_EQ(list->row(1)->y(), 50);

  // A row put in front pushes the rest down by its height: the tops 0 and 50 become 20 and 70.
  list->insertRow(0, display::newGroup(), 20);
  EXPECT_EQ(list->row(1)->y(), 20);
  EXPECT_EQ(list->row(2)->y(), 70);
}

TEST_F(ListViewTest, ATapPressesARowAndADragScrollsWithoutPressing) {
  auto list = makeList();
  Row& row = addRow(*list, 100);  // on screen from y 100 to 200

  disp.touch(TouchPhase::Began, 200, 150);
  disp.touch(TouchPhase::Ended, 200, 150);
  EXPECT_EQ(row.heard, "BE");
  EXPECT_EQ(list->position(), 100);

  row.heard.clear();
  disp.touch(TouchPhase::Began, 200, 150);
  disp.touch(TouchPhase::Moved, 200, 145);  // within the slop: still the row's
  // Now 40 units from the start, past the slop: the row hears a cancel in place of this move, and
  // the list takes the whole travel, slop included, 100 - 40 = 60.
  disp.touch(TouchPhase::Moved, 200, 110);
  disp.touch(TouchPhase::Ended, 200, 110);
  EXPECT_EQ(row.heard, "BMC");
  EXPECT_EQ(list->position(), 60);
}

TEST_F(ListViewTest, BoundsHoldWhileDraggingAndRunningOn) {
  struct Case {
    const char* name;
    double from, to;
    int steps;
  } cases[] = {
      {"slow drag far up", 600, -2000, 40},
      {"slow drag far down", 100, 3000, 40},
      {"fling up", 600, 300, 1},
      {"fling down", 200, 500, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListViewOptions o;
    o.minY = -200, o.maxY = 100, o.y = 100;
    auto list = makeList(o);
    for (int i = 0; i < 10; ++i) addRow(*list, 60);
    // Starts between the bounds, so that a drag either way has room to move before it meets one.
    list->scrollTo(-50);
    drag(200, c.from, c.to, c.steps);
    EXPECT_LE(std::abs(list->speed()), 70.0);
    for (int i = 0; i < 120; ++i) {
      loop.advance(1000.0 / 60);
      ASSERT_GE(list->position(), -200);
      ASSERT_LE(list->position(), 100);
    }
    EXPECT_FALSE(list->moving());
    list->remove();
  }
}

TEST_F(ListViewTest, AReleaseRunsOnWithACappedSpeedThatDiesAway) {
  ListViewOptions o;
  o.minY = -100000, o.maxY = 100000, o.maxForce = 70;
  auto list = makeList(o);
  addRow(*list, 60);

  drag(200, 400, 370, 1);  // 30 units within one frame
  EXPECT_NEAR(list->speed(), -30, 1e-9);
  double released = list->position();
  loop.advance(1000.0 / 60);
  EXPECT_LT(list->position(), released);

  drag(200, 600, 100, 1);  // far faster than the cap
  EXPECT_NEAR(list->speed(), -70, 1e-9);
  // The bounds are far off, so the list stops here because its speed has died away and not because
  // it ran into an end.
  loop.advance(5000);
  EXPECT_FALSE(list->moving());
}

TEST_F(ListViewTest, ClippedRowsTakeNoTouchAndTouchesOutsideItsAreaDoNotScroll) {
  ListViewOptions o;
  o.clip = platform::RectF{0, 100, 960, 200};  // y 100..300 shows
  o.touchArea = platform::RectF{0, 150, 960, 200};
  auto list = makeList(o);
  for (int i = 0; i < 5; ++i) addRow(*list, 100);  // rows at 100, 200, 300, 400, 500

  disp.touch(TouchPhase::Began, 200, 350);  // row 3, clipped away
  disp.touch(TouchPhase::Ended, 200, 350);
  EXPECT_EQ(rows[2]->heard, "");

  // Where the touch begins decides who gets it: the moves at 152.5 and beyond are inside the touch
  // area, yet the list stays put. The row also keeps hearing the touch after it has left the row
  // at y 200.
  drag(200, 120, 250);  // on row 1, above the touch area: the row's alone
  EXPECT_EQ(list->position(), 100);
  EXPECT_EQ(rows[0]->heard, "BMMMME");
}

}  // namespace
