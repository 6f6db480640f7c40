// Which frames a window presents once its renderer judges them: a change wholly under an
// opaque picture presents nothing; every change that shows presents one frame. The frames
// run on the virtual clock and are drawn on an off-screen canvas, as a window draws them.
#include "platform/backend/sdl/frame-judge.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/loop.h"
#include "platform/core/reset.h"
#include "platform/display/display-api.h"
#include "platform/display/particles.h"
#include "platform/display/scratch-mask.h"
#include "platform/system/dialogs.h"
#include "platform/system/image-buffer.h"
#include "platform/system/image-decoder.h"

using namespace platform;

namespace {

std::string png(std::uint8_t alpha) {
  ImageBuffer img(8, 8);
  img.fill(0, 0, 200, alpha);
  return *encodePng(img);
}

class FrameJudgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAll();
    disp.setScreen(480, 320, 480, 320);
    disp.setImageDecoder(std::make_shared<BufferImageDecoder>());
    disp.setTextMeasurer(std::make_shared<TtfTextMeasurer>());
    canvas = sdl::Canvas::create(480, 320);
    ASSERT_TRUE(canvas);
    renderer = std::make_unique<sdl::TreeRenderer>(canvas->renderer());
    judge = std::make_unique<sdl::FrameJudge>(*renderer, disp);
    // A frame to be drawn is drawn before the next one starts, as the window does.
    drawer = loop.addPhaseHandler(Phase::Input, [this](double) {
      if (loop.drawThisFrame()) renderer->render(disp);
    });

    // Beneath the cover, each changing every frame: a rectangle's colour, a tweened
    // picture, a text, a scratch mask and a particle system.
    under = display::newRect(100, 100, 80, 40);
    loop.addFrameListener([this](double) {
      if (auto r = under.lock()) r->setColor(std::fmod(r->color().r + 1, 256), 0, 0);
    });
    auto spin = display::newImageFromBytes(png(255), {}, TextSize{30, 30});
    spin->setPosition(300, 200);
    display::tweenBy(spin, {.rotation = 36000}, {.timeMs = 100000, .delta = true});
    label = display::newText({.text = "0", .width = 100, .height = 30});
    label->setPosition(200, 60);
    loop.addFrameListener([this](double) {
      if (auto t = label.lock()) t->setText(std::to_string(std::stoi(t->text()) + 1));
    });
    auto card = display::newImageFromBytes(png(255), {}, TextSize{40, 40});
    card->setPosition(400, 60);
    mask = std::make_shared<ScratchMask>(8, 8);
    card->setMask(mask);
    loop.addFrameListener([this](double) { mask->fill(mask->at(0, 0) == 255 ? 254 : 255); });
    ParticleConfig c;
    c.maxParticles = 20;
    c.emissionRate = 40;
    c.lifespan = 0.5;
    c.startSize = c.finishSize = 6;
    auto system = ParticleSystem::make(c, "");
    display::stage()->insert(Handle<DisplayObject>(system));
    system->setPosition(60, 250);
    system->start();
    system->startEmitter();
  }
  // Also between the cases of one test.
  void TearDown() override {
    loop.removePhaseHandler(drawer);
    judge.reset();
    renderer.reset();
    canvas.reset();
    resetAll();
  }
  // The whole screen under an opaque picture.
  Handle<Image> cover() {
    auto c = display::newImageFromBytes(png(255), {}, TextSize{480, 320});
    c->setPosition(240, 160);
    return c;
  }
  std::uint64_t drawnOver(double ms) {
    auto before = loop.framesToDraw();
    loop.advance(ms);
    return loop.framesToDraw() - before;
  }

  Loop& loop = Loop::instance();
  Display& disp = Display::instance();
  std::unique_ptr<sdl::Canvas> canvas;
  std::unique_ptr<sdl::TreeRenderer> renderer;
  std::unique_ptr<sdl::FrameJudge> judge;
  ListenerId drawer = 0;
  Handle<Rect> under;
  Handle<Text> label;
  std::shared_ptr<ScratchMask> mask;
};

