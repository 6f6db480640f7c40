// The settings scene and the social SDK simulator's account chooser as the program draws
// them in a window, against the development server and its social stand-in; the frames
// are kept under <build>/test-artifacts.
#include <gtest/gtest.h>

#include <filesystem>

#include "dev-server.h"
#include "entry.h"
#include "game-engine/application.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/modules.h"
#include "game-run.h"
#include "platform/backend/sdl/program.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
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

class SettingsScene : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::Options o;
    o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
    o.socialFixturePath = std::string(TP_SOURCE_DIR) + "/data/social-network.json";
    server = std::make_unique<devserver::DevServer>(o);
    ASSERT_TRUE(server->start());
    fs::create_directories(folder.path);
    Value settings = gametest::developmentSettings(server->port(), server->socialPort());
    settings["protected_storage"] = folder / "vault.json";
    ASSERT_TRUE(platform::files::writeAtomic(folder / "settings.json", settings.dump()));
  }
  void TearDown() override {
    gametest::endGameRun();
    server.reset();
  }

  // One run of the program in its window: the settings scene is shown once the lobby is
  // there, and `then` runs a second later; the last frame goes to `shot`.
  std::string run(const std::string& seconds, const std::string& shot, std::function<void()> then) {
    gametest::endGameRun();
    platform::loop().reset();
    platform::Display::instance().reset();
    platform::dialogs::reset();
    platform::settings::reset();
    platform::http::setTransport(nullptr);
    services::resetAll();
    engine::resetModules();
    std::string path = (artefacts() / shot).string();
    int rc = platform::runProgram(
        {"--run-for", seconds, "--settings", folder / "settings.json", "--documents", folder / "documents",
         "--screenshot", path},
        [then](const platform::ProgramOptions&) {
          tinselpark::loadEntryModule();
          tinselpark::entryMain();
          platform::loop().addTimer(3, [] { engine::sceneManager->show("game-engine/settings-scene"); });
          platform::loop().addTimer(4.5, then);
        });
    EXPECT_EQ(rc, 0);
    return path;
  }

  TempFolder folder{"settings-scene"};
  std::unique_ptr<devserver::DevServer> server;
};

}  // namespace

TEST_F(SettingsScene, TheSceneAndTheAccountChooserAreDrawn) {
  auto scene = run("6", "settings-scene.png", [] {});
  EXPECT_EQ(engine::sceneManager->currentPath(), "game-engine/settings-scene");
  auto sceneShot = platform::loadImageFile(scene);
  ASSERT_TRUE(sceneShot);

  auto chooser = run("7", "settings-account-chooser.png", [] { engine::FacebookManager::bridgeLogin(); });
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->buttons.size(), 3u);
  auto chooserShot = platform::loadImageFile(chooser);
  ASSERT_TRUE(chooserShot);
  EXPECT_EQ(chooserShot->width, sceneShot->width);
  EXPECT_NE(chooserShot->pixels, sceneShot->pixels);
}
