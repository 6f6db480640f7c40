// The leaderboards, the tournament prizes popup and the gifts inbox as the program draws
// them in a window against the development server.
#include "game-engine/achievement-manager.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/prizes-popup.h"
#include "platform/system/image-buffer.h"
#include "program-run.h"
#include "tinselpark/gifts-scene.h"
#include "tinselpark/quintarels-application.h"

namespace {

class LobbyScenes : public visualtest::ProgramRun {
 protected:
  // `show` runs once the lobby is there; the shot is the frame at the run's end.
  std::string shoot(const std::string& shot, std::function<void()> show, const std::string& seconds = "6") {
    // The scene is opened from the run's set-up callback by a timer, 3 seconds into the loop, so
    // with the default 6 seconds about half the run is left to load and draw it. The timer keeps
    // its own copy of `show`.
    return run("documents", seconds, shot, {}, {}, [show] { platform::loop().addTimer(3, show); });
  }
};

TEST_F(LobbyScenes, LeaderboardsAndThePrizesPopupAreDrawn) {
  const char* names[] = {"Ann", "Ben", "Zoe", "Marc", "Lena", "Omar", "Ivy", "Theo", "Kim"};
  // The scores run from 200 for Ann down to 80 for Kim in steps of 15. The 112 advanced below
  // falls between Omar's 125 and Ivy's 110, away from both ends of the list.
  for (int i = 0; i < 9; ++i) server->addBoardPlayer(names[i], engine::LEADERBOARD_CARDS, 200 - 15 * i);
  auto board = shoot("leaderboards.png", [] {
    engine::AchievementManager::advanceLeaderboard(engine::LEADERBOARD_CARDS, 112);
    platform::loop().addTimer(0.5, [] { engine::sceneManager->show(tinselpark::SOCIAL_SCENE_PATH); });
  });
  EXPECT_EQ(scenePath, "tinselpark/leaderboard-scene");
  auto boardShot = platform::loadImageFile(board);
  ASSERT_TRUE(boardShot);

  auto prizes = shoot("tournament-prizes.png", [] {
    engine::sceneManager->show(tinselpark::SOCIAL_SCENE_PATH);
    // The timers nest: the board opens at 3 seconds and the popup at about 4.5, over a scene that
    // is already up.
    platform::loop().addTimer(1.5, [] {
      std::make_shared<engine::PrizesView>()->init(engine::ConfigManager::getValue(WEEKLY_TOURNAMENT_PRIZES_CONFIG));
    });
  });
  auto prizesShot = platform::loadImageFile(prizes);
  ASSERT_TRUE(prizesShot);
  // Both runs end on the leaderboard scene, so equal pixels would mean that the popup had left no
  // mark on the frame.
  EXPECT_NE(prizesShot->pixels, boardShot->pixels);
}

TEST_F(LobbyScenes, TheGiftsInboxIsDrawn) {
  auto inbox = shoot("gifts-inbox.png", [] {
    // The requests are put straight into the shared list before the scene is shown. The second one
    // carries `accepted`, so the list holds both kinds of entry.
    engine::FacebookManager::appRequests = platform::Value{
        {"data",
         {{{"id", "9001_100001"}, {"from", {{"id", "100003"}, {"name", "Zoe Fischer"}}}},
          {{"id", "9002_100001"}, {"from", {{"id", "100004"}, {"name", "Marc-André Roy"}}}, {"accepted", true}},
          {{"id", "9004_100001"}, {"from", {{"id", "100002"}, {"name", "Ben Sample"}}}}}}};
    engine::sceneManager->show(tinselpark::GIFTS_SCENE_PATH);
  });
  EXPECT_EQ(scenePath, tinselpark::GIFTS_SCENE_PATH);
  ASSERT_TRUE(platform::loadImageFile(inbox));

  auto empty = shoot("gifts-inbox-empty.png", [] {
    // The empty inbox still has its `data` key, holding an empty array.
    engine::FacebookManager::appRequests = platform::Value{{"data", platform::Value::array()}};
    engine::sceneManager->show(tinselpark::GIFTS_SCENE_PATH);
  });
  ASSERT_TRUE(platform::loadImageFile(empty));
}

}  // namespace
