#include "platform/backend/sdl/tree-renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <tuple>

#include "platform/backend/sdl/fonts.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/core/random.h"
#include "platform/display/particles.h"
#include "platform/display/scratch-mask.h"
#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/system/image-buffer.h"
#include "platform/system/files.h"
#include "platform/system/image-decoder.h"
#include "temp-folder.h"

using namespace platform;
using namespace platform::sdl;

namespace {

class TreeRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display& d = Display::instance();
    d.reset();
    d.setScreen(480, 320, 480, 320);
    d.setImageDecoder(std::make_shared<BufferImageDecoder>());
    d.setTextMeasurer(std::make_shared<TtfTextMeasurer>());
    window_ = Window::open({.viewWidth = 480, .viewHeight = 320, .hidden = true});
    ASSERT_TRUE(window_);
    renderer_ = std::make_unique<TreeRenderer>(window_->renderer());
  }
  void TearDown() override {
    renderer_.reset();
    window_.reset();
    Display::instance().reset();
    Display::instance().setImageDecoder(nullptr);
  }
  ImageBuffer frame() {
    renderer_->render(Display::instance());
    return readPixels(window_->renderer());
  }
  static std::array<int, 3> rgb(const ImageBuffer& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
  }
  static int brightIn(const ImageBuffer& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += img.at(x, y)[0] > 128 && img.at(x, y)[1] > 128 && img.at(x, y)[2] > 128;
    return n;
  }
  static std::string solidPng(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ImageBuffer img(w, h);
    img.fill(r, g, b, 255);
    return *encodePng(img);
  }
  // A frame drawn by `r` (read back by `read`) with everything drawn, then the same with
  // what is covered skipped: the last frame is the skipping one.
  struct AllAndShown {
    ImageBuffer all, shown;
    std::size_t paintedAll = 0;
  };
  static AllAndShown allAndShown(TreeRenderer& r, const std::function<ImageBuffer()>& read) {
    auto draw = [&] {
      r.render(Display::instance());
      return read();
    };
    draw();
    AllAndShown out;
    r.setSkipCovered(false);
    out.all = draw();
    out.paintedAll = r.paintedLastFrame();
    r.setSkipCovered(true);
    out.shown = draw();
    return out;
  }
  std::unique_ptr<Window> window_;
  std::unique_ptr<TreeRenderer> renderer_;
};

using A = std::array<int, 3>;

}  // namespace

TEST_F(TreeRendererTest, RectanglesWithAlphaRotationScaleAndClip) {
  auto red = display::newRect(10, 20, 100, 50);
  red->setColor(250, 0, 0);
  auto half = display::newRect(200, 20, 40, 40);
  half->setColor(0, 0, 200);
  half->setAlpha(0.5);
  auto group = display::newGroup();
  group->setPosition(300, 200);
  group->setScale(2, 2);
  auto bar = display::newRect(0, 0, 40, 4, {group, nullptr});  // 80 x 8 after the group's scale
  bar->setPosition(0, 0);
  bar->setRotation(90);  // then stands upright: 8 wide, 80 high around (300, 200)
  bar->setColor(0, 250, 0);
  auto clipped = display::newRect(10, 200, 100, 100);
  clipped->setColor(250, 250, 0);
  clipped->setClip(display::newClipRect(10, 200, 60, 300));

  ImageBuffer img = frame();
  EXPECT_EQ(rgb(img, 60, 45), (A{250, 0, 0}));
  EXPECT_EQ(rgb(img, 5, 45), (A{0, 0, 0}));
  EXPECT_EQ(rgb(img, 115, 45), (A{0, 0, 0}));
  EXPECT_NEAR(rgb(img, 220, 40)[2], 100, 2);  // half of 200 over black
  EXPECT_EQ(rgb(img, 300, 170), (A{0, 250, 0}));
  EXPECT_EQ(rgb(img, 300, 230), (A{0, 250, 0}));
  EXPECT_EQ(rgb(img, 320, 200), (A{0, 0, 0}));
  EXPECT_EQ(rgb(img, 40, 250), (A{250, 250, 0}));
  EXPECT_EQ(rgb(img, 80, 250), (A{0, 0, 0}));  // clipped away
}

