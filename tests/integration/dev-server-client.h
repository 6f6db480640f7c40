#pragma once
// The client's calls pointed at a development server started for the suite, over the
// real HTTP client on loopback, with a fresh player record for each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app-config.h"
#include "build-paths.h"
#include "dev-server.h"
#include "game-engine/api-manager.h"
#include "game-engine/request-manager.h"
#include "platform/core/loop.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "platform/system/settings.h"
#include "process-state.h"
#include "temp-folder.h"
#include "tinselpark/scratch-card-user.h"

namespace integrationtest {

// A development server serving the sample configuration on a free loopback port, with
// the social network's stand-in and its sample accounts on a free port of 127.0.0.2.
inline std::unique_ptr<devserver::DevServer> startSampleServer() {
  devserver::Options o;
  o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
  o.socialFixturePath = std::string(TP_SOURCE_DIR) + "/data/social-network.json";
  auto server = std::make_unique<devserver::DevServer>(o);
  EXPECT_TRUE(server->start());
  return server;
}

class DevServerClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = startSampleServer(); }
  static void TearDownTestSuite() { server.reset(); }

  // The suite's own modules load with the fixture's, before the server roots are set, so
  // their defaults do not undo them.
  explicit DevServerClient(const std::string& folderTag, std::vector<const engine::Module*> modules = {})
      : documents(folderTag), modules_(std::move(modules)) {}

  void SetUp() override {
    testsupport::resetProcessState();
    platform::device::mutableFacts().appVersion = "99.0";
    std::filesystem::create_directories(documents.path);
    platform::files::setDocumentsFolder(documents.path.string());
    // The build settings load first, as in the game: they give the app id.
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kUserModule);
    engine::requireModule(engine::kApiManagerModule);
    for (const engine::Module* m : modules_) engine::requireModule(*m);
    root = "http://127.0.0.1:" + std::to_string(server->port());
    socialRoot = "http://127.0.0.2:" + std::to_string(server->socialPort()) + "/";
    platform::settings::set("FACEBOOK_GRAPH_API_ROOT", socialRoot);
    platform::settings::set("FACEBOOK_REST_API_ROOT", socialRoot);
    platform::settings::set("SOCIAL_ACCOUNTS_FILE", std::string(TP_SOURCE_DIR) + "/data/social-network.json");
    engine::RequestManager::serverRoot = [this](std::string_view name) {
      if (name == "HOST_NAME") return root + "/v1/";
      if (name == "SERVER_ROOT" || name == "SERVER_ROOT_NON_SECURE") return root;
      return std::string();
    };
    engine::RequestManager::sessionToken = [this] { return token; };
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
    engine::apiManager = std::make_unique<engine::ApiManager>();
    server->clearFaults();
  }
  // Also lets go of the transport, whose kept-alive connection would hold the server's
  // shut-down for its idle time.
  void TearDown() override { testsupport::resetProcessState(); }

  // One reply of a call, noted by the pair of callbacks note() gives.
  struct Result {
    bool done = false;
    bool success = false;
    engine::Value value;
  };
  std::pair<engine::ReplyCallback, engine::ReplyCallback> note(Result& r) {
    return {[&r](const engine::Value& v) { r = {true, true, v}; }, [&r](const engine::Value& v) { r = {true, false, v}; }};
  }
  void wait(const Result& r) { ASSERT_TRUE(platform::loop().runUntil([&] { return r.done; }, 60000, 20000)); }
  // Creates the player on the server and merges it, as the connect sequence does; the
  // client takes its session. Returns its user id.
  std::string createPlayer() {
    Result r;
    auto [ok, fail] = note(r);
    engine::apiManager->createUser(ok, fail);
    wait(r);
    EXPECT_TRUE(r.success) << r.value.dump();
    if (!r.success) return "";
    engine::globalAppUser->setUserId(r.value["user"]["user_id"]);
    engine::globalAppUser->updateUserObject(r.value["user"]);
    token = r.value["session"].get<std::string>();
    return engine::globalAppUser->getUserId().value_or("");
  }

  static inline std::unique_ptr<devserver::DevServer> server;
  std::string root;
  std::string socialRoot;
  std::optional<std::string> token;
  TempFolder documents;

 private:
  std::vector<const engine::Module*> modules_;
};

}  // namespace integrationtest
