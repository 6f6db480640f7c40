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
    return run("documents", seconds, shot, {}, [this] {
      buttons = platform::dialogs::top() ? platform::dialogs::top()->buttons.size() : 0;
    }, [then] {
      platform::loop().addTimer(3, [] { engine::sceneManager->show("game-engine/settings-scene"); });
      platform::loop().addTimer(4.5, then);
    });
  }
  std::size_t buttons = 0;
};

}  // namespace

TEST_F(SettingsScene, TheSceneAndTheAccountChooserAreDrawn) {
  auto scene = runSettings("6", "settings-scene.png", [] {});
  EXPECT_EQ(scenePath, "game-engine/settings-scene");
  auto sceneShot = platform::loadImageFile(scene);
  ASSERT_TRUE(sceneShot);

  auto chooser = runSettings("7", "settings-account-chooser.png", [] { engine::FacebookManager::bridgeLogin(); });
  EXPECT_TRUE(dialogOpen);
  EXPECT_EQ(buttons, 3u);
  auto chooserShot = platform::loadImageFile(chooser);
  ASSERT_TRUE(chooserShot);
  EXPECT_EQ(chooserShot->width, sceneShot->width);
  EXPECT_NE(chooserShot->pixels, sceneShot->pixels);
}
