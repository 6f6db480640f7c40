// The settings scene and the social SDK simulator's account chooser as the program draws
// them in a window, against the development server and its social stand-in.
#include "game-engine/application.h"
#include "game-engine/facebook-manager.h"
#include "platform/system/image-buffer.h"
#include "program-run.h"

namespace {

class SettingsScene : public visualtest::ProgramRun {
 protected:
  // The settings scene is shown once the lobby is there, and `then` runs a second later.
  std::string runSettings(const std::string& seconds, const std::string& shot, std::function<void()> then) {
    return run("documents", seconds, shot, {}, [then] {
      platform::loop().addTimer(3, [] { engine::sceneManager->show("game-engine/settings-scene"); });
      platform::loop().addTimer(4.5, then);
    });
  }
};

}  // namespace

TEST_F(SettingsScene, TheSceneAndTheAccountChooserAreDrawn) {
  auto scene = runSettings("6", "settings-scene.png", [] {});
  EXPECT_EQ(engine::sceneManager->currentPath(), "game-engine/settings-scene");
  auto sceneShot = platform::loadImageFile(scene);
  ASSERT_TRUE(sceneShot);

  auto chooser = runSettings("7", "settings-account-chooser.png", [] { engine::FacebookManager::bridgeLogin(); });
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->buttons.size(), 3u);
  auto chooserShot = platform::loadImageFile(chooser);
  ASSERT_TRUE(chooserShot);
  EXPECT_EQ(chooserShot->width, sceneShot->width);
  EXPECT_NE(chooserShot->pixels, sceneShot->pixels);
}
