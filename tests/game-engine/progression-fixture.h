#pragma once
// A fresh start for the progression tests: the loop at 0, a pinned device clock, a new
// player record, a scripted random generator, the fake transport answering for the
// maker's servers, and the log captured.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "app-config.h"
#include "game-engine/api-manager.h"
#include "game-engine/modules.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/core/random.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "process-state.h"
#include "services/registry.h"
#include "temp-folder.h"

namespace progressiontest {

using platform::Value;
namespace http = platform::http;

inline constexpr double kNow = 1'700'000'000;
inline const std::string kHost = "https://api.maker.test/v1/";
inline const std::string kServerRoot = "https://game.maker.test";

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetProcessState();
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kUserModule);
    engine::requireModule(engine::kApiManagerModule);  // and the request manager
    platform::setDeviceTimeSeconds(kNow);
    auto rnd = std::make_unique<platform::ScriptedRandom>();
    random = rnd.get();
    platform::setRandomSource(std::move(rnd));
    auto fake = std::make_unique<http::FakeTransport>();
    transport = fake.get();
    http::setTransport(std::move(fake));
    engine::RequestManager::serverRoot = [](std::string_view name) {
      if (name == "HOST_NAME") return kHost;
      if (name == "SERVER_ROOT") return kServerRoot;
      return std::string();
    };
    engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
    engine::globalAppUser = std::make_unique<engine::User>();
    engine::apiManager = std::make_unique<engine::ApiManager>();
    platform::LogCapture::setQuiet(true);
  }
  void TearDown() override { testsupport::resetProcessState(); }
  engine::User& u() { return *engine::globalAppUser; }
  Value& gd() { return u().getGameData(); }
  // The next random integers the code under test draws.
  void script(std::initializer_list<std::int64_t> ints) {
    for (auto v : ints) random->pushInt(v);
  }
  Value sentBody(const http::FakeTransport::Sent& s) { return platform::parseJson(s.request.body); }

  platform::ScriptedRandom* random = nullptr;
  http::FakeTransport* transport = nullptr;
  platform::LogCapture log;
};

// What the player's saves keep: a documents folder of the test's own, the saves and the
// tracking loaded, a signed-in player.
class SavesFixture : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    platform::files::setDocumentsFolder(dir.string());
    engine::requireModule(engine::kPlayerSavesModule);
    engine::requireModule(engine::kTrackModule);
    engine::track = std::make_unique<engine::Track>();
    u().setUserId("7");
  }
  TempFolder temp{"saves"};
  const std::filesystem::path& dir = temp.path;
};

}  // namespace progressiontest