TEST_F(FrameJudgeTest, ChangesWhollyUnderAnOpaquePicturePresentNothing) {
  EXPECT_EQ(drawnOver(500), 30u) << "every change shows while nothing covers it";
  cover();
  loop.advance(100);
  EXPECT_EQ(drawnOver(10000), 0u);
  // Without a judge, every change draws.
  judge.reset();
  EXPECT_EQ(drawnOver(500), 30u);
}

TEST_F(FrameJudgeTest, EveryChangeThatShowsPresentsOneFrame) {
  Handle<Image> top;
  Handle<Rect> over;
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"moves above the cover", [&] { over->setX(over->x() + 1); }},
      {"colour above the cover", [&] { over->setColor(1, 2, 3); }},
      {"the cover", [&] { top->setX(top->x() + 1); }},
      {"the cover fades", [&] { top->setAlpha(0.99); }},
      {"the cover hidden", [&] { top->setVisible(false); }},
      {"the cover goes beneath", [&] { top->setLevel(-1); }},
      {"a new object", [&] { display::newRect(0, 0, 5, 5); }},
      {"removed", [&] { over->remove(); }},
      {"a dialog", [&] { dialogs::show("Title", "Message", "OK", "", "", true, nullptr); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    TearDown();
    SetUp();
    top = cover();
    over = display::newRect(20, 20, 30, 30);
    loop.advance(100);
    ASSERT_EQ(drawnOver(100), 0u);
    change();
    loop.runFrame(16);
    EXPECT_TRUE(loop.drawThisFrame());
  }
}

TEST_F(FrameJudgeTest, ChangesUnderACoverThatDoesNotHideThemWhollyPresent) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a partly transparent picture",
       [] { display::newImageFromBytes(png(250), {}, TextSize{480, 320})->setPosition(240, 160); }},
      {"an opaque picture at alpha 0.98", [this] { cover()->setAlpha(0.98); }},
      {"an opaque picture a pixel short of a rectangle beneath",
       [] { display::newImageFromBytes(png(255), {}, TextSize{379, 320})->setPosition(101 + 379 / 2.0, 160); }},
      {"an opaque picture over the left half",
       [] { display::newImageFromBytes(png(255), {}, TextSize{240, 320})->setPosition(120, 160); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.make();
    loop.advance(100);
    EXPECT_EQ(drawnOver(500), 30u);
  }
}

}  // namespace

namespace {

// As the window does: the frame judged to be drawn is drawn at once, as the judge worked it
// out, unless something changed between the judge and the drawing.
TEST_F(FrameJudgeTest, AFrameIsDrawnAsJudgedUnlessItChangedSince) {
  using Pixel = std::array<int, 3>;
  auto at = [](const ImageBuffer& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return Pixel{p[0], p[1], p[2]};
  };
  struct Case {
    const char* what;
    std::function<void(Handle<Image>&)> between;
    bool asJudged;
    int x, y;  // a pixel that the change shows
    Pixel shows;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Handle<Image>&) {}, true, 120, 160, {0, 0, 200}},
      {"a new rectangle",
       [](Handle<Image>&) { display::newRect(250, 290, 20, 20)->setColor(255, 255, 255); }, false, 260, 300,
       {255, 255, 255}},
      {"the cover removed", [](Handle<Image>& c) { c->remove(); }, false, 5, 5, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    loop.removePhaseHandler(drawer);
    // Over the left half: the spinning picture on the right keeps every frame showing.
    Handle<Image> left = display::newImageFromBytes(png(255), {}, TextSize{240, 320});
    left->setPosition(120, 160);
    for (int i = 0; i < 5; ++i) {
      loop.runFrame(16);
      renderer->render(disp);
    }
    loop.runFrame(16);
    ASSERT_TRUE(loop.drawThisFrame());
    c.between(left);
    renderer->render(disp);
    EXPECT_EQ(renderer->drewPreparedLastFrame(), c.asJudged);
    const ImageBuffer drawn = canvas->pixels();
    EXPECT_EQ(at(drawn, c.x, c.y), c.shows);
    // The same frame worked out again shows the same.
    renderer->render(disp);
    EXPECT_FALSE(renderer->drewPreparedLastFrame());
    EXPECT_TRUE(canvas->pixels().pixels == drawn.pixels);
  }
}

}  // namespace
