// The loading scene and the lobby as the program draws them in a window, against the
// development server; the frames are kept under <build>/test-artifacts.
#include <gtest/gtest.h>

#include <filesystem>

#include "dev-server.h"
#include "entry.h"
#include "game-run.h"
#include "process-state.h"
#include "game-engine/application.h"
#include "game-engine/modules.h"
#include "game-engine/user.h"
#include "platform/backend/shared/program.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "platform/system/image-buffer.h"
#include "platform/system/settings.h"
#include "services/registry.h"
#include "temp-folder.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

fs::path artefacts() {
  fs::path dir = fs::canonical("/proc/self/exe").parent_path().parent_path() / "test-artifacts";
  fs::create_directories(dir);
  return dir;
}

class StartUpScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::Options o;
    o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
    server = std::make_unique<devserver::DevServer>(o);
    ASSERT_TRUE(server->start());
    fs::create_directories(folder.path);
    Value settings = gametest::developmentSettings(server->port());
    settings["protected_storage"] = folder / "vault.json";
    ASSERT_TRUE(platform::files::writeAtomic(folder / "settings.json", settings.dump()));
  }
  void TearDown() override {
    testsupport::resetProcessState();
    server.reset();
  }

  // One run of the program in its window for `seconds` of play; the last frame goes to `shot`.
  std::string run(const std::string& documents, const std::string& seconds, const std::string& shot) {
    testsupport::resetProcessState();  // the program reads its settings file afresh
    std::string path = (artefacts() / shot).string();
    int rc = platform::runProgram({"--run-for", seconds, "--settings", folder / "settings.json", "--documents",
                                   folder / documents, "--screenshot", path},
                                  [](const platform::ProgramOptions&) {
                                    tinselpark::loadEntryModule();
                                    tinselpark::entryMain();
                                  },
                                  [this] {
                                    // What the run ended on, before the end lets go of it.
                                    scenePath = engine::sceneManager->currentPath();
                                    dialogOpen = platform::dialogs::top() != nullptr;
                                    tinselpark::entryEnd();
                                  });
    EXPECT_EQ(rc, 0);
    return path;
  }

  TempFolder folder{"start-up-screens"};
  std::unique_ptr<devserver::DevServer> server;
  std::string scenePath;
  bool dialogOpen = false;
};

}  // namespace

TEST_F(StartUpScreens, TheLoadingSceneAndThenTheLobbyAreDrawn) {
  // The lobby: the whole road, then a frame once the scene has faded in.
  auto lobby = run("lobby", "4", "lobby-scene.png");
  EXPECT_EQ(scenePath, "tinselpark/lobby-scene");
  auto lobbyShot = platform::loadImageFile(lobby);
  ASSERT_TRUE(lobbyShot);

  // The loading scene, held there while the configuration is on its way.
  server->setFault({devserver::FaultKind::Delay, "/v1/configs/*", "GET", 4000, 0, "", -1});
  auto loading = run("loading", "2", "loading-scene.png");
  EXPECT_EQ(scenePath, "tinselpark/loading-scene");
  EXPECT_FALSE(dialogOpen);
  auto loadingShot = platform::loadImageFile(loading);
  ASSERT_TRUE(loadingShot);
  EXPECT_EQ(loadingShot->width, lobbyShot->width);
  EXPECT_NE(loadingShot->pixels, lobbyShot->pixels);
}
