/*
 * Checks that one font face, shared by all sizes of a file and resized on demand, measures exactly
 * like a face opened only for that size. Sizes and files alternate so that a size left over from
 * an earlier request would show.
 */
#include "platform/backend/shared/ttf-text-measurer.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

struct Metrics {
  int ascent = 0, lineSkip = 0, width = 0, height = 0;
  bool operator==(const Metrics&) const = default;
};

Metrics metricsOf(TTF_Font* f, const char* text) {
  // Sets the first two members in declaration order; width and height start at 0 and are filled by
  // the next call.
  Metrics m{TTF_FontAscent(f), TTF_FontLineSkip(f)};
  TTF_SizeUTF8(f, text, &m.width, &m.height);
  return m;
}

}  // namespace

TEST(TtfTextMeasurer, OneFaceAFileMeasuresAtEverySizeAsAFaceOpenedAtThatSize) {
  const std::string regular = FontMapping().fileFor("MyriadPro"), bold = FontMapping().fileFor("HelveticaBold");
  const char* text = "Tournament Results 1,250";
  TTF_Font* face = openTtfFont(regular, 20);
  ASSERT_TRUE(face);
  // Back and forth between sizes and between the two files, as a screen's texts go.
  for (auto [file, size] : {std::pair{regular, 30}, std::pair{bold, 30}, std::pair{regular, 8}, std::pair{regular, 20},
                            std::pair{bold, 14}, std::pair{regular, 30}}) {
    TTF_Font* shared = openTtfFont(file, size);
    ASSERT_TRUE(shared);
    if (file == regular) EXPECT_EQ(shared, face) << "one face for every size of a file";
    TTF_Font* alone = TTF_OpenFont(file.c_str(), size);
    ASSERT_TRUE(alone);
    EXPECT_EQ(metricsOf(shared, text), metricsOf(alone, text)) << file << " " << size;
    // Only the face opened here is closed; the shared one stays in use for later rounds.
    TTF_CloseFont(alone);
  }
  TtfTextMeasurer measurer;
  const TextSize big = measurer.measure("MyriadPro", 30, text, 0), small = measurer.measure("MyriadPro", 12, text, 0);
  EXPECT_EQ(measurer.measure("MyriadPro", 30, text, 0).width, big.width);
  // 12 / 30 is 0.4, so the small text must stay under half the width.
  EXPECT_LT(small.width, big.width / 2);
}