// What lies wholly off the window is skipped (pictures not even made into textures); what
// reaches into it by a pixel is drawn; children follow their group.
TEST_F(TreeRendererTest, OffScreenObjectsAreNotDrawn) {
  struct Case {
    const char* name;
    double x, y;  // the 40 x 40 picture's centre; the window is 480 x 320
    bool drawn;
  };
  const Case cases[] = {{"above", 100, -20, false}, {"below", 100, 340, false}, {"left", -20, 100, false}, {"right", 500, 100, false},
                        {"far away", -5000, 9000, false}, {"one pixel in at the top", 100, -19, true},
                        {"straddling the right edge", 470, 100, true}, {"inside", 100, 100, true}};
  std::vector<Handle<Image>> shown;  // kept, hidden: each picture's pixels stay its own
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& p : shown) p->setVisible(false);
    auto pic = display::newImageFromBytes(solidPng(8, 8, 255, 255, 255), {}, TextSize{40, 40});
    ASSERT_TRUE(pic);
    shown.push_back(pic);
    pic->setPosition(c.x, c.y);
    std::size_t texturesBefore = renderer_->cachedTextures();
    ImageBuffer img = frame();
    EXPECT_EQ(renderer_->paintedLastFrame(), c.drawn ? 1u : 0u);
    EXPECT_EQ(renderer_->cachedTextures() > texturesBefore, c.drawn);
    if (c.drawn) {
      int x = static_cast<int>(std::clamp(c.x, 0.0, 479.0)), y = static_cast<int>(std::clamp(c.y + 19.5, 0.0, 319.0));
      EXPECT_EQ(rgb(img, x, std::min(y, 319)), (A{255, 255, 255}));
    }
  }

  Display::instance().reset();
  auto group = display::newGroup();
  auto child = display::newRect(0, 0, 40, 40, {group, nullptr});
  child->setColor(0, 250, 0);
  auto text = display::newText({.text = "HELLO", .size = 16, .left = 0, .top = 50, .width = 100, .group = group});
  group->setPosition(100, 100);
  ImageBuffer img = frame();
  EXPECT_EQ(renderer_->paintedLastFrame(), 2u);
  EXPECT_EQ(rgb(img, 120, 120), (A{0, 250, 0}));
  group->setPosition(100, -400);  // the card waiting above the screen
  frame();
  EXPECT_EQ(renderer_->paintedLastFrame(), 0u);
  group->setPosition(100, -20);  // sliding back in: the lower half shows
  img = frame();
  EXPECT_EQ(renderer_->paintedLastFrame(), 2u);
  EXPECT_EQ(rgb(img, 120, 10), (A{0, 250, 0}));

  // Outside its clip counts as off the window.
  group->setPosition(100, 100);
  child->setClip(display::newClipRect(300, 0, 50, 50));
  frame();
  EXPECT_EQ(renderer_->paintedLastFrame(), 1u);

  // A text grows right and down from its box: one starting past the bottom or the right
  // edge (a panel waiting below the screen) is not even laid out.
  Display::instance().reset();
  frame();
  for (auto [x, y, made] : {std::tuple{100.0, 330.0, false}, {490.0, 100.0, false}, {100.0, 310.0, true}}) {
    SCOPED_TRACE(testing::Message() << "text at " << x << ", " << y);
    auto t = display::newText({.text = "OFFER", .size = 16, .left = x, .top = y, .width = 100});
    std::size_t texturesBefore = renderer_->cachedTextures();
    frame();
    EXPECT_EQ(renderer_->cachedTextures() > texturesBefore, made);
    EXPECT_EQ(renderer_->paintedLastFrame(), made ? 1u : 0u);
    t->remove();
  }
}

TEST_F(TreeRendererTest, AssetTexturesGoWithTheirPictures) {
  TempFolder assets("renderer-evict");
  ImageBuffer big(1024, 1024), small(8, 8);  // 4 MB as a texture, and 256 bytes
  big.fill(0, 0, 255, 255);
  small.fill(255, 0, 0, 255);
  ASSERT_TRUE(writePng(big, assets / "big.png"));
  ASSERT_TRUE(writePng(small, assets / "small.png"));
  Display& d = Display::instance();
  d.setAssetRoot(assets.path.string());
  auto background = display::newImageRect("big.png", 480, 320);
  background->setPosition(240, 160);
  auto icon = display::newImage("small.png");
  icon->setPosition(20, 20);
  frame();
  const std::size_t both = renderer_->cachedTextures();

  // Hidden but alive: both stay.
  background->setVisible(false);
  icon->setVisible(false);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(renderer_->cachedTextures(), both);

  // Gone: a large one goes at once; a small one stays for a picture of it that comes back.
  background->remove();
  icon->remove();
  frame();
  EXPECT_EQ(renderer_->cachedTextures(), both - 1);
  auto again = display::newImage("small.png");
  again->setPosition(20, 20);
  ImageBuffer img = frame();
  EXPECT_EQ(renderer_->cachedTextures(), both - 1);
  EXPECT_EQ(rgb(img, 20, 20), (A{255, 0, 0}));

  // A picture of the dropped file made later decodes it again.
  auto back = display::newImageRect("big.png", 480, 320);
  back->setPosition(240, 160);
  back->setLevel(-1);
  img = frame();
  EXPECT_EQ(renderer_->cachedTextures(), both);
  EXPECT_EQ(rgb(img, 300, 200), (A{0, 0, 255}));
  EXPECT_EQ(rgb(img, 20, 20), (A{255, 0, 0}));
  d.setAssetRoot(".");
}

TEST_F(TreeRendererTest, LayersPaintInStackOrderWhateverTheTreeOrder) {
  auto top = display::createLayer("top");
  auto above = display::newRect(0, 0, 50, 50, {{}, top});
  above->setColor(0, 0, 250);
  auto below = display::newRect(0, 0, 50, 50);  // inserted later, but on the main layer
  below->setColor(250, 0, 0);
  top->setLocation(10, 0);  // a layer's transform moves what it draws
  ImageBuffer img = frame();
  EXPECT_EQ(rgb(img, 30, 25), (A{0, 0, 250}));
  EXPECT_EQ(rgb(img, 5, 25), (A{250, 0, 0}));
}

TEST_F(TreeRendererTest, TextShowsInItsBoxAndTheDebugSwitchOutlinesIt) {
  display::TextOptions o;
  o.text = "HELLO";
  o.font = "ComicSerif";
  o.size = 24;  // about 85 units wide
  o.left = 100;
  o.top = 100;
  o.width = 200;
  o.height = 60;
  o.color = {255, 255, 255, 255};
  auto text = display::newText(o);
  ImageBuffer img = frame();
  EXPECT_GT(brightIn(img, 100, 100, 300, 160), 300);
  EXPECT_EQ(brightIn(img, 0, 0, 480, 95), 0);
  EXPECT_EQ(brightIn(img, 0, 165, 480, 320), 0);
  EXPECT_EQ(brightIn(img, 200, 100, 300, 160), 0);  // left aligned: the right half is empty

  text->setAlign(TextAlign::Right);
  img = frame();
  EXPECT_EQ(brightIn(img, 100, 100, 190, 160), 0);
  EXPECT_GT(brightIn(img, 200, 100, 300, 160), 300);

  Display::instance().setOutlineTextBoxes(true);
  img = frame();
  EXPECT_EQ(rgb(img, 150, 100), (A{255, 255, 255}));  // the box's top edge
  bool blue = false, red = false;
  for (int y = 100; y < 160; ++y) {
    auto c = rgb(img, 295, y);
    blue = blue || (c[2] > 200 && c[0] < 100);
    red = red || (c[0] > 200 && c[1] < 100);
  }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(red);
}

