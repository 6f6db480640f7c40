/*
 * Checks the backend that runs without a window: how it measures text, how it reports what is
 * drawn and what a touch would hit, and how it decodes pictures. Each test makes a NullBackend
 * first and then creates display objects, which use its measuring and decoding without being
 * handed the backend. The display is shared between tests, so the fixture puts its text measurer
 * and image decoder back afterwards.
 */
#include <gtest/gtest.h>

#include "platform/display-fixture.h"
#include "platform/core/log.h"
#include "platform/backend/null/null-backend.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "temp-folder.h"
#include "platform/backend/shared/ttf-text-measurer.h"

using namespace platform;
namespace d = platform::display;

class NullBackendTest : public DisplayFixture {
 protected:
  LogCapture logs;
  void SetUp() override {
    DisplayFixture::SetUp();
    LogCapture::setQuiet(true);  // missing pictures are logged on purpose
  }
  void TearDown() override {
    // Quiet is a static switch, not part of `logs`, so it would stay on for later tests if it were
    // not turned off here.
    LogCapture::setQuiet(false);
    disp.setTextMeasurer(std::make_shared<EstimateTextMeasurer>());
    disp.setImageDecoder(nullptr);
    DisplayFixture::TearDown();
  }
};


TEST_F(NullBackendTest, MeasuresTextWithTheMappedFonts) {
  NullBackend backend;
  TextSize regular = backend.measureText("ComicSerif", 20, "Tournament Results");
  TextSize bold = backend.measureText("HelveticaBold", 20, "Tournament Results");
  // The bounds are wide on purpose, so the test does not hang on exact glyph widths.
  EXPECT_GT(regular.width, 100);
  EXPECT_LT(regular.width, 300);
  EXPECT_GT(bold.width, regular.width);
  EXPECT_EQ(backend.measureText("ComicSerif", 20, "a\nb").height, 2 * backend.measureText("ComicSerif", 20, "a").height);
  // A limit one unit below the natural width forces a break at the only space, giving two lines
  // that are each narrower than the whole.
  TextSize wrapped = backend.measureText("ComicSerif", 20, "Tournament Results", regular.width - 1);
  EXPECT_EQ(wrapped.height, 2 * regular.height);
  EXPECT_LT(wrapped.width, regular.width);
  // Text boxes without a box size take the measured size.
  auto t = d::newText({.text = "Tournament Results", .font = "ComicSerif", .size = 20});
  EXPECT_DOUBLE_EQ(t->contentWidth(), regular.width);
  // Only names are mapped here; the folder "/f" need not exist.
  EXPECT_EQ(FontMapping("/f").fileFor("ComicSerifShadow"), "/f/DejaVuSans-Bold.ttf");
  EXPECT_EQ(FontMapping("/f").fileFor("MyriadPro"), "/f/DejaVuSans.ttf");
}

TEST_F(NullBackendTest, AnswersWhatIsDrawnWhereAndWhatATouchHits) {
  NullBackend backend;
  disp.setScreen(960, 640, 1920, 1280);
  auto display = std::make_shared<Viewport>(Viewport{1920, 1280, 960, 640});
  auto hud = d::createLayer("hud", display);
  // Moves the whole layer down by 100, so the label at top 0 is drawn at y = 100.
  hud->setLocation(0, 100);
  auto bg = d::newRect(0, 0, 960, 640);
  bg->setColor(10, 20, 30);
  auto label = d::newText({.text = "Coins", .size = 16, .left = 40, .top = 0, .width = 120, .height = 30,
                           .layer = hud});
  label->setTouchHandler([](const TouchEvent&) { return true; });
  auto img = d::newImage("nothing/here.png");  // not on disk: placeholder at the default size

  auto drawn = backend.drawn();
  // The list runs from back to front. The label comes last although it was created before the
  // picture, because its layer lies above theirs.
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].color, (Color{10, 20, 30, 255}));
  EXPECT_EQ(drawn[1].label, "nothing/here.png");
  EXPECT_TRUE(drawn[1].placeholder);
  // The default size is 64 by 64 and the picture is centred on (0, 0), hence the corner at -32.
  EXPECT_EQ(drawn[1].rect, (RectF{-32, -32, 64, 64}));
  EXPECT_EQ(drawn[2].layer, "hud");
  EXPECT_EQ(drawn[2].rect, (RectF{40, 100, 120, 30}));

  // Here the front object comes first. The picture reaches only to 32, so the point (50, 110)
  // meets just the label and the background.
  auto at = backend.drawnAt(50, 110);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].label, "Coins");
  EXPECT_TRUE(backend.touchTarget(50, 110) == Handle<DisplayObject>(label));
  // At y = 10 there is only the background, which has no touch handler.
  EXPECT_FALSE(backend.touchTarget(50, 10));
  (void)img;
}

TEST_F(NullBackendTest, DecodesPicturesWithTheirPixels) {
  NullBackend backend;
  ImageBuffer coin(3, 2);
  // Index 3 is the alpha byte. In the row-by-row list checked below, pixel (1, 0) is entry 1 and
  // pixel (2, 1) is entry 1 * 3 + 2 = 5.
  coin.at(1, 0)[3] = 255;
  coin.at(2, 1)[3] = 128;
  auto png = encodePng(coin);
  ASSERT_TRUE(png);
  auto img = d::newImageFromBytes(*png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->contentWidth(), 3);
  EXPECT_EQ(img->pixelHeight(), 2);
  ASSERT_TRUE(img->pixels());
  AlphaBuffer a = alphaOf(*img->pixels());
  EXPECT_EQ(a.alpha, (std::vector<std::uint8_t>{0, 255, 0, 0, 0, 128}));
  EXPECT_FALSE(d::newImageFromBytes("<html>"));
  // The first 20 bytes still start like a PNG, but a cut-off picture must give null as well.
  EXPECT_FALSE(d::newImageFromBytes(png->substr(0, 20)));

  // Bundled assets: the first folder that has the file; documents files by folder and name.
  TempFolder tmp("null-backend");
  ASSERT_TRUE(writePng(coin, tmp / "art/coin.png"));
  // The first folder has no such file, so the lookup must go on to the second.
  disp.setAssetRoots({tmp / "own", tmp / "art"});
  auto asset = d::newImage("coin.png");
  EXPECT_FALSE(asset->placeholder());
  EXPECT_EQ(asset->contentWidth(), 3);
  // The documents folder is global, so the old one is kept and put back at the end.
  std::string documents = files::documentsFolder();
  files::setDocumentsFolder(tmp / "docs");
  ASSERT_TRUE(files::write("pictures", "p.png", *png));
  ASSERT_TRUE(files::write("pictures", "bad.png", "not a picture"));
  EXPECT_EQ(d::newImageFromFile("pictures", "p.png")->source(), ImageSource::Document);
  EXPECT_FALSE(d::newImageFromFile("pictures", "bad.png"));
  files::setDocumentsFolder(documents);
  disp.setAssetRoots({"."});
}
