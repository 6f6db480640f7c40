// The engine's views that only the maker's other games open, drawn in a real window with
// the build's placeholder art over the lobby's background; the frames are kept under
// <build>/test-artifacts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "build-paths.h"
#include "game-engine/application-globals.h"
#include "game-engine/chat-window.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/gift-store.h"
#include "game-engine/layer-names.h"
#include "game-engine/modules.h"
#include "game-engine/ui/promo-screen.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user.h"
#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/image-decoder.h"
#include "temp-folder.h"

namespace fs = std::filesystem;
using platform::ImageBuffer;
using platform::Value;

namespace {

// Goes from the binary up past its own folder, so the placeholder art and the kept frames are
// found whatever the working directory is.
fs::path buildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

// Sets up the display, player and window by itself instead of through DrawnPopup, since these
// views need more modules and layers and the build's own assets.
class DormantViewsDrawn : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::loop().reset();
    platform::files::setDocumentsFolder((root / "documents").string());
    engine::resetModules();
    engine::requireModule(engine::kUiModule);
    engine::requireModule(engine::kChatWindowModule);
    engine::requireModule(engine::kGiftStoreModule);
    engine::resetApplicationGlobals();
    engine::initGlobalsTable();
    engine::initImageDefaultsTable();
    engine::viewWidth = 1024, engine::viewHeight = 768;
    platform::Display& d = platform::Display::instance();
    // The reset comes before the screen, decoder, measurer and asset root are set, so that nothing
    // from an earlier test remains beneath them.
    d.reset();
    d.setScreen(1024, 768, 1024, 768);
    d.setImageDecoder(std::make_shared<platform::BufferImageDecoder>());
    d.setTextMeasurer(std::make_shared<platform::TtfTextMeasurer>());
    d.setAssetRoot((buildDir() / "assets").string());
    for (const char* layer : {engine::POPUP_LAYER, engine::CHAT_LAYER, engine::LOADING_LAYER})
      platform::display::createLayer(layer);
    engine::globalAppUser = std::make_unique<engine::User>();
    engine::globalAppUser->setDisplayName("Ann Lee");
    scene = platform::display::newGroup();
    // The background is optional: if the picture can't be made, the test goes on over an empty
    // scene.
    if (auto bg = platform::display::newImageRect("assets/quintarels/lobby/background.png", 1024, 768, {scene, nullptr}))
      bg->setPosition(512, 384);
    window = platform::sdl::Window::open({.viewWidth = 1024, .viewHeight = 768, .hidden = true});
    // A fatal failure here skips the test body, but TearDown still runs, with the renderer still
    // null.
    ASSERT_TRUE(window);
    renderer = std::make_unique<platform::sdl::TreeRenderer>(window->renderer());
    platform::LogCapture::setQuiet(true);
  }
  // The renderer draws through the window and is released before it. The decoder, asset root and
  // quiet log are process-wide, so they are put back for later tests.
  void TearDown() override {
    renderer.reset();
    window.reset();
    engine::globalAppUser.reset();
    platform::Display::instance().reset();
    platform::Display::instance().setImageDecoder(nullptr);
    platform::Display::instance().setAssetRoot(".");
    platform::LogCapture::setQuiet(false);
  }
  // Renders the display and keeps the frame under the name.
  ImageBuffer shot(const std::string& name) {
    renderer->render(platform::Display::instance());
    ImageBuffer img = platform::sdl::readPixels(window->renderer());
    fs::path dir = buildDir() / "test-artifacts";
    fs::create_directories(dir);
    auto png = platform::encodePng(img);
    // The picture is dereferenced only if encoding gave one; a failed encoding or write fails the
    // test but still returns the frame.
    EXPECT_TRUE(png && platform::files::writeAtomic((dir / name).string(), *png));
    return img;
  }
  static std::array<int, 3> rgb(const ImageBuffer& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
  }

  // The file is read and parsed anew at each call; if it can't be read, empty text goes to the
  // parser.
  static Value sampleConfig(const char* key) {
    Value config =
        platform::parseJson(platform::files::readPath(std::string(TP_SOURCE_DIR) + "/data/config.json").value_or(""));
    return config[key];
  }

  TempFolder temp{"dormant-views"};
  // A reference into temp, which must stay declared above it because members are initialised in
  // the order of declaration.
  const fs::path& root = temp.path;
  platform::Handle<platform::Group> scene;
  std::unique_ptr<platform::sdl::Window> window;
  std::unique_ptr<platform::sdl::TreeRenderer> renderer;
  platform::LogCapture log;
};

}  // namespace

TEST_F(DormantViewsDrawn, ChatWindow) {
  // Taken before the chat opens, as the reference for both the dimming and the return to normal.
  ImageBuffer before = shot("chat-window-before.png");
  auto chat = std::make_shared<engine::ChatWindow>();
  chat->show(scene, {{"Bob", "Deal me in"}, {"Cat", "Nice hand!"}, {"Bob", "Lucky river"}});
  ImageBuffer img = shot("chat-window.png");
  // The overlay dims the table and its canned lines stand down the right edge.
  auto a = rgb(before, 300, 600), b = rgb(img, 300, 600);
  // Brightness is compared as the sum of the three channels, so the check holds for whatever
  // colour the background has there.
  EXPECT_LT(b[0] + b[1] + b[2], a[0] + a[1] + a[2]);
  ASSERT_EQ(chat->chatButtons.size(), 2u);
  // The button's x is relative to the list's content, so both are added to get a position in the
  // 1024-wide view; past 700 is its right-hand part.
  EXPECT_GT(chat->cannedList->content()->x() + chat->chatButtons[0]->x, 700);
  chat->hide();
  ImageBuffer after = shot("chat-window-after.png");
  // After hiding, the pixel must match exactly, so no trace of the overlay may remain.
  EXPECT_EQ(rgb(after, 300, 600), a);
}

TEST_F(DormantViewsDrawn, PromoScreen) {
  // The sample rows must be in the ConfigManager before init, which builds the list from them.
  engine::ConfigManager::setValue(MORE_GAMES_CONFIG, sampleConfig(MORE_GAMES_CONFIG));
  engine::PromoScreen promo;
  promo.init();
  ASSERT_TRUE(promo.list);
  EXPECT_EQ(promo.list->rowCount(), 3u);  // the Android rows of the sample configuration
  shot("promo-screen.png");
  promo.close();
}

TEST_F(DormantViewsDrawn, GiftStore) {
  engine::ConfigManager::setValue(GIFTS_CONFIG, sampleConfig(GIFTS_CONFIG));
  engine::globalAppUser->setUserId("7");
  // Set before the store is built, and checked at the end as the label's text: 1250 appears as
  // plain digits, without a separator.
  engine::globalAppUser->getGameData()["premium_currency"] = 1250;
  auto store = std::make_shared<engine::GiftStoreView>();
  store->init();
  // Opened for user 8, a different id from the player's own 7.
  store->display("8");
  // Stops the test here if there are too few cells, since the next line reads the second one.
  ASSERT_GE(store->giftCells.size(), 3u);
  store->selectGift(store->giftCells[1].giftId);
  // Lets the loop run for 20 ms after the selection before the frame is kept.
  platform::loop().advance(20);
  shot("gift-store.png");
  EXPECT_EQ(store->premiumCurrencyLabel->text(), "1250");
  store->close();
}