TEST_F(TreeRendererTest, InlineStylesAndShadowFont) {
  display::TextOptions o;
  o.text = "AB <gold>CD</>";
  o.size = 30;
  o.left = 10;
  o.top = 10;
  o.color = {255, 255, 255, 255};
  o.styles["gold"] = TextStyle{"", 30, 1, 0.8, 0, 1};
  display::newText(o);
  ImageBuffer img = frame();
  int white = 0, gold = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 200; ++x) {
      auto c = rgb(img, x, y);
      white += c[0] > 200 && c[1] > 200 && c[2] > 200;
      gold += c[0] > 200 && c[1] > 150 && c[1] < 220 && c[2] < 40;
    }
  EXPECT_GT(white, 50);
  EXPECT_GT(gold, 50);

  Display::instance().reset();
  o.text = "SHADOW";
  o.styles.clear();
  o.font = "ComicSerifShadow";
  display::newText(o);
  img = frame();
  int dark = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 200; ++x) dark += img.at(x, y)[0] > 0 && img.at(x, y)[0] < 60;
  EXPECT_GT(dark, 0);  // a shadow is drawn
}

TEST_F(TreeRendererTest, PiecesOfOneFontAtTwoSizesEachMeasureAtTheirOwn) {
  // The second piece starts with a line break, whose line end trims the first piece's blank
  // at the first piece's size before the second piece's words are measured.
  TextBlock block{{{"Collect ", "MyriadPro", 30}, {"\nnow and more", "MyriadPro", 12}}};
  auto widthAt = [](const std::string& text, double size) {
    int w = 0, h = 0;
    TTF_SizeUTF8(fonts::open("MyriadPro", static_cast<int>(size)), text.c_str(), &w, &h);
    return static_cast<double>(w);
  };
  for (double scale : {1.0, 2.0}) {
    LaidOutText laid = layoutText(block, scale);
    ASSERT_EQ(laid.lines.size(), 2u);
    ASSERT_EQ(laid.lines[1].runs.size(), 1u);
    EXPECT_EQ(laid.lines[0].runs[0].text, "Collect");
    EXPECT_DOUBLE_EQ(laid.lines[0].width, widthAt("Collect", 30 * scale));
    EXPECT_DOUBLE_EQ(laid.lines[1].width, widthAt("now and more", 12 * scale)) << scale;
  }
}

TEST_F(TreeRendererTest, ImagesTintAndMissingAssetsDrawALabelledPlaceholder) {
  auto pic = display::newImageFromBytes(solidPng(8, 8, 255, 255, 255), {}, TextSize{40, 40});
  ASSERT_TRUE(pic);
  pic->setPosition(50, 50);
  pic->setColor(255, 0, 0);  // tint
  LogCapture logs;
  auto missing = display::newImageRect("nowhere/missing.png", 120, 60);
  missing->setPosition(300, 200);
  EXPECT_TRUE(logs.contains("missing.png"));
  ImageBuffer img = frame();
  EXPECT_EQ(rgb(img, 50, 50), (A{255, 0, 0}));
  auto fill = rgb(img, 250, 180);
  EXPECT_GT(fill[2], 40);  // the placeholder's fill
  EXPECT_GT(brightIn(img, 245, 175, 355, 225), 10);  // its label
  EXPECT_EQ(rgb(img, 300, 140), (A{0, 0, 0}));
}

TEST_F(TreeRendererTest, AssetPicturesAreDecodedWhenDrawnAndKeptOnlyAsTextures) {
  TempFolder assets("renderer-assets");
  ImageBuffer red(8, 8), blue(8, 8);
  red.fill(255, 0, 0, 255);
  blue.fill(0, 0, 255, 255);
  ASSERT_TRUE(writePng(red, assets / "red.png"));
  ASSERT_TRUE(writePng(blue, assets / "blue.png"));
  ASSERT_TRUE(files::writeAtomic(assets / "broken.png", encodePng(red)->substr(0, 40)));
  Display& d = Display::instance();
  d.setAssetRoot(assets.path.string());
  // PNG sizes come from the header: nothing is decoded until drawn.
  auto a = display::newImage("red.png");
  a->setPosition(20, 20);
  EXPECT_FALSE(a->pixels());
  EXPECT_EQ(a->pixelWidth(), 8);
  EXPECT_FALSE(a->placeholder());
  auto cover = display::newImageRect("blue.png", 100, 100);
  cover->setPosition(200, 100);  // 150..250 x 50..150
  auto broken = display::newImageRect("broken.png", 120, 60);
  broken->setPosition(380, 250);
  ImageBuffer img = frame();
  EXPECT_EQ(rgb(img, 20, 20), (A{255, 0, 0}));
  EXPECT_EQ(rgb(img, 200, 100), (A{0, 0, 255}));
  EXPECT_GT(brightIn(img, 325, 225, 435, 275), 10);  // a file that does not decode: the placeholder's label

  // A renderer of its own (the off-screen screenshot's) reads the files again.
  auto canvas = Canvas::create(480, 320);
  ASSERT_TRUE(canvas);
  {
    TreeRenderer offscreen(canvas->renderer());
    offscreen.render(d);
  }
  EXPECT_EQ(rgb(canvas->pixels(), 20, 20), (A{255, 0, 0}));

  // Pixels decoded when the image was made go once the texture holds them; later images
  // of the file take its size alone.
  struct DecodesAll : BufferImageDecoder {
    std::optional<std::pair<int, int>> sizeOfFile(const std::string&) override { return std::nullopt; }
  };
  d.setImageDecoder(std::make_shared<DecodesAll>());
  auto green = [&] {
    ImageBuffer g(4, 2);
    g.fill(0, 255, 0, 255);
    return g;
  }();
  ASSERT_TRUE(writePng(green, assets / "green.png"));
  auto b = display::newImage("green.png");
  b->setPosition(20, 100);
  ASSERT_TRUE(b->pixels());
  img = frame();
  EXPECT_EQ(rgb(img, 20, 100), (A{0, 255, 0}));
  EXPECT_FALSE(b->pixels());
  auto again = display::newImageRect("green.png", 40, 20);
  EXPECT_FALSE(again->pixels());
  EXPECT_EQ(again->pixelWidth(), 4);

  // A mask set after the picture was drawn takes the file's pixels under it.
  auto mask = std::make_shared<ScratchMask>(10, 10);
  cover->setMask(mask);
  AlphaBuffer coin{5, 5, std::vector<std::uint8_t>(25, 255)};
  mask->stamp(coin, 2, 2);  // view 150..175 x 50..75 scratched off
  img = frame();
  EXPECT_EQ(rgb(img, 160, 60), (A{0, 0, 0}));
  EXPECT_EQ(rgb(img, 200, 100), (A{0, 0, 255}));
  d.setAssetRoot(".");
}

