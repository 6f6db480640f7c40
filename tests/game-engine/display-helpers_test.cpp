#include "game-engine/display-helpers.h"

#include "fresh-start.h"
#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"

namespace display = platform::display;

namespace {
// Bytes "WxH" are a picture of that size; anything else is none.
class SizeDecoder : public platform::ImageDecoder {
 public:
  std::optional<platform::DecodedImage> decodeFile(const std::string&) override { return std::nullopt; }
  std::optional<platform::DecodedImage> decodeBytes(std::string_view bytes) override {
    int w = 0, h = 0;
    // The copy gives sscanf the closing zero byte that a string_view need not have. Fewer than two
    // numbers read means no picture.
    if (std::sscanf(std::string(bytes).c_str(), "%dx%d", &w, &h) != 2) return std::nullopt;
    return platform::DecodedImage{w, h, {}};
  }
};
}  // namespace

class DisplayHelpers : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    platform::Display::instance().setImageDecoder(std::make_shared<SizeDecoder>());
    engine::requireModule(engine::kDisplayHelpersModule);
    group = display::newGroup();
    placeholder = display::newImageRect("placeholder.png", 100, 50, {group, {}});
    auto p = placeholder.lock();
    p->setPosition(40, 60);
    p->setLevel(7);
    p->setRotation(15);
  }
  void TearDown() override {
    // The display is a single shared instance, so a decoder left in it would reach later tests.
    platform::Display::instance().setImageDecoder(nullptr);
    FreshStart::TearDown();
  }
  // Null unless the group holds exactly one object, so a picture added beside a placeholder that
  // stayed is caught.
  std::shared_ptr<platform::DisplayObject> onlyChild() {
    auto g = group.lock();
    return g->numChildren() == 1 ? g->child(0).lock() : nullptr;
  }
  platform::Handle<platform::Group> group;
  platform::Handle<platform::Image> placeholder;
};

TEST_F(DisplayHelpers, PictureTakesThePlaceholdersPlace) {
  engine::imageLoadedWithWidthAndHeight("30x30", placeholder);
  auto pic = onlyChild();
  ASSERT_TRUE(pic);
  EXPECT_FALSE(placeholder.alive());
  EXPECT_DOUBLE_EQ(pic->width(), 100);
  EXPECT_DOUBLE_EQ(pic->height(), 50);
  EXPECT_EQ(pic->level(), 7);
  EXPECT_DOUBLE_EQ(pic->x(), 40);
  EXPECT_DOUBLE_EQ(pic->rotation(), 15);
}

TEST_F(DisplayHelpers, UniformScaleGoneOrUndecodable) {
  // With a scale of 2 the picture is sized from its own width, 2 * 30 = 60, and not from the
  // placeholder's 100.
  placeholder.lock()->fields()["scale"] = 2;
  engine::imageLoaded("not a picture", placeholder);
  EXPECT_TRUE(placeholder.alive());  // kept: the caller falls back
  engine::imageLoaded("30x30", placeholder);
  ASSERT_TRUE(onlyChild());
  EXPECT_DOUBLE_EQ(onlyChild()->width(), 60);

  auto late = display::newImageRect("p.png", 10, 10, {group, {}});
  late.lock()->remove();
  engine::imageLoaded("30x30", late);  // its screen is gone
  // The one child is the picture loaded before; a removed placeholder leaves no place for another.
  EXPECT_EQ(group.lock()->numChildren(), 1u);
}

TEST_F(DisplayHelpers, PulsesEndWhereTheyBegan) {
  display::TextOptions t;
  t.text = "10";
  t.size = 20;
  auto text = display::newText(t);
  engine::pulseText(text);
  platform::loop().advance(400);
  EXPECT_NEAR(text.lock()->xScale(), 1.1, 1e-9);
  platform::loop().advance(450);
  EXPECT_NEAR(text.lock()->xScale(), 1.0, 1e-9);
  EXPECT_EQ(text.lock()->text(), "10");
  engine::pulseText(text, std::string("20"));
  platform::loop().advance(850);
  // The new text is read after a full run of 850, by which time the first pulse was back at scale
  // 1.
  EXPECT_EQ(text.lock()->text(), "20");
  engine::pulseButton({});  // nothing

  engine::TextPulse pulse;
  pulse.start(text);
  // Nine steps of 50, and 10 more so that the ninth has surely run, take the size from 20 to 29.
  platform::loop().advance(9 * 50 + 10);
  EXPECT_EQ(text.lock()->size(), 29);
  platform::loop().advance(2000);
  EXPECT_EQ(text.lock()->size(), 18);
}

TEST_F(DisplayHelpers, TransitionFlag) {
  engine::startTransition();
  EXPECT_TRUE(engine::transitionInProgress);
  engine::finishTransition();
  EXPECT_FALSE(engine::transitionInProgress);
  EXPECT_TRUE(engine::backgroundEatTouch({}));
}
