/*
 * Measures how much of a progress bar's fill is visible by probing points along it, and compares
 * that with the progress set. It covers values at and beyond both ends, the timed seek and the
 * independence of two bars in one group.
 */
#include "game-engine/ui/progress-bar.h"

#include "../fresh-start.h"
#include "game-engine/device-helpers.h"

namespace display = platform::display;

class ProgressBar : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::viewWidth = 480;
    engine::viewHeight = 320;
    platform::Display::instance().setScreen(480, 320, 480, 320);
    group = display::newGroup();
  }
  // How many units of the fill show, counted from the bar's left edge.
  double shown(const engine::ProgressBar& bar) {
    // The fill's x is its centre, so half the width is taken off to reach the left edge. Probing
    // at 0.5, 1.5 and so on hits the middle of each unit and keeps clear of the edges.
    auto fill = bar.progressForeground.lock();
    double left = fill->x() - bar.originalWidth / 2, n = 0;
    for (double u = 0.5; u < bar.originalWidth; u += 1)
      if (platform::Display::instance().containsPoint(*fill, left + u, fill->y())) n += 1;
    return n;
  }
  platform::Handle<platform::Group> group;
};

TEST_F(ProgressBar, FillAtItsEdges) {
  auto bar = engine::createProgressBarWithOptions({.background = "bar_back.png", .fillImage = "bar_fill.png",
                                                    .x = 200, .y = 100, .group = group});
  double w = bar->originalWidth;
  ASSERT_GT(w, 0);
  EXPECT_EQ(engine::createProgressBar("b.png", "f.png", 200.7, 99.2, group, std::nullopt, nullptr)->x, 200);
  EXPECT_EQ(bar->progress, 0);
  EXPECT_EQ(shown(*bar), 0);
  EXPECT_EQ(bar->progressForeground.lock()->level(), bar->getLevel() + 4);

  // Values outside 0 to 1 are not clamped: the window slides on past the fill. With a width of
  // 100, 1.5 leaves 100 - 150 + 100 = 50 units and 2 leaves none.
  struct Case { double f, units; };
  for (auto c : {Case{0, 0}, Case{1, w}, Case{0.5, std::floor(w / 2)}, Case{-0.5, 0}, Case{2, 0},
                 Case{1.5, w - std::floor(w * 1.5) + w}}) {
    bar->setProgress(c.f);
    EXPECT_EQ(shown(*bar), c.units) << c.f;
  }
}

TEST_F(ProgressBar, SeekMovesLinearlyAndBarsKeepTheirOwnWindow) {
  auto a = engine::createProgressBar("bar_back.png", "bar_fill.png", 100, 50, group, 0.25, nullptr);
  auto b = engine::createProgressBar("bar_back.png", "bar_fill.png", 300, 50, group, std::nullopt, nullptr);
  double w = a->originalWidth;
  b->seekProgress(0.8);
  // The progress value jumps to its target at once; the window follows. At 250 it is halfway, and
  // by 550 it has arrived.
  EXPECT_EQ(b->progress, 0.8);
  platform::loop().advance(250);
  EXPECT_NEAR(b->scissorRect->x(), std::floor(w * 0.8) / 2, 1.5);
  platform::loop().advance(300);
  EXPECT_EQ(b->scissorRect->x(), std::floor(w * 0.8));
  EXPECT_EQ(shown(*a), std::floor(w * 0.25));
}