TEST_F(TreeRendererTest, MaskedCoverIsTransparentWhereStamped) {
  auto back = display::newRect(0, 0, 480, 320);
  back->setColor(0, 200, 0);
  auto cover = display::newImageFromBytes(solidPng(100, 100, 0, 0, 255), {}, TextSize{200, 200});
  ASSERT_TRUE(cover);
  cover->setPosition(150, 150);  // covers 50..250
  auto mask = std::make_shared<ScratchMask>(100, 100);
  cover->setMask(mask);
  AlphaBuffer coin{10, 10, std::vector<std::uint8_t>(100, 255)};
  mask->stamp(coin, 25, 25);  // mask pixels 20..30: view 90..110

  ImageBuffer img = frame();
  EXPECT_EQ(rgb(img, 100, 100), (A{0, 200, 0}));  // stamped: the green shows through
  EXPECT_EQ(rgb(img, 200, 200), (A{0, 0, 255}));
  EXPECT_EQ(rgb(img, 150, 100), (A{0, 0, 255}));

  mask->stamp(coin, 75, 75);  // a later stroke goes up through the dirty rectangle
  EXPECT_TRUE(mask->dirty());
  img = frame();
  EXPECT_FALSE(mask->dirty());
  EXPECT_EQ(rgb(img, 200, 200), (A{0, 200, 0}));
  EXPECT_EQ(rgb(img, 100, 100), (A{0, 200, 0}));
  EXPECT_EQ(rgb(img, 150, 100), (A{0, 0, 255}));
}

// The window's renderer and the software canvas (which draws a system's particles in a
// layer of its own) show the same particles.
TEST_F(TreeRendererTest, ParticlesDrawTheirTextureTintedAtTheirPlace) {
  TempFolder temp("particles");
  const auto& dir = temp.path;
  std::filesystem::create_directories(dir / "effects");
  ImageBuffer dot(8, 8);
  dot.fill(255, 255, 255, 255);
  ASSERT_TRUE(writePng(dot, (dir / "effects" / "dot.png").string()));
  Display::instance().setAssetRoot(dir.string());
  auto canvas = Canvas::create(480, 320);
  ASSERT_TRUE(canvas);
  TreeRenderer soft(canvas->renderer());

  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software canvas" : "window");
    auto draw = [&] {
      if (!software) return frame();
      soft.render(Display::instance());
      return canvas->pixels();
    };
    auto painted = [&] { return software ? soft.paintedLastFrame() : renderer_->paintedLastFrame(); };
    auto make = [&](ParticleColor colour, int count, bool additive) {
      ParticleConfig c;
      c.maxParticles = count;
      c.emissionRate = 1000;
      c.lifespan = 10;
      c.startSize = c.finishSize = 20;
      c.startColor = c.finishColor = colour;
      c.startColorVariance = c.finishColorVariance = {0, 0, 0, 0};
      if (additive) c.blendDestination = kBlendOne;
      auto system = ParticleSystem::make(c, "effects/dot.png");
      display::stage()->insert(Handle<DisplayObject>(system));
      system->setPosition(100, 100);
      system->start();
      system->startEmitter();
      system->update(0.05);
      return system;
    };

    auto system = make({1, 0, 0, 1}, 4, false);
    ASSERT_FALSE(system->particles().empty());
    ImageBuffer img = draw();
    EXPECT_EQ(rgb(img, 100, 100), (A{255, 0, 0}));
    EXPECT_EQ(rgb(img, 100, 115), (A{0, 0, 0}));  // 20 units square around the emitter
    // The emitter's own box off the window does not cull its particles: each is culled alone.
    system->setPosition(100, -5);
    img = draw();
    EXPECT_EQ(rgb(img, 100, 2), (A{255, 0, 0}));
    system->setPosition(100, -40);
    draw();
    EXPECT_EQ(painted(), 0u);
    system->stop();
    img = draw();
    EXPECT_EQ(rgb(img, 100, 100), (A{0, 0, 0}));

    // Two on one spot, each of a quarter's strength: one over the other, or added.
    for (bool additive : {false, true}) {
      SCOPED_TRACE(additive ? "added" : "blended");
      Display::instance().reset();
      auto two = make({1, 1, 1, 0.25}, 2, additive);
      ASSERT_EQ(two->particles().size(), 2u);
      img = draw();
      const int expected = additive ? 128 : 112;  // 255 * (0.25 + 0.25) or 255 * (1 - 0.75²)
      for (int ch : rgb(img, 100, 100)) EXPECT_NEAR(ch, expected, 3);
      EXPECT_EQ(rgb(img, 100, 115), (A{0, 0, 0}));
    }
    Display::instance().reset();
  }
  Display::instance().setAssetRoot(".");
}

