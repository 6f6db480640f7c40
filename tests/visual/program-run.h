#pragma once
// Runs of the whole program in its window against the development server, for the
// visual tests of the screens it shows; the last frame of each run is kept under
// <build>/test-artifacts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "artefacts.h"
#include "build-paths.h"
#include "dev-server.h"
#include "game-run.h"
#include "game-engine/application.h"
#include "game-engine/modules.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "platform/system/settings.h"
#include "process-state.h"
#include "services/registry.h"
#include "temp-folder.h"

namespace visualtest {

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder.path);
    startServer();
  }
  // (Re)starts the development server with serverOptions and points the settings at it.
  void startServer() {
    server.reset();
    server = std::make_unique<devserver::DevServer>(serverOptions);
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(gametest::writeDevelopmentSettings(folder.path, server->port(), server->socialPort()));
  }
  void TearDown() override {
    testsupport::resetProcessState();
    server.reset();
  }

  static devserver::Options sampleServer() {
    devserver::Options o;
    o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
    o.socialFixturePath = std::string(TP_SOURCE_DIR) + "/data/social-network.json";
    return o;
  }

  // One run of the program for `seconds` of play; the last frame goes to `shot` among
  // the artefacts, whose path comes back. `started` runs right after the game's start; the
  // run's end lets go of everything it made, so `atEnd` sees the program as it ended.
  std::string run(const std::string& documents, const std::string& seconds, const std::string& shot,
                  const std::vector<std::string>& extra = {}, const std::function<void()>& atEnd = {},
                  const std::function<void()>& started = {}) {
    std::string path = (artefacts() / shot).string();
    std::vector<std::string> args = {"--run-for", seconds, "--settings", folder / "settings.json", "--documents",
                                     folder / documents, "--screenshot", path};
    args.insert(args.end(), extra.begin(), extra.end());
    int rc = gametest::runGame(args, started, [&] {
      scenePath = engine::sceneManager ? engine::sceneManager->currentPath() : std::string();
      dialogOpen = platform::dialogs::top() != nullptr;
      if (atEnd) atEnd();
    });
    EXPECT_EQ(rc, 0);
    return path;
  }

  TempFolder folder{"program-run"};
  // What the development server is started with; a fixture may change it before SetUp.
  devserver::Options serverOptions = sampleServer();
  std::unique_ptr<devserver::DevServer> server;
  // What the last run ended on.
  std::string scenePath;
  bool dialogOpen = false;
};

}  // namespace visualtest
