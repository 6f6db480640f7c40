#include <gtest/gtest.h>

#include "platform/display/scratch-mask.h"

using namespace platform;

namespace {
// A 4 x 4 eraser: opaque in its left half, half-transparent at (2,0), clear elsewhere.
AlphaBuffer coin() {
  AlphaBuffer a{4, 4, std::vector<std::uint8_t>(16, 0)};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) a.alpha[y * 4 + x] = 255;
  a.alpha[2] = 128;
  return a;
}
}  // namespace

TEST(ScratchMask, StampClearsUnderOpaquePixelsOnlyAndTracksTheDirtyRect) {
  ScratchMask m(20, 10);
  EXPECT_FALSE(m.dirty());
  m.stamp(coin(), 10, 5);  // covers x 8..11, y 3..6
  EXPECT_EQ(m.at(8, 3), 0);
  EXPECT_EQ(m.at(9, 6), 0);
  EXPECT_EQ(m.at(10, 3), 127);  // 255 * (1 - 128/255)
  EXPECT_EQ(m.at(10, 4), 255);
  EXPECT_EQ(m.at(11, 6), 255);
  EXPECT_EQ(m.at(7, 3), 255);
  EXPECT_EQ(m.at(8, 7), 255);
  EXPECT_EQ(m.takeDirty(), (IntRect{8, 3, 4, 4}));
  EXPECT_FALSE(m.dirty());

  // Stamps multiply: a second half stamp halves again; the dirty rect grows to hold both.
  m.stamp(coin(), 10, 5);
  EXPECT_EQ(m.at(10, 3), 63);
  m.stamp(coin(), 1, 1);  // partly off the edge: clipped
  EXPECT_EQ(m.at(0, 0), 0);
  EXPECT_EQ(m.dirty(), (IntRect{0, 0, 12, 7}));
}

TEST(ScratchMask, ScaledStampOffSurfaceStampAndFill) {
  ScratchMask m(10, 10);
  m.stamp(coin(), 5, 5, 8, 8);  // drawn at 8 x 8: opaque over x 1..4
  EXPECT_EQ(m.at(4, 1), 0);
  EXPECT_EQ(m.at(6, 2), 127);
  EXPECT_EQ(m.at(5, 3), 255);
  EXPECT_EQ(m.at(7, 7), 255);
  m.takeDirty();
  m.stamp(coin(), 100, 100);
  EXPECT_FALSE(m.dirty());
  EXPECT_EQ(m.at(-1, 0), 0);
  m.fill(255);
  EXPECT_EQ(m.at(4, 1), 255);
  EXPECT_EQ(m.dirty(), (IntRect{0, 0, 10, 10}));
}