// Where a particle picture's texels of some alpha reach: the whole reach (a texel each way
// of each such texel, as linear filtering reads) lies inside, and nothing outside the
// picture's square; none only when no texel has that alpha.
TEST(ParticleReachTest, HoldsWhatTheTexelsOfThatAlphaCanReach) {
  struct Case {
    const char* name;
    int w, h;
    std::function<int(int, int)> alpha;
  };
  const Case cases[] = {
      {"a glow", 64, 64, [](int x, int y) { return std::max(0, 255 - 8 * int(std::hypot(x - 31.5, y - 31.5))); }},
      {"a blob off the centre, a line to the edge", 48, 40,
       [](int x, int y) { return x == 40 && y < 20 ? 3 : std::max(0, 200 - 30 * int(std::hypot(x - 40, y - 20))); }},
      {"speckles", 33, 17, [](int x, int y) { return (x * 7 + y * 13) % 29 == 0 ? 9 * (x % 28) : 0; }},
      {"every texel", 8, 8, [](int, int) { return 255; }},
      {"no texel", 8, 8, [](int, int) { return 0; }},
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> alpha;
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) alpha.push_back(static_cast<std::uint8_t>(k.alpha(x, y)));
    ParticleReach reach(alpha, k.w, k.h);
    for (int least : {1, 2, 5, 9, 40, 200, 255}) {
      SCOPED_TRACE(std::string(k.name) + ", least " + std::to_string(least));
      const std::vector<PointF> outline = reach.outline(least);
      // Inside: the fan around the centre, in texels.
      auto inside = [&](double x, double y) {
        for (std::size_t i = 0; i < outline.size(); ++i) {
          const PointF a{outline[i].x * k.w, outline[i].y * k.h};
          const PointF b{outline[(i + 1) % outline.size()].x * k.w, outline[(i + 1) % outline.size()].y * k.h};
          const double d = a.x * b.y - a.y * b.x;
          if (d == 0) continue;
          const double s = (x * b.y - y * b.x) / d, t = (a.x * y - a.y * x) / d;
          if (s >= -1e-9 && t >= -1e-9 && s + t <= 1 + 1e-9) return true;
        }
        return false;
      };
      bool any = false;
      for (int y = 0; y < k.h; ++y)
        for (int x = 0; x < k.w; ++x) {
          if (k.alpha(x, y) < least) continue;
          any = true;
          const double cx = x + 0.5 - k.w / 2.0, cy = y + 0.5 - k.h / 2.0;
          for (double dy = -1; dy <= 1; dy += 0.25)
            for (double dx = -1; dx <= 1; dx += 0.25) {
              const double px = cx + dx, py = cy + dy;
              if (std::abs(px) > k.w / 2.0 || std::abs(py) > k.h / 2.0) continue;  // off the square
              ASSERT_TRUE(inside(px, py)) << "texel " << x << "," << y << " reaches " << px << "," << py;
            }
        }
      EXPECT_TRUE(!any || !outline.empty());
      if (std::string(k.name) == "no texel") {
        EXPECT_TRUE(outline.empty());
      }
      for (const PointF& p : outline) {
        EXPECT_LE(std::abs(p.x), 0.5 + 1e-12);
        EXPECT_LE(std::abs(p.y), 0.5 + 1e-12);
      }
    }
  }
}

// A particle is drawn only on the part of its square where its texture can still move a
// pixel at the particle's alpha: what the whole squares show, on fewer pixels drawn.
TEST_F(TreeRendererTest, ParticlesAreDrawnOnlyWhereTheirTextureCanShow) {
  seedRandom(31);  // the same particles every run
  TempFolder temp("particle-reach");
  const auto& dir = temp.path;
  std::filesystem::create_directories(dir / "effects");
  auto texture = [&](const char* name, int w, int h, const std::function<double(double, double)>& cover) {
    ImageBuffer img(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = img.at(x, y);
        p[0] = 255, p[1] = static_cast<std::uint8_t>(200 + x % 50), p[2] = static_cast<std::uint8_t>(120 + y % 100);
        p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(cover(x + 0.5, y + 0.5), 0.0, 1.0) * 255));
      }
    ASSERT_TRUE(writePng(img, (dir / "effects" / name).string()));
  };
  // A glow with eight rays reaching the middle of each edge and the corners' way; a soft
  // blob off the centre of a wide texture, with a thin line up to its top edge; nothing.
  texture("glow.png", 64, 64, [](double x, double y) {
    const double d = std::hypot(x - 32, y - 32), fall = std::clamp(1 - d / 32, 0.0, 1.0);
    const double rays = std::pow(std::max(0.0, std::cos(8 * std::atan2(y - 32, x - 32))), 6) * fall;
    return 0.75 * fall * fall + 0.6 * rays;
  });
  texture("blob.png", 48, 40, [](double x, double y) {
    const double d = std::hypot(x - 34, y - 26);
    return std::max(std::clamp(1 - d / 10, 0.0, 1.0), std::abs(x - 34) < 1 && y < 26 ? 0.012 : 0.0);
  });
  texture("clear.png", 16, 16, [](double, double) { return 0.0; });
  Display::instance().setAssetRoot(dir.string());
  auto stripes = display::newRect(0, 0, 480, 320);
  stripes->setColor(30, 120, 200);
  for (int i = 0; i < 12; ++i) display::newRect(i * 40, 0, 20, 320)->setColor(200, 60, static_cast<std::uint8_t>(i * 20));

  // What the background alone draws, with and without what is covered.
  auto drawn = [&](bool skip) {
    renderer_->setSkipCovered(skip);
    frame();
    renderer_->setSkipCovered(true);
    return renderer_->pixelsDrawnLastFrame();
  };
  const double backShown = drawn(true), backAll = drawn(false);

  for (const char* name : {"glow.png", "blob.png", "clear.png"})
    for (bool additive : {false, true}) {
      SCOPED_TRACE(std::string(name) + (additive ? " added" : " blended"));
      ParticleConfig c;
      c.maxParticles = 80;
      c.emissionRate = 400;
      c.lifespan = 1.2, c.lifespanVariance = 1;
      c.sourcePositionVariance = {220, 150};
      c.startSize = 70, c.startSizeVariance = 65, c.finishSize = 150, c.finishSizeVariance = 50;
      c.rotationStartVariance = 180, c.rotationEnd = 90, c.rotationEndVariance = 90;
      c.startColor = {1, 0.9, 0.6, 0.5}, c.startColorVariance = {0, 0.1, 0.4, 0.5};
      c.finishColor = {1, 1, 1, 0};
      if (additive) c.blendDestination = kBlendOne;
      auto system = ParticleSystem::make(c, std::string("effects/") + name);
      display::stage()->insert(Handle<DisplayObject>(system));
      system->setPosition(240, 160);
      system->start();
      system->startEmitter();
      for (int i = 0; i < 12; ++i) {
        system->update(0.05);
        const AllAndShown f = allAndShown(*renderer_, [&] { return readPixels(window_->renderer()); });
        // The same to rounding: the cut squares' triangles place the texture apart from
        // the whole squares' two, to a level in a few pixels (a few along a square's edge,
        // where a texel reaches it). A texel's reach cut short moves hundreds.
        int moved = 0, most = 0;
        for (std::size_t q = 0; q < f.shown.pixels.size(); ++q) {
          const int d = std::abs(int{f.shown.pixels[q]} - int{f.all.pixels[q]});
          moved += d > 0, most = std::max(most, d);
        }
        EXPECT_LE(most, 4) << "after " << i + 1 << " steps";
        EXPECT_LE(moved, 100) << "after " << i + 1 << " steps";
      }
      ASSERT_GT(system->particles().size(), 20u);
      const double shown = drawn(true) - backShown, all = drawn(false) - backAll;
      if (std::string(name) == "clear.png")
        EXPECT_EQ(shown, 0);
      else
        EXPECT_LT(shown, 0.85 * all);
      system->remove();
    }
  Display::instance().setAssetRoot(".");
}

