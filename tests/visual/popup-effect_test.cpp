// A message popup with its button and a particle effect over it, drawn in a real window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "build-paths.h"
#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/modules.h"
#include "game-engine/ui/ui.h"
#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/image-decoder.h"
#include "temp-folder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Builds everything the popup needs from scratch: reset engine and display state, plain coloured
// pictures in a temporary folder, and a hidden window to draw in. The solid colours let the test
// compare exact pixel values.
class PopupEffectVisual : public ::testing::Test {
 protected:
  void SetUp() override {
    loop().reset();
    engine::resetModules();
    engine::requireModule(engine::kUiModule);
    engine::resetApplicationGlobals();
    engine::viewWidth = 480;
    engine::viewHeight = 320;
    Display& d = Display::instance();
    d.reset();
    // View and screen have the same size, so a position in view units is also the pixel to sample.
    d.setScreen(480, 320, 480, 320);
    d.setImageDecoder(std::make_shared<BufferImageDecoder>());
    d.setTextMeasurer(std::make_shared<TtfTextMeasurer>());
    solid("panel.png", 300, 200, 40, 60, 160);
    solid("button.png", 120, 40, 40, 200, 40);
    // The committed sparkles with a plain white texture of their own.
    fs::create_directories(root / "effects/sparkle-burst");
    fs::copy_file(fs::path(TP_SOURCE_DIR) / "data/effects/sparkle-burst/effect.pex",
                  root / "effects/sparkle-burst/effect.pex");
    ImageBuffer dot(16, 16);
    dot.fill(255, 255, 255, 255);
    ASSERT_TRUE(writePng(dot, (root / "effects/sparkle-burst/particleTexture.png").string()));
    // Pictures are named relative to this root, so it has to be set before the popup asks for
    // panel.png.
    d.setAssetRoot(root.string());
    window = sdl::Window::open({.viewWidth = 480, .viewHeight = 320, .hidden = true});
    ASSERT_TRUE(window);
    renderer = std::make_unique<sdl::TreeRenderer>(window->renderer());
  }
  void TearDown() override {
    // The tree renderer was built on the window's renderer, so it must go before the window.
    renderer.reset();
    window.reset();
    Display::instance().reset();
    Display::instance().setImageDecoder(nullptr);
    Display::instance().setAssetRoot(".");
  }
  void solid(const std::string& name, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ImageBuffer img(w, h);
    img.fill(r, g, b, 255);
    // A failed ASSERT returns from this helper alone, but gtest still skips the test body when a
    // fatal failure happened during SetUp.
    ASSERT_TRUE(writePng(img, (root / name).string()));
  }
  ImageBuffer frame() {
    renderer->render(Display::instance());
    return sdl::readPixels(window->renderer());
  }
  static std::array<int, 3> rgb(const ImageBuffer& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
  }
  static int whiteIn(const ImageBuffer& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    // The limits are strict, so the backdrop's plain 200, 200, 200 is not counted, while
    // near-white sparkles are. Blue has a lower limit, which lets in slightly yellowish ones.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += img.at(x, y)[0] > 200 && img.at(x, y)[1] > 200 && img.at(x, y)[2] > 150;
    return n;
  }

  // Declared before root, which refers to its path, and before the window and renderer, so the
  // folder is destroyed after them.
  TempFolder temp{"visual-popup"};
  const fs::path& root = temp.path;
  std::unique_ptr<sdl::Window> window;
  std::unique_ptr<sdl::TreeRenderer> renderer;
};

using A = std::array<int, 3>;

TEST_F(PopupEffectVisual, PopupWithAButtonUnderSparklesThenGone) {
  auto scene = display::newGroup();
  auto backdrop = display::newRect(0, 0, 480, 320, {scene, nullptr});
  backdrop->setColor(200, 200, 200);
  bool pressed = false;
  engine::PopupOptions o;
  o.message = "Hello";
  o.backgroundImage = "panel.png";
  o.primaryButtonImage = "button.png";
  o.primaryButtonText = "OK";
  o.primaryButtonTouch = [&] { pressed = true; };
  auto popup = engine::ui.newPopup(o);
  popup->display(scene);
  auto top = display::createLayer("effects-over");
  auto sparkles = engine::ui.newParticleEffect({.name = "sparkle-burst", .x = 400, .y = 60, .layer = top});
  // Stops here if the effect has no particle system, before start is called on it.
  ASSERT_TRUE(sparkles->system);
  sparkles->start();
  // Gives the popup time to appear and the emitter time to put out particles before the frame is
  // taken.
  loop().advance(300);

  ImageBuffer img = frame();
  // The dimmer (alpha 60 of 255) darkens the backdrop beside the panel.
  auto beside = rgb(img, 20, 300);
  // 200 * (1 - 60 / 255) is about 153; the margin of 3 allows for rounding in the blend.
  EXPECT_NEAR(beside[0], 200 * (1 - 60.0 / 255), 3);
  // The panel and the button a third of its height below its centre (240, 160 + 66).
  EXPECT_EQ(rgb(img, 150, 120), (A{40, 60, 160}));
  // The button is 120 wide around x = 240, so it starts at 180; x = 200 samples its left part,
  // away from the middle where its text would be.
  EXPECT_EQ(rgb(img, 200, 226), (A{40, 200, 40}));
  // Sparkles around their point, none far from it.
  EXPECT_GT(whiteIn(img, 300, 0, 480, 160), 20);
  EXPECT_EQ(whiteIn(img, 0, 200, 150, 320), 0);

  // The middle of the button: 160 plus a third of 200 is about 226.
  Display::instance().touch(TouchPhase::Began, 240, 226);
  Display::instance().touch(TouchPhase::Ended, 240, 226);
  EXPECT_TRUE(pressed);
  sparkles->stop();
  loop().advance(150);
  img = frame();
  EXPECT_EQ(rgb(img, 150, 120), (A{200, 200, 200}));  // the popup faded and went
  EXPECT_EQ(rgb(img, 20, 300), (A{200, 200, 200}));
  // The same area held more than 20 white pixels before the stop.
  EXPECT_EQ(whiteIn(img, 300, 0, 480, 160), 0);
}

}  // namespace
