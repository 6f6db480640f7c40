/*
 * Exercises scaling, PNG encoding and decoding, and size probing on images of a few pixels, small
 * enough to work out the expected bytes by hand. The scaling tests start from twoByOne() and read
 * single pixels back; the file tests write into a TempFolder and compare what returns. Input that
 * cannot be decoded has to give an empty optional.
 */
#include "platform/system/image-buffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/system/files.h"
#include "temp-folder.h"

using namespace platform;

namespace {

// Opaque black at x 0 and opaque white at x 1, four bytes a pixel with alpha last.
ImageBuffer twoByOne() {
  ImageBuffer img(2, 1);
  std::uint8_t* a = img.at(0, 0);
  a[0] = a[1] = a[2] = 0;
  a[3] = 255;
  std::uint8_t* b = img.at(1, 0);
  b[0] = b[1] = b[2] = 255;
  b[3] = 255;
  return img;
}

std::vector<int> reds(const ImageBuffer& img) {
  std::vector<int> out;
  for (int x = 0; x < img.width; ++x) out.push_back(img.at(x, 0)[0]);
  return out;
}

}  // namespace

TEST(ImageBuffer, ScalesNearestAndLinear) {
  struct Case {
    ScaleFilter filter;
    std::vector<int> expected;
  };
  // Output x maps to source (x + 0.5) / 2 - 0.5, which gives -0.25, 0.25, 0.75 and 1.25. Linear
  // blends 0 and 255 there and clamps at the edges: 0, 63.75, 191.25 and 255, then rounded.
  for (const Case& c : {Case{ScaleFilter::Nearest, {0, 0, 255, 255}}, Case{ScaleFilter::Linear, {0, 64, 191, 255}}}) {
    ImageBuffer out = scaleImage(twoByOne(), 4, 1, c.filter);
    ASSERT_EQ(out.width, 4);
    ASSERT_EQ(out.height, 1);
    EXPECT_EQ(reds(out), c.expected);
    EXPECT_EQ(out.at(1, 0)[3], 255);
  }
}

TEST(ImageBuffer, LinearScaleKeepsColourOfTransparentNeighbours) {
  ImageBuffer img = twoByOne();
  img.at(0, 0)[3] = 0;  // transparent black next to opaque white
  ImageBuffer out = scaleImage(img, 4, 1, ScaleFilter::Linear);
  // Colour is weighted by alpha, so the transparent black adds nothing to red, while alpha itself
  // blends to 0.25 * 255, about 64.
  EXPECT_EQ(out.at(1, 0)[0], 255);  // no dark fringe
  EXPECT_EQ(out.at(1, 0)[3], 64);
  EXPECT_EQ(out.at(0, 0)[3], 0);
}

TEST(ImageBuffer, PngRoundTrip) {
  ImageBuffer img(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 80);
      p[1] = static_cast<std::uint8_t>(y * 200);
      p[2] = 7;
      // Alpha runs 40, 140, 240, so a codec that dropped it would fail the exact comparison below.
      p[3] = static_cast<std::uint8_t>(40 + x * 100);
    }
  TempFolder dir("image");
  std::filesystem::create_directories(dir.path);
  std::string path = dir / "round.png";
  ASSERT_TRUE(writePng(img, path));
  auto back = loadImageFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->pixels, img.pixels);
}

TEST(ImageBuffer, PngFileSizeReadsTheHeaderAlone) {
  TempFolder dir("png-size");
  std::filesystem::create_directories(dir.path);
  std::string png = *encodePng(ImageBuffer(3, 2));
  // Patches a size into the first 24 bytes of a real PNG: width at offset 16 and height at 20,
  // both big-endian. 70000 becomes the bytes 00 01 11 70.
  auto header = [&](std::uint32_t w, std::uint32_t h) {
    std::string b = png.substr(0, 24);
    for (int i = 0; i < 4; ++i) {
      b[16 + i] = static_cast<char>(w >> (24 - 8 * i));
      b[20 + i] = static_cast<char>(h >> (24 - 8 * i));
    }
    return b;
  };
  const struct {
    std::string bytes;
    std::optional<std::pair<int, int>> size;
  } cases[] = {
      {png, std::pair{3, 2}},
      {header(70000, 1), std::pair{70000, 1}},  // the header alone is read
      {png.substr(0, 20), std::nullopt},         // cut short
      {"<html>not a picture</html> of some length", std::nullopt},
      {header(0, 5), std::nullopt},
      {header(10000, 10000), std::nullopt},  // larger than decoding takes
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::files::writeAtomic(dir / "p.png", c.bytes));
    EXPECT_EQ(pngFileSize(dir / "p.png"), c.size) << c.bytes.size();
  }
  EXPECT_FALSE(pngFileSize(dir / "missing.png"));
}

TEST(ImageBuffer, BytesThatAreNoPictureGiveNothing) {
  EXPECT_FALSE(decodeImage(""));
  EXPECT_FALSE(decodeImage("<html>not a picture</html>"));
  auto png = encodePng(twoByOne());
  ASSERT_TRUE(png);
  // Twenty bytes keep the signature and the width but lose the height and all pixel data.
  EXPECT_FALSE(decodeImage(png->substr(0, 20)));  // cut short
  EXPECT_FALSE(loadImageFile("/nonexistent/picture.png"));
}