// A faded text shows the same on the window's renderer and on the software canvas, to
// rounding.
TEST_F(TreeRendererTest, FadedTextShowsTheSameOnBothRenderers) {
  auto canvas = Canvas::create(480, 320);
  ASSERT_TRUE(canvas);
  TreeRenderer soft(canvas->renderer());
  auto back = display::newRect(0, 0, 480, 320);
  back->setColor(40, 90, 160);
  auto text = display::newText({.text = "FADED 250", .font = "ComicSerifShadow", .size = 40, .left = 40, .top = 60,
                                 .width = 400, .height = 80, .color = {255, 230, 0, 255}});
  for (double alpha : {1.0, 0.6, 0.25}) {
    SCOPED_TRACE(alpha);
    text->setAlpha(alpha);
    ImageBuffer window = frame();
    soft.render(Display::instance());
    ImageBuffer software = canvas->pixels();
    int worst = 0, lit = 0;
    for (int y = 60; y < 140; ++y)
      for (int x = 40; x < 440; ++x) {
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(window.at(x, y)[c] - software.at(x, y)[c]));
        lit += software.at(x, y)[2] < 100;  // gold over blue: the text's pixels lose their blue
      }
    EXPECT_LE(worst, 3);
    EXPECT_EQ(lit > 200, alpha > 0.5);  // faded to a quarter, no pixel is that far from the blue
  }
}

