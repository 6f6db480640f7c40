/*
 * Lays cells out on pages and drags across them to check when a page turns, how it slides and who
 * hears the touch. The fixture builds a lobby-like view whose callback logs the pages reported and
 * whose cards log touch phases into one shared string. A test drags, which moves the content with
 * the finger, then advances the loop to let the slide finish before it reads the final position
 * and the log.
 */
#include "platform/display/swipe-view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display-fixture.h"

namespace {

using platform::Group;
using platform::Handle;
using platform::SwipeView;
using platform::SwipeViewOptions;
using platform::TouchPhase;
namespace display = platform::display;

class SwipeViewTest : public DisplayFixture {
 protected:
  // The lobby's card pages: one row of two cells, 300 x 372 cells 50 apart, pages 700
  // wide, the grid at (240, 248), listening above a 150-unit footer, turning after 100
  // units in 200 ms, linearly.
  std::shared_ptr<SwipeView> lobbyPages(int cells) {
    SwipeViewOptions o;
    o.rows = 1, o.columns = 2;
    // Two cells with their gaps, 2 * (300 + 50), fill the 700 of a page exactly, so the step of
    // 350 between cells carries on across pages.
    o.cellWidth = 300, o.cellHeight = 372, o.gap = 50, o.pageWidth = 700;
    o.originX = 240, o.originY = 248;
    o.touchArea = platform::RectF{0, 0, 960, 640 - 150};
    o.turnDistance = 100, o.turnTimeMs = 200, o.easing = platform::easing::linear;
    o.onPageChange = [this](int page) { pagesHeard.push_back(page); };
    auto v = SwipeView::create(o);
    for (int i = 0; i < cells; ++i) {
      auto cell = display::newGroup();
      // The cell's card: a touchable 100 x 100 at the cell's origin.
      auto card = display::newRect(-50, -50, 100, 100, {cell});
      card->setTouchHandler([this](const platform::TouchEvent& e) {
        heard += "BMEC"[static_cast<int>(e.phase)];
        return true;
      });
      v->addCell(cell);
    }
    return v;
  }
  // Goes sideways at a constant y in four equal moves; the default y runs through the middle of
  // the cards.
  void drag(double x0, double x1, double y = 248) {
    disp.touch(TouchPhase::Began, x0, y);
    for (int i = 1; i <= 4; ++i) disp.touch(TouchPhase::Moved, x0 + (x1 - x0) * i / 4, y);
    disp.touch(TouchPhase::Ended, x1, y);
  }
  std::vector<int> pagesHeard;
  std::string heard;
};

TEST_F(SwipeViewTest, CellsFillTheGridPageAfterPage) {
  auto lobby = lobbyPages(5);
  EXPECT_EQ(lobby->pageCount(), 3);
  struct Case {
    std::size_t cell;
    double x, y;
  } lobbyCases[] = {{0, 240, 248}, {1, 590, 248}, {2, 940, 248}, {3, 1290, 248}, {4, 1640, 248}};
  for (const auto& c : lobbyCases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(lobby->cell(c.cell)->x(), c.x);
    EXPECT_EQ(lobby->cell(c.cell)->y(), c.y);
  }

  SwipeViewOptions o;
  // No page width is given, so it comes from the cells and their gaps: 2 * (100 + 10) = 220. Cells
  // fill a row, then the next row, then the next page: cell 3 is at (110, 90) and cell 4 at (220,
  // 0). No cell has to be added for cellOrigin to answer.
  o.rows = 2, o.columns = 2, o.cellWidth = 100, o.cellHeight = 80, o.gap = 10;  // pages 220 wide
  auto grid = SwipeView::create(o);
  struct GridCase {
    std::size_t cell;
    double x, y;
  } gridCases[] = {{0, 0, 0}, {1, 110, 0}, {2, 0, 90}, {3, 110, 90}, {4, 220, 0}, {6, 220, 90}};
  for (const auto& c : gridCases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(grid->cellOrigin(c.cell).x, c.x);
    EXPECT_EQ(grid->cellOrigin(c.cell).y, c.y);
  }
}

TEST_F(SwipeViewTest, ALongDragTurnsThePageInTheTurnTime) {
  auto v = lobbyPages(6);
  drag(700, 560);  // 140 to the left, from empty space
  // The page number changes at the release, while the callback waits until the slide has ended.
  EXPECT_EQ(v->currentPage(), 1);
  EXPECT_EQ(v->content()->x(), -140);
  loop.advance(100);
  // The slide starts where the finger left the content: half of the 560 from -140 to -700 is 280,
  // which gives -420.
  EXPECT_NEAR(v->content()->x(), -420, 1);  // linear: half way
  EXPECT_TRUE(pagesHeard.empty());
  loop.advance(120);
  EXPECT_EQ(v->content()->x(), -700);
  EXPECT_EQ(pagesHeard, std::vector<int>{1});
}

TEST_F(SwipeViewTest, ShortDragsAndDragsPastTheEndsSlideBack) {
  struct Case {
    const char* name;
    int startPage;
    double from, to;
    int page;
  } cases[] = {
      {"short drag left", 0, 700, 620, 0},
      {"right from the first page", 0, 300, 600, 0},
      {"left from the last page", 2, 700, 400, 2},
      {"right from the second page", 1, 300, 600, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = lobbyPages(6);
    v->showPage(c.startPage, false);
    // Only what the drag causes is to be counted, so anything reported by the jump to the start
    // page is dropped.
    pagesHeard.clear();
    drag(c.from, c.to);
    loop.advance(300);
    EXPECT_EQ(v->currentPage(), c.page);
    EXPECT_EQ(v->content()->x(), -700.0 * c.page);
    // A drag that slides back to the same page must not be reported as a page change.
    EXPECT_EQ(pagesHeard.size(), c.page != c.startPage ? 1u : 0u);
    v->remove();
  }
}

TEST_F(SwipeViewTest, ASwipeTakesTheTouchFromACellAndATapStaysItsOwn) {
  auto v = lobbyPages(4);
  disp.touch(TouchPhase::Began, 240, 248);  // the first card
  disp.touch(TouchPhase::Ended, 240, 248);
  EXPECT_EQ(heard, "BE");

  heard.clear();
  drag(240, 100);
  // The cancel comes in place of the first move, and the card hears nothing more, not even the
  // end.
  EXPECT_EQ(heard, "BC");  // the first move, 35 units, is already a swipe
  loop.advance(300);
  EXPECT_EQ(v->currentPage(), 1);
}

}  // namespace
