/*
 * Checks how font names turn into packaged font files, and how text is measured and wrapped with
 * those fonts.
 */
#include "platform/system/fonts.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Fonts, GameNamesMapToPackagedFaces) {
  struct Case {
    const char* name;
    bool bold, shadow;
    const char* file;
  };
  for (const Case& c : {Case{"ComicSerif", false, false, "DejaVuSans.ttf"},
                        Case{"ComicSerifShadow", true, true, "DejaVuSans-Bold.ttf"},
                        Case{"Helvetica-Bold", true, false, "DejaVuSans-Bold.ttf"},
                        Case{"", false, false, "DejaVuSans.ttf"}}) {
    fonts::Face f = fonts::faceFor(c.name);
    EXPECT_EQ(f.bold, c.bold) << c.name;
    EXPECT_EQ(f.shadow, c.shadow) << c.name;
    // Compares the bare file name. Without a slash rfind gives npos, and adding 1 wraps to 0,
    // which keeps the whole string.
    EXPECT_EQ(f.file.substr(f.file.rfind('/') + 1), c.file) << c.name;
  }
}

TEST(Fonts, MeasuresAndWrapsWithTheRealFont) {
  fonts::TtfTextMeasurer m;
  // A last argument of 0 means no wrapping.
  TextSize one = m.measure("ComicSerif", 20, "Hello", 0);
  TextSize two = m.measure("ComicSerif", 20, "Hello Hello", 0);
  EXPECT_GT(one.width, 20);
  EXPECT_GT(two.width, 1.8 * one.width);
  // Room for one word and 5 units more, too little for both, so the text breaks into two lines of
  // "Hello".
  TextSize wrapped = m.measure("ComicSerif", 20, "Hello Hello", one.width + 5);
  EXPECT_NEAR(wrapped.width, one.width, 1);
  EXPECT_DOUBLE_EQ(wrapped.height, 2 * one.height);
  EXPECT_GT(m.measure("ComicSerifShadow", 20, "Hello", 0).width, one.width);  // bold is wider
  fonts::closeAll();
}