// An opaque, untinted, upright picture painted later hides what it covers whole: that is
// not drawn (nor the clear under a picture that fills the window). What reaches past it,
// or lies under a picture that is not wholly opaque, is drawn. Either way the frame is the
// same as when everything is drawn.
TEST_F(TreeRendererTest, WhatAnOpaquePictureCoversWholeIsNotDrawn) {
  auto cornerClear = [] {
    ImageBuffer img(8, 8);
    img.fill(0, 0, 250, 255);
    img.at(0, 0)[3] = 254;
    return *encodePng(img);
  }();
  struct Case {
    const char* name;
    std::function<void(Handle<Image>&, Handle<Rect>&, Handle<Text>&)> change;
    std::size_t painted;  // of the three: the rectangle, the text, the cover
  };
  using I = Handle<Image>&;
  using R = Handle<Rect>&;
  using T = Handle<Text>&;
  const Case cases[] = {
      {"covered whole", [](I, R, T) {}, 1},
      {"at fractional places, still inside",
       [](I c, R u, T) { c->setPosition(240.4, 160.6), u->setPosition(239.3, 161.2); }, 1},
      {"on another layer, under it", [](I c, R, T) { c->setLayer(display::createLayer("above")); }, 1},
      {"reaching past its edge", [](I, R u, T) { u->setSize(204, 100); }, 2},
      {"a text reaching past it", [](I, R, T t) { t->setText("UNBROKENWORDSRUNFARPAST"); }, 2},
      {"the cover tinted", [](I c, R, T) { c->setColor(255, 250, 250); }, 3},
      {"the cover faded", [](I c, R, T) { c->setAlpha(0.99); }, 3},
      {"the cover turned", [](I c, R, T) { c->setRotation(0.5); }, 3},
      {"the cover cut by its clip", [](I c, R, T) { c->setClip(display::newClipRect(0, 0, 480, 150)); }, 3},
      {"the cover under them", [](I c, R, T) { c->setLevel(-1); }, 3},
      {"the cover masked, not scratched", [](I c, R, T) { c->setMask(std::make_shared<ScratchMask>(20, 20)); }, 1},
      {"the cover scratched at its corner",
       [](I c, R, T) {
         auto mask = std::make_shared<ScratchMask>(20, 20);
         mask->stamp(AlphaBuffer{1, 1, {255}}, 19, 19);
         c->setMask(mask);
       },
       3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Display::instance().reset();
    auto under = display::newRect(0, 0, 100, 100);
    under->setPosition(240, 160);
    under->setColor(250, 0, 0);
    auto text = display::newText({.text = "HIDDEN", .size = 20, .left = 200, .top = 150, .width = 80});
    auto cover = display::newImageFromBytes(solidPng(8, 8, 0, 0, 250), {}, TextSize{200, 200});
    ASSERT_TRUE(cover);
    cover->setPosition(240, 160);  // 140..340 x 60..260
    k.change(cover, under, text);
    frame();  // the cover's texture and the text's layout are made
    renderer_->setSkipCovered(false);
    ImageBuffer all = frame();
    EXPECT_EQ(renderer_->paintedLastFrame(), 3u);
    renderer_->setSkipCovered(true);
    ImageBuffer shown = frame();
    EXPECT_EQ(renderer_->paintedLastFrame(), k.painted);
    EXPECT_EQ(shown.pixels, all.pixels);
  }

  // A cover scratched after it hid what lies under it shows that in the very next frame.
  Display::instance().reset();
  auto red = display::newRect(200, 120, 80, 80);
  red->setColor(250, 0, 0);
  auto masked = display::newImageFromBytes(solidPng(8, 8, 0, 0, 250), {}, TextSize{200, 200});
  masked->setPosition(240, 160);
  auto mask = std::make_shared<ScratchMask>(20, 20);
  masked->setMask(mask);
  frame();
  frame();
  EXPECT_EQ(renderer_->paintedLastFrame(), 1u);
  mask->stamp(AlphaBuffer{3, 3, std::vector<std::uint8_t>(9, 255)}, 10, 10);
  EXPECT_EQ(rgb(frame(), 240, 160), (A{250, 0, 0}));
  EXPECT_EQ(renderer_->paintedLastFrame(), 2u);

  // Counted: the clear and the cover alone; then a cover with one pixel not quite opaque,
  // beside whose column and row (and the texel and a half that filtering reads, and a
  // pixel) the clear shows through its corner, and which still hides the rectangle under
  // the rest.
  Display::instance().reset();
  auto under = display::newRect(240, 160, 60, 60);
  auto back = display::newImageFromBytes(solidPng(8, 8, 0, 0, 250), {}, TextSize{480, 320});
  back->setPosition(240, 160);
  frame();
  frame();
  EXPECT_EQ(renderer_->paintedLastFrame(), 1u);
  EXPECT_DOUBLE_EQ(renderer_->pixelsDrawnLastFrame(), 480.0 * 320);  // no clear under it
  back->remove();
  auto leaky = display::newImageFromBytes(cornerClear, {}, TextSize{480, 320});
  leaky->setPosition(240, 160);
  frame();
  frame();
  EXPECT_EQ(renderer_->paintedLastFrame(), 1u);
  EXPECT_DOUBLE_EQ(renderer_->pixelsDrawnLastFrame(), 480.0 * 320 + (2.5 * 60 + 1) * (2.5 * 40 + 1));
}

// What opaque pictures cover in part, and a picture's clear margins, are not drawn: each
// case counts the pixels drawn, and shows what drawing everything shows, on the window and
// on the software canvas (which cuts only plain copies: a scaled one it draws whole).
TEST_F(TreeRendererTest, WhatIsCoveredInPartIsNotDrawn) {
  auto canvas = Canvas::create(480, 320);
  ASSERT_TRUE(canvas);
  TreeRenderer soft(canvas->renderer());
  auto picture = [](const std::string& png, double x, double y, double w, double h) {
    auto p = display::newImageFromBytes(png, {}, TextSize{w, h});
    p->setPosition(x, y);
    return p;
  };
  // Clear corners of `corners` texels square.
  auto withClear = [](int w, int h, int margin, int corners) {
    ImageBuffer img(w, h);
    img.fill(0, 0, 0, 0);
    for (int y = margin; y < h - margin; ++y)
      for (int x = margin; x < w - margin; ++x) {
        std::uint8_t* p = img.at(x, y);
        p[0] = static_cast<std::uint8_t>(x * 2), p[1] = 200, p[2] = static_cast<std::uint8_t>(y * 2), p[3] = 255;
        const bool nearX = x < corners || x >= w - corners, nearY = y < corners || y >= h - corners;
        if (nearX && nearY) p[3] = 0;
      }
    return *encodePng(img);
  };
  const std::string back = solidPng(480, 320, 0, 90, 0), card = solidPng(200, 200, 0, 0, 250);
  const double screen = 480.0 * 320;
  struct Case {
    const char* name;
    std::function<void()> make;
    double windowPixels, canvasPixels;
  };
  const Case cases[] = {
      {"a background under a picture", [&] { picture(back, 240, 160, 480, 320), picture(card, 200, 150, 200, 200); },
       screen, screen},
      {"a picture scaled, under a picture",
       [&] { picture(solidPng(48, 32, 0, 90, 0), 240, 160, 480, 320), picture(card, 200, 150, 200, 200); }, screen,
       screen + 200 * 200},
      // The window samples a plain copy at its texels' centres: its ink (40 x 40) over the
      // clear beside its solid part, the same. The canvas may copy a pixel aside: its ink
      // grown by a texel and a half and a pixel (46 x 46), its solid part shrunk so (34 x 34).
      {"a picture with a clear margin", [&] { picture(withClear(100, 100, 30, 0), 150, 150, 100, 100); }, screen,
       screen - 34 * 34 + 46 * 46},
      {"a rectangle under a picture with clear corners",
       [&] {
         display::newRect(160, 110, 80, 80)->setColor(250, 0, 0);
         picture(withClear(100, 100, 0, 1), 200, 150, 100, 100);
       },
       // The clear beside its solid parts (the rows between the corners and the columns:
       // 100 x 98 and 98 x 100 on the window; shrunk as above on the canvas, 100 x 92 and
       // 92 x 100), and the picture.
       screen - (100 * 98 + 98 * 2) + 100 * 100, screen - (100 * 92 + 92 * 8) + 100 * 100},
      {"a rectangle under both bands of a cross",
       [&] {
         display::newRect(100, 100, 100, 100)->setColor(250, 0, 0);
         picture(withClear(100, 100, 0, 20), 150, 150, 100, 100);
       },
       // Under the band across (rows 20..79) and the band down (columns 20..79; on the
       // canvas each shrunk as above, 23..76): the rectangle shows in the corners alone.
       screen + 4 * 20 * 20, screen + 4 * 23 * 23},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Display::instance().reset();
    k.make();
    for (bool window : {true, false}) {
      SCOPED_TRACE(window ? "window" : "canvas");
      TreeRenderer& r = window ? *renderer_ : soft;
      const AllAndShown f =
          allAndShown(r, [&] { return window ? readPixels(window_->renderer()) : canvas->pixels(); });
      EXPECT_EQ(f.shown.pixels, f.all.pixels);
      EXPECT_DOUBLE_EQ(r.pixelsDrawnLastFrame(), window ? k.windowPixels : k.canvasPixels);
    }
  }
}

// A screen of overlapping pictures, texts and rectangles at fractional places, scaled and
// clipped, shows the same pixels with the covered objects skipped, on the window and on
// the software canvas.
TEST_F(TreeRendererTest, SkippingWhatIsCoveredLeavesTheSamePixels) {
  auto canvas = Canvas::create(480, 320);
  ASSERT_TRUE(canvas);
  TreeRenderer soft(canvas->renderer());
  ImageBuffer stripes(30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      std::uint8_t* p = stripes.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 8), p[1] = static_cast<std::uint8_t>(y * 12), p[2] = (x + y) % 2 ? 255 : 0;
      p[3] = 255;
    }
  const std::string striped = *encodePng(stripes);
  auto background = display::newImageFromBytes(striped, {}, TextSize{480, 320});
  background->setPosition(240, 160);
  auto list = display::newGroup();
  list->setClip(display::newClipRect(20.5, 20.5, 300.25, 250.75));
  std::vector<Handle<Image>> panels;
  std::vector<Handle<Rect>> marks;
  for (int i = 0; i < 6; ++i) {
    auto mark = display::newRect(0, 0, 10, 10, {list, nullptr});
    mark->setColor(250, 200, 0);
    marks.push_back(mark);
    display::newText({.text = "ROW " + std::to_string(i), .size = 14, .left = 30.0 + 40 * i, .top = 40.0 + 35 * i,
                      .width = 70, .group = list});
    auto panel = display::newImageFromBytes(striped, {list, nullptr}, TextSize{61.7, 43.3});
    ASSERT_TRUE(panel);
    panels.push_back(panel);
  }
  // Each mark lies under its panel, a little smaller, moved by up to a pixel and a half:
  // now wholly under it, now reaching out by a fraction of a pixel.
  int hiddenSome = 0;
  for (int k = 0; k < 35; ++k) {
    SCOPED_TRACE(k);
    const double dx = -1.5 + (k % 7) * 0.5, dy = -1.5 + (k % 5) * 0.75, sx = 1 + 0.01 * k;
    for (int i = 0; i < 6; ++i) {
      const double x = 40 + 45 * i + k / 7.0 + 0.13 * i, y = 50 + 35 * i + k / 3.0 - 0.29 * i;
      panels[i]->setPosition(x, y);
      panels[i]->setScale(sx, 1);
      marks[i]->setSize(61.7 * sx - 2.2, 43.3 - 2.2);
      marks[i]->setPosition(x + dx, y + dy);
    }
    for (bool window : {true, false}) {
      TreeRenderer& r = window ? *renderer_ : soft;
      const AllAndShown f =
          allAndShown(r, [&] { return window ? readPixels(window_->renderer()) : canvas->pixels(); });
      hiddenSome += r.paintedLastFrame() < f.paintedAll;
      EXPECT_EQ(f.shown.pixels, f.all.pixels) << (window ? "window" : "canvas");
    }
  }
  EXPECT_GT(hiddenSome, 10);
}

