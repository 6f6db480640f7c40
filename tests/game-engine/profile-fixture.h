#pragma once
// The profile views on a widget display: a player record with a user id, a server that
// records the profile's calls, the fake transport for the older form calls (the picture
// upload, the friend calls), a recording analytics service, a recording social SDK, a
// scene manager with a lobby that counts its showings, and a picture folder for the
// picker with one picture in it.
#include <filesystem>

#include "game-engine/api-manager.h"
#include "game-engine/application.h"
#include "game-engine/config-manager.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/request-manager.h"
#include "game-engine/track.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "platform/system/image-decoder.h"
#include "platform/system/keyboard.h"
#include "platform/system/photo-picker.h"
#include "table-player.h"
#include "test-app.h"
#include "ui/reward-fixture.h"
#include "services/analytics.h"
#include "services/social-network.h"

namespace enginetest {

class ProfileApi : public engine::ApiManager {
 public:
  void getGifts(const platform::Value& id, engine::ReplyCallback ok, engine::ReplyCallback fail) override {
    giftRequests.push_back(id);
    giftSuccess = std::move(ok), giftFailure = std::move(fail);
  }
  void likePlayer(const platform::Value& id) override { liked.push_back(id); }
  void updateProfile(engine::ReplyCallback, engine::ReplyCallback) override { ++profileSaves; }
  void getClans(engine::ReplyCallback, engine::ReplyCallback) override { ++clanListRequests; }
  void getClan(const platform::Value& id, engine::ReplyCallback, engine::ReplyCallback) override {
    clanRequests.push_back(id);
  }
  std::vector<platform::Value> giftRequests, liked, clanRequests;
  int clanListRequests = 0;
  engine::ReplyCallback giftSuccess, giftFailure;
  int profileSaves = 0;
};

// Bundled pictures sized by name, picture bytes decoded for real (the picked picture).
class SizedAndRealDecoder : public SizedDecoder {
 public:
  std::optional<platform::DecodedImage> decodeBytes(std::string_view bytes) override {
    return platform::BufferImageDecoder().decodeBytes(bytes);
  }
};

class ProfileTest : public RewardTest {
 protected:
  static constexpr const char* kLobby = TestApp::kLobby;

  void SetUp() override {
    RewardTest::SetUp();
    disp().setImageDecoder(std::make_shared<SizedAndRealDecoder>());
    engine::requireModule(engine::kKorvanelProfileModule);
    engine::requireModule(engine::kTrackModule);
    engine::requireModule(engine::kFacebookManagerModule);
    engine::requireModule(engine::kRequestManagerModule);
    engine::globalAppUser = std::make_unique<engine::User>();  // the modules' loads start afresh
    auto a = std::make_unique<ProfileApi>();
    profileApi = a.get();
    engine::apiManager = std::move(a);
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    social = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
    engine::FacebookManager::initCallbacks();
    engine::track = std::make_unique<engine::Track>();
    auto fake = std::make_unique<platform::http::FakeTransport>();
    transport = fake.get();
    platform::http::setTransport(std::move(fake));
    engine::RequestManager::serverRoot = [](std::string_view) { return std::string("https://game.maker.test"); };
    engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
    engine::KORVANEL_PROFILE_BACKGROUND_FILE = engine::KORVANEL_PROFILE_EDIT_BACKGROUND_FILE = "panel_720x480.png";
    addAsset("panel_720x480.png", "");
    engine::application = std::make_unique<TestApp>();
    platform::SceneRegistry::add(kLobby, [this] {
      ++lobbyShown;
      return std::make_unique<platform::Scene>();
    });
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
    // The profile opens over the lobby, whose next showing replaces it.
    engine::sceneManager->show(kLobby);
    loop().advance(20);
    lobbyShown = 0;
    user().setUserId("7");
    pictures = dir / "camera-roll";
    std::filesystem::create_directories(pictures);
    platform::ImageBuffer red(300, 200);
    red.fill(220, 30, 30, 255);
    ASSERT_TRUE(platform::writePng(red, (pictures / "red.png").string()));
    platform::photos::setPicturesFolder(pictures.string());
  }
  void TearDown() override {
    engine::sceneManager.reset();
    engine::track.reset();
    engine::application.reset();
    RewardTest::TearDown();
  }

  // The local player's profile as the lobby opens it: no table, the gifts disabled.
  std::shared_ptr<engine::KorvanelProfileView> openOwn() {
    engine::CardPlayer me;
    me.initLocalPlayer();
    return open(me, nullptr, true);
  }
  std::shared_ptr<engine::KorvanelProfileView> open(const engine::CardPlayer& p, std::shared_ptr<engine::CardTable> table,
                                                    bool disableGifts) {
    auto view = std::make_shared<engine::KorvanelProfileView>();
    view->init(p);
    view->display(std::move(table), disableGifts);
    loop().advance(400);  // the pop-in
    return view;
  }
  // Another player, as a table's user entry gives one.
  static engine::CardPlayer other(const std::string& id, const platform::Value& vars = platform::Value::object()) {
    return tablePlayer(id, vars);
  }
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& c : analytics->calls())
      if (c.name == "logEvent") out.push_back(c.args[0].get<std::string>());
    return out;
  }
  int eventCount(const std::string& name) const {
    auto e = events();
    return static_cast<int>(std::count(e.begin(), e.end(), name));
  }
  void press(const std::shared_ptr<engine::Button>& b) {
    ASSERT_TRUE(b);
    tap(b->x, b->y);
  }
  static std::string label(const std::shared_ptr<engine::Button>& b) {
    auto t = b ? b->getButtonText().lock() : nullptr;
    return t ? t->text() : std::string();
  }

  ProfileApi* profileApi = nullptr;
  services::FakeAnalytics* analytics = nullptr;
  services::FakeSocialNetwork* social = nullptr;
  platform::http::FakeTransport* transport = nullptr;
  std::filesystem::path pictures;
  int lobbyShown = 0;
};

}  // namespace enginetest
