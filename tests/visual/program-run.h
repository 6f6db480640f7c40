#pragma once
// Runs of the whole program in its window against the development server, for the
// visual tests of the screens it shows; the last frame of each run is kept under
// <build>/test-artifacts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dev-server.h"
#include "entry.h"
#include "game-run.h"
#include "game-engine/modules.h"
#include "platform/backend/sdl/program.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "platform/system/settings.h"
#include "services/registry.h"
#include "temp-folder.h"

namespace visualtest {

inline std::filesystem::path artefacts() {
  std::filesystem::path dir =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "test-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::Options o;
    o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
    o.socialFixturePath = std::string(TP_SOURCE_DIR) + "/data/social-network.json";
    server = std::make_unique<devserver::DevServer>(o);
    ASSERT_TRUE(server->start());
    std::filesystem::create_directories(folder.path);
    platform::Value settings = gametest::developmentSettings(server->port(), server->socialPort());
    settings["protected_storage"] = folder / "vault.json";
    ASSERT_TRUE(platform::files::writeAtomic(folder / "settings.json", settings.dump()));
  }
  void TearDown() override {
    endRun();
    server.reset();
  }

  // One run of the program for `seconds` of play; the last frame goes to `shot` among
  // the artefacts, whose path comes back. `started` runs right after the game's start.
  std::string run(const std::string& documents, const std::string& seconds, const std::string& shot,
                  const std::vector<std::string>& extra = {}, std::function<void()> started = {}) {
    endRun();
    platform::loop().reset();
    platform::Display::instance().reset();
    platform::dialogs::reset();
    platform::settings::reset();
    platform::http::setTransport(nullptr);
    services::resetAll();
    engine::resetModules();
    std::string path = (artefacts() / shot).string();
    std::vector<std::string> args = {"--run-for", seconds, "--settings", folder / "settings.json", "--documents",
                                     folder / documents, "--screenshot", path};
    args.insert(args.end(), extra.begin(), extra.end());
    int rc = platform::runProgram(args, [started](const platform::ProgramOptions&) {
      tinselpark::loadEntryModule();
      tinselpark::entryMain();
      if (started) started();
    });
    EXPECT_EQ(rc, 0);
    return path;
  }
  void endRun() { gametest::endGameRun(); }

  TempFolder folder{"program-run"};
  std::unique_ptr<devserver::DevServer> server;
};

}  // namespace visualtest
