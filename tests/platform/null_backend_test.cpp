/*
 * Checks a display backend by the answers it gives in place of pixels: text sizes, the list of
 * drawn items, touch hits and picture sizes read from header bytes. The tests construct
 * NullBackend before any display object, because text boxes and pictures made afterwards take
 * their sizes from its measuring and decoding. The fixture puts an estimating measurer back and
 * clears the decoder at the end, so nothing set up for one test reaches the next.
 */
#include <gtest/gtest.h>

#include "display_fixture.h"
#include "platform/core/log.h"
#include "platform/backend/null/null-backend.h"
#include "platform/backend/null/size-decoder.h"
#include "platform/backend/null/ttf-text-measurer.h"

using namespace platform;
namespace d = platform::display;

class NullBackendTest : public DisplayFixture {
 protected:
  LogCapture logs;
  void SetUp() override {
    DisplayFixture::SetUp();
    LogCapture::setQuiet(true);  // missing pictures are logged on purpose
  }
  // Undoes SetUp in reverse: the base fixture goes last, so disp is still usable while its
  // measurer and decoder are replaced.
  void TearDown() override {
    LogCapture::setQuiet(false);
    disp.setTextMeasurer(std::make_shared<EstimateTextMeasurer>());
    disp.setImageDecoder(nullptr);
    DisplayFixture::TearDown();
  }
};

namespace {
// Builds the first 29 bytes of a PNG, enough to read a size from: signature, IHDR length and tag,
// width, height. The explicit length 16 is needed because the literal holds zero bytes.
std::string pngHeader(unsigned w, unsigned h) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG numbers are big-endian, so 561 (0x231) becomes 00 00 02 31.
  for (unsigned v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xFF);
  // Eight size bytes and these five make up the 13 (0x0d) that the chunk length announces.
  return b + std::string(5, '\0');
}
}  // namespace

TEST_F(NullBackendTest, MeasuresTextWithTheMappedFonts) {
  NullBackend backend;
  TextSize regular = backend.measureText("ComicSerif", 20, "Tournament Results");
  TextSize bold = backend.measureText("HelveticaBold", 20, "Tournament Results");
  EXPECT_GT(regular.width, 100);
  EXPECT_LT(regular.width, 300);
  EXPECT_GT(bold.width, regular.width);
  EXPECT_EQ(backend.measureText("ComicSerif", 20, "a\nb").height, 2 * backend.measureText("ComicSerif", 20, "a").height);
  // One unit less than the full width forces a break at the space, giving two lines that are each
  // narrower.
  TextSize wrapped = backend.measureText("ComicSerif", 20, "Tournament Results", regular.width - 1);
  EXPECT_EQ(wrapped.height, 2 * regular.height);
  EXPECT_LT(wrapped.width, regular.width);
  // Text boxes without a box size take the measured size.
  auto t = d::newText({.text = "Tournament Results", .font = "ComicSerif", .size = 20});
  EXPECT_DOUBLE_EQ(t->contentWidth(), regular.width);
  EXPECT_EQ(FontMapping("/f").fileFor("ComicSerifShadow"), "/f/DejaVuSans-Bold.ttf");
  EXPECT_EQ(FontMapping("/f").fileFor("MyriadPro"), "/f/DejaVuSans.ttf");
}

TEST_F(NullBackendTest, AnswersWhatIsDrawnWhereAndWhatATouchHits) {
  NullBackend backend;
  disp.setScreen(960, 640, 1920, 1280);
  auto display = std::make_shared<Viewport>(Viewport{1920, 1280, 960, 640});
  auto hud = d::createLayer("hud", display);
  // Moves the whole layer down, which is why the label's top of 0 is reported as 100.
  hud->setLocation(0, 100);
  auto bg = d::newRect(0, 0, 960, 640);
  bg->setColor(10, 20, 30);
  auto label = d::newText({.text = "Coins", .size = 16, .left = 40, .top = 0, .width = 120, .height = 30,
                           .layer = hud});
  label->setTouchHandler([](const TouchEvent&) { return true; });
  auto img = d::newImage("nothing/here.png");  // not on disk: placeholder at the default size

  auto drawn = backend.drawn();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].color, (Color{10, 20, 30, 255}));
  EXPECT_EQ(drawn[1].label, "nothing/here.png");
  EXPECT_TRUE(drawn[1].placeholder);
  // The 64 by 64 placeholder is centred on its position, here the origin.
  EXPECT_EQ(drawn[1].rect, (RectF{-32, -32, 64, 64}));
  EXPECT_EQ(drawn[2].layer, "hud");
  EXPECT_EQ(drawn[2].rect, (RectF{40, 100, 120, 30}));

  // The point lies in the label (40 to 160 across, 100 to 130 down) and in the background, but
  // outside the placeholder, which ends at 32. The topmost item comes first.
  auto at = backend.drawnAt(50, 110);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].label, "Coins");
  EXPECT_TRUE(backend.touchTarget(50, 110) == Handle<DisplayObject>(label));
  // Above the label there is just the background, which has no touch handler.
  EXPECT_FALSE(backend.touchTarget(50, 10));
  (void)img;
}

TEST_F(NullBackendTest, PictureSizesFromHeaders) {
  NullBackend backend;
  HeaderSizeDecoder dec;
  auto png = dec.decodeBytes(pngHeader(561, 393));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 561);
  EXPECT_EQ(png->height, 393);
  // Start marker, an FF E0 segment of length 4 to be skipped, then an FF C0 frame header with
  // height 0x0032 and width 0x0064. Height comes before width, the reverse of PNG.
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x00\x32\x00\x64", 17);
  auto j = dec.decodeBytes(jpeg);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->width, 100);
  EXPECT_EQ(j->height, 50);
  // Not a picture, a zero width, and a frame header cut off before its size.
  for (std::string bad : {std::string("<html>"), pngHeader(0, 10), std::string("\xFF\xD8\xFF\xC0", 4)})
    EXPECT_FALSE(dec.decodeBytes(bad));
  EXPECT_EQ(d::newImageFromBytes(pngHeader(96, 96))->contentWidth(), 96);
  EXPECT_FALSE(d::newImageFromBytes("<html>"));
}
