// The lobby as the program draws it in a window against the development server: a new
// player's lobby with the bonus chest open, the chest just collected, the second card
// page and the free pick. The frames are kept under <build>/test-artifacts.
#include <fstream>

#include "game-engine/application-globals.h"
#include "game-engine/user.h"
#include "platform/system/image-buffer.h"
#include "program-run.h"
#include "tinselpark/lobby-scene.h"

namespace {

using A = std::array<int, 3>;

// The open chest's centre on the first page of a 960 x 640 view.
constexpr double kChest[] = {280, 280};

class LobbySceneDrawn : public visualtest::ProgramRun {
 protected:
  // A stroke from one point to another in small steps, starting at t seconds.
  std::string script(const std::string& name, double t, const double* from, const double* to) {
    std::string path = folder / (name + ".touches");
    std::ofstream out(path);
    const int steps = 12;
    out << R"({"t": )" << t << R"(, "phase": "began", "x": )" << from[0] << R"(, "y": )" << from[1] << "}\n";
    for (int i = 1; i <= steps; ++i)
      out << R"({"t": )" << t + 0.02 * i << R"(, "phase": "moved", "x": )" << from[0] + (to[0] - from[0]) * i / steps
          << R"(, "y": )" << from[1] + (to[1] - from[1]) * i / steps << "}\n";
    out << R"({"t": )" << t + 0.02 * steps + 0.05 << R"(, "phase": "ended", "x": )" << to[0] << R"(, "y": )" << to[1]
        << "}\n";
    return path;
  }
  static A rgb(const platform::ImageBuffer& img, double x, double y) {
    const std::uint8_t* p = img.at(static_cast<int>(x * img.width / 960), static_cast<int>(y * img.height / 640));
    return {p[0], p[1], p[2]};
  }
  static platform::ImageBuffer load(const std::string& path) {
    auto img = platform::loadImageFile(path);
    EXPECT_TRUE(img) << path;
    return img.value_or(platform::ImageBuffer());
  }
};

}  // namespace

TEST_F(LobbySceneDrawn, TheChestOpenThenCollected) {
  bool seen = false;
  double start = 0, after = 0;
  auto open = load(run("fresh", "5", "lobby-chest-open.png", {}, [&] {
    const auto& v = tinselpark::lobbyView();
    ASSERT_TRUE(v.bonusButton);
    seen = true;
    EXPECT_TRUE(v.chestOpen) << "a new player's chest is open";
    EXPECT_EQ(v.pages->currentPage(), 0);
    EXPECT_EQ(v.playerName.lock()->text(), "Player");
    start = engine::globalAppUser->getPremiumCurrency();
  }));
  EXPECT_TRUE(seen);
  EXPECT_EQ(scenePath, "tinselpark/lobby-scene");

  // The chest touched at 4.5 s: closed with its countdown, the coins on their way.
  auto collected = load(run("collecting", "6", "lobby-chest-collected.png",
                            {"--touch-script", script("collect", 4.5, kChest, kChest)}, [&] {
                              const auto& v = tinselpark::lobbyView();
                              ASSERT_TRUE(v.bonusDisplay);
                              EXPECT_FALSE(v.chestOpen);
                              EXPECT_EQ(v.bonusDisplay->timerText.lock()->text(), "00:59:59");
                              after = engine::globalAppUser->getPremiumCurrency();
                            }));
  EXPECT_EQ(after, start + 250) << "the configuration's bonus_amount";
  ASSERT_EQ(collected.width, open.width);
  EXPECT_NE(rgb(collected, kChest[0], kChest[1]), rgb(open, kChest[0], kChest[1]));
}

TEST_F(LobbySceneDrawn, TheSecondPageAndTheFreePick) {
  const double from[] = {700, 300}, to[] = {300, 300};
  int page = -1;
  auto second = load(run("swiping", "5.5", "lobby-second-page.png", {"--touch-script", script("swipe", 4.2, from, to)},
                         [&] { page = tinselpark::lobbyView().pages->currentPage(); }));
  EXPECT_EQ(page, 1);
  ASSERT_GT(second.width, 0);

  bool overlay = false;
  auto pick = load(run("picking", "5", "lobby-free-pick.png", {}, [&] {
    overlay = tinselpark::lobbyView().freePickOverlay.alive();
  }, [] { engine::freeScratchMode = true; }));
  EXPECT_TRUE(overlay);
  ASSERT_EQ(pick.width, second.width);
}

TEST_F(LobbySceneDrawn, LeadersOpensTheLeaderboards) {
  const double leaders[] = {480, 585};
  run("leading", "6", "lobby-leaders-touched.png", {"--touch-script", script("leaders", 4.5, leaders, leaders)});
  EXPECT_EQ(scenePath, "tinselpark/leaderboard-scene");
}