// A text is laid out again only when what it shows changes: whatever changes, the kept
// renderer shows what a renderer drawing it for the first time shows.
TEST_F(TreeRendererTest, TextsShowWhatTheyNowSay) {
  auto text = display::newText({.text = "PLAY <gold>NOW</>", .size = 20, .left = 20, .top = 20, .width = 300,
                                .styles = {{"gold", TextStyle{"", 20, 1, 0.8, 0, 1}}}});
  using T = Handle<Text>&;
  const std::pair<const char*, std::function<void(T)>> changes[] = {
      {"its words", [](T t) { t->setText("PLAY <gold>LATER</>"); }},
      {"its colour", [](T t) { t->setColor(0, 200, 255); }},
      {"its alpha", [](T t) { t->setColor(0, 200, 255, 120); }},
      {"its size", [](T t) { t->setSize(28); }},
      {"its font", [](T t) { t->setFont("ComicSerifShadow"); }},
      {"its alignment", [](T t) { t->setAlign(TextAlign::Right); }},
      {"its box", [](T t) { t->setBox(60, 0); }},
      {"a style", [](T t) { t->setStyle("gold", TextStyle{"", 34, 0.2, 1, 0.2, 1}); }},
      {"its scale", [](T t) { t->setScale(1.5, 1.5); }},
  };
  ImageBuffer before = frame();
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    frame();
    change(text);
    ImageBuffer kept = frame();
    EXPECT_NE(kept.pixels, before.pixels);
    TreeRenderer fresh(window_->renderer());
    fresh.render(Display::instance());
    EXPECT_EQ(readPixels(window_->renderer()).pixels, kept.pixels);
    before = kept;
  }
}
