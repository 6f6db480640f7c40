// The crew view drawn in a real window over the build's placeholder art: the list of
// crews with the tab buttons, then the Create form. The frames are kept under
// <build>/test-artifacts.
#include "game-engine/clan-view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "drawn-popup.h"
#include "game-engine/api-manager.h"
#include "game-engine/request-manager.h"
#include "platform/system/http.h"
#include "platform/system/image-buffer.h"

namespace fs = std::filesystem;
using platform::ImageBuffer;
using platform::Value;

namespace {

// The running binary is found through /proc/self/exe, so this works on Linux only. Two parent
// steps drop the file name and then its folder: <build>/tests/name gives <build>.
fs::path buildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

// Runs the view against a fake transport that holds its replies, so a test decides when each
// answer arrives and can draw the state before it.
class ClanViewDrawn : public visualtest::DrawnPopup {
 protected:
  ClanViewDrawn() : DrawnPopup("clan-view") {}
  void SetUp() override {
    DrawnPopup::SetUp();
    engine::requireModule(engine::kClanViewModule);
    engine::DEFAULT_APP_FONT = engine::APP_MAIN_FONT = "ComicSerif";
    // Has to follow the base class's SetUp, which points the asset root at the test's own
    // temporary folder.
    platform::Display::instance().setAssetRoot((buildDir() / "assets").string());  // the placeholder art
    engine::globalAppUser->setUserId("7");
    auto fake = std::make_unique<platform::http::FakeTransport>();
    // The plain pointer is taken before ownership moves to the http layer. It is only borrowed,
    // and must not be used once TearDown has replaced the transport.
    transport = fake.get();
    transport->hold(true);
    platform::http::setTransport(std::move(fake));
    engine::loadRequestManagerModule();
    // Only HOST_NAME resolves to an address; every other name gives an empty string.
    engine::RequestManager::serverRoot = [](std::string_view name) {
      return name == "HOST_NAME" ? std::string("https://api.maker.test/v1/") : std::string();
    };
    engine::apiManager = std::make_unique<engine::ApiManager>();
  }
  void TearDown() override {
    // The manager goes first, while the transport it was set up with is still in place.
    engine::apiManager.reset();
    platform::http::setTransport(nullptr);
    engine::loadRequestManagerModule();
    DrawnPopup::TearDown();
  }
  ImageBuffer frame(const std::string& shot) {
    ImageBuffer img = DrawnPopup::frame();
    fs::create_directories(buildDir() / "test-artifacts");
    EXPECT_TRUE(platform::writePng(img, (buildDir() / "test-artifacts" / shot).string()));
    return img;
  }
  // Compares red, green and blue at one pixel and ignores alpha.
  static bool same(const ImageBuffer& a, const ImageBuffer& b, int x, int y) {
    return std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y));
  }
  // The symbol is an index into CLAN_SYMBOLS and must lie within it. Members are generated as P0,
  // P1 and so on, all at level 3; with a limit of 20, a crew made with 20 members is full.
  static Value crew(const std::string& id, const std::string& name, int symbol, int members) {
    Value list = Value::array();
    for (int i = 0; i < members; ++i) list.push_back({{"display_name", "P" + std::to_string(i)}, {"level_number", 3}});
    return {{"clan_id", id}, {"name", name}, {"image", engine::CLAN_SYMBOLS[static_cast<std::size_t>(symbol)]},
            {"members", list}, {"max_members", 20}};
  }

  platform::http::FakeTransport* transport = nullptr;
};

}  // namespace

TEST_F(ClanViewDrawn, TheCrewListAndTheCreateForm) {
  ASSERT_TRUE(fs::exists(buildDir() / "assets" / engine::KORVANEL_CLAN_BACKGROUND_FILE)) << "placeholder art not built";
  auto view = std::make_shared<engine::ClanView>();
  view->init();
  ImageBuffer loading = frame("clan-view-loading.png");
  // Request 0 is the one that opening the view sent. Its reply is given only after the loading
  // frame was drawn.
  transport->reply(transport->sent().at(0).id,
                   platform::http::FakeTransport::reply(
                       200, Value{{"clans", {crew("1", "Night Owls", 2, 12), crew("2", "Lucky Sevens", 6, 3),
                                             crew("3", "Golden Tickets", 9, 20)}}}
                                .dump()));
  platform::loop().advance(20);
  ImageBuffer list = frame("clan-view-list.png");
  // The cells and the tab row came with the list; the panel's corner stayed.
  EXPECT_FALSE(same(loading, list, 512, 330));
  EXPECT_FALSE(same(loading, list, 302, 194));
  EXPECT_TRUE(same(loading, list, 170, 650));

  view->toggleTab(engine::ClanView::CLAN_CREATE_TAB);
  ImageBuffer form = frame("clan-view-create.png");
  EXPECT_FALSE(same(list, form, 572, 259));  // a name field where a cell was
  EXPECT_TRUE(same(list, form, 790, 215));   // the Search tab stays as it was
  EXPECT_FALSE(same(list, form, 250, 215));  // List no longer looks pressed

  // A crew's details over the view.
  view->showClanDetails(crew("2", "Lucky Sevens", 6, 3));
  // Index 1 also relies on the Create tab having sent no request of its own: the second one must
  // come from showClanDetails.
  transport->reply(transport->sent().at(1).id,
                   platform::http::FakeTransport::reply(200, Value{{"clan", crew("2", "Lucky Sevens", 6, 3)}}.dump()));
  platform::loop().advance(20);
  ImageBuffer details = frame("clan-detail-view.png");
  EXPECT_FALSE(same(form, details, 572, 259));
  // The flag is static and would outlive this view, so it is cleared for whatever test runs next
  // in the process.
  engine::ClanView::loaded = false;
}
