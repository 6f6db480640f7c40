// The social log-in, friends and requests over the real HTTP client against the
// development server and its social stand-in, with the SDK simulator's account chooser.
#include <gtest/gtest.h>

#include "dev-server-client.h"
#include "game-engine/application-globals.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/user-defaults.h"
#include "platform/system/dialogs.h"
#include "platform/system/protected-storage.h"
#include "services/registry.h"
#include "services/social-network.h"

using engine::Value;
using FB = engine::FacebookManager;

namespace {

class FacebookManager : public integrationtest::DevServerClient {
 protected:
  FacebookManager() : DevServerClient("integration-social", {&engine::kFacebookManagerModule, &engine::kPlayerSavesModule}) {}

  void SetUp() override {
    DevServerClient::SetUp();
    platform::settings::set("protected_storage", (documents.path / "vault.json").string());
    // The session as the game keeps it: in the user defaults, which a link may switch.
    engine::RequestManager::sessionToken = [] {
      Value t = engine::UserDefaults::getValue(engine::UserDefaults::SESSION_TOKEN_KEY);
      return t.is_string() ? std::optional<std::string>(t.get<std::string>()) : std::nullopt;
    };
    FB::init();
  }
  bool runUntil(const std::function<bool()>& done) { return platform::loop().runUntil(done, 60000, 20000); }
  bool settled() { return runUntil([] { return platform::http::transport().inFlight() == 0; }); }

  // A new player on the server, as the connect sequence makes one.
  std::string createPlayer() {
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
    engine::UserDefaults::remove(engine::UserDefaults::SESSION_TOKEN_KEY);
    bool done = false;
    engine::apiManager->createUser(
        [&](const Value& r) {
          engine::globalAppUser->setUserId(r["user"]["user_id"]);
          engine::globalAppUser->updateUserObject(r["user"]);
          engine::UserDefaults::setValue(engine::UserDefaults::SESSION_TOKEN_KEY, r["session"]);
          done = true;
        },
        [&](const Value&) { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
    return engine::globalAppUser->getUserId().value_or("");
  }
  // The log-in as a player does it: the chooser, then the account at that button.
  void logInAs(int button) {
    engine::playerLoginComplete = false;
    FB::login(false);
    ASSERT_TRUE(runUntil([] { return platform::dialogs::top() != nullptr; }));
    platform::dialogs::answer(button);
    ASSERT_TRUE(runUntil([] { return engine::playerLoginComplete || platform::dialogs::top() != nullptr; }));
    ASSERT_TRUE(settled());
  }
  std::string session() {
    return platform::scalarText(engine::UserDefaults::getValue(engine::UserDefaults::SESSION_TOKEN_KEY));
  }
};

TEST_F(FacebookManager, LinksThenOffersTheLinkedAccountToAnotherPlayerWhoOverwrites) {
  std::string ann = createPlayer();
  engine::globalAppUser->getGameData()["level_number"] = 6;
  engine::PlayerSaves::saveUserToServer(engine::globalAppUser.get());
  ASSERT_TRUE(settled());
  logInAs(1);
  ASSERT_TRUE(engine::playerLoginComplete);
  EXPECT_EQ(engine::globalAppUser->getProfile()["facebook_id"], "100001");
  EXPECT_EQ(engine::friendListJson["data"].size(), 4u);

  // Another device's player logs in as the same person.
  std::string other = createPlayer();
  std::string otherSession = session();
  FB::logoutFacebook();
  logInAs(1);
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->title, "We've found an existing account for you at level 6");
  platform::dialogs::answer(2);  // Overwrite
  ASSERT_TRUE(runUntil([] { return engine::playerLoginComplete; }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(engine::globalAppUser->getUserId(), ann);
  EXPECT_NE(session(), otherSession);
  // The new session is Ann's: a fetch with it works.
  bool fetched = false;
  engine::apiManager->getUser([&](const Value& r) { fetched = r["user"]["user_id"] == ann; }, [](const Value&) {});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(fetched);
}

TEST_F(FacebookManager, CancelInTheChooserLinksNothing) {
  createPlayer();
  FB::login(false);
  ASSERT_TRUE(runUntil([] { return platform::dialogs::top() != nullptr; }));
  platform::dialogs::answer(3);  // Cancel
  ASSERT_TRUE(runUntil([] { return engine::playerLoadCanceled; }));
  EXPECT_FALSE(FB::sessionValid());
  EXPECT_FALSE(FB::loginUnderWay());
  EXPECT_FALSE(engine::globalAppUser->getProfile().contains("facebook_id"));
}

TEST_F(FacebookManager, ARequestIsAcceptedOnceAcrossAFailedDeleteAndARestart) {
  createPlayer();
  logInAs(2);  // Ben, whom nobody has linked yet
  ASSERT_TRUE(engine::playerLoginComplete);
  bool ok = false;
  FB::retrieveAppRequests([&](bool r) { ok = r; }, {});
  ASSERT_TRUE(settled());
  ASSERT_TRUE(ok);
  Value* cached = FB::getReceivedAppRequests();
  ASSERT_NE(cached, nullptr);
  ASSERT_EQ((*cached)["data"].size(), 1u);
  std::string gift = (*cached)["data"][0]["id"];

  // The network is out while the delete goes.
  std::string root = platform::settings::getString("FACEBOOK_GRAPH_API_ROOT");
  platform::settings::set("FACEBOOK_GRAPH_API_ROOT", "http://127.0.0.2:1/");
  FB::acceptRequest(gift);
  ASSERT_TRUE(settled());
  platform::settings::set("FACEBOOK_GRAPH_API_ROOT", root);

  // A restart: the record from "user.dat", no cache.
  engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
  engine::globalAppUser->user = platform::parseJson(platform::files::read("", "user.dat").value_or("{}"));
  FB::reset();
  FB::retrieveAppRequests([](bool) {}, {});
  ASSERT_TRUE(settled());
  cached = FB::getReceivedAppRequests();
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ((*cached)["data"][0]["accepted"], true);

  // The delete went again and took: the next run's list no longer has it.
  FB::reset();
  FB::retrieveAppRequests([](bool) {}, {});
  ASSERT_TRUE(settled());
  EXPECT_TRUE((*FB::getReceivedAppRequests())["data"].empty());
}

TEST_F(FacebookManager, AnExpiredSocialTokenIsRefused) {
  createPlayer();
  services::get<services::SocialNetwork>()->setAccessToken(*server->socialLogin("100001"));
  FB::loadFacebookFriends();
  ASSERT_TRUE(settled());
  EXPECT_EQ(platform::dialogs::top(), nullptr);
  server->advanceClock(3 * 3600);
  FB::loadFacebookFriends();
  ASSERT_TRUE(runUntil([] { return platform::dialogs::top() != nullptr; }));
  EXPECT_EQ(platform::dialogs::top()->message, "There was an error getting your friends from Facebook");
  server->advanceClock(-3 * 3600);
}

}  // namespace
