// The loading scene and the lobby as the program draws them in a window, against the
// development server; the frames are kept under <build>/test-artifacts.
#include "game-engine/application.h"
#include "platform/system/image-buffer.h"
#include "program-run.h"

namespace {

class StartUpScreens : public visualtest::ProgramRun {};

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
