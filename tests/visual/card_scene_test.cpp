// The card scene as a player sees it in the window, reached from the lobby's card button:
// a fresh card, a half-scratched card and a revealed win. The frames are kept under
// <build>/test-artifacts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dev-server.h"
#include "entry.h"
#include "game-run.h"
#include "game-engine/application.h"
#include "game-engine/modules.h"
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
#include "tinselpark/card-scene.h"
#include "tinselpark/lobby-scene.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

fs::path artefacts() {
  fs::path dir = fs::canonical("/proc/self/exe").parent_path().parent_path() / "test-artifacts";
  fs::create_directories(dir);
  return dir;
}

class CardSceneScreens : public ::testing::Test {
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
    gametest::endGameRun();
    server.reset();
  }

  // A new player's run: the lobby's first card (Lucky Fruit, on the first page; two cards are open at
  // level 1) at 4.5 s, then the script's touches.
  platform::ImageBuffer run(const std::string& name, const std::vector<Value>& touches, double seconds) {
    gametest::endGameRun();
    platform::loop().reset();
    platform::Display::instance().reset();
    platform::dialogs::reset();
    platform::settings::reset();
    platform::http::setTransport(nullptr);
    services::resetAll();
    engine::resetModules();
    fs::path script = folder / (name + ".touches");
    {
      std::ofstream out(script);
      for (const char* phase : {"began", "ended"})
        out << Value{{"t", 4.5}, {"phase", phase}, {"x", 530}, {"y", 248}}.dump() << "\n";
      for (const auto& t : touches) out << t.dump() << "\n";
    }
    std::string shot = (artefacts() / (name + ".png")).string();
    int rc = platform::runProgram({"--run-for", std::to_string(seconds), "--settings", folder / "settings.json",
                                   "--documents", folder / name, "--screenshot", shot, "--touch-script", script},
                                  [](const platform::ProgramOptions&) {
                                    tinselpark::loadEntryModule();
                                    tinselpark::entryMain();
                                  });
    EXPECT_EQ(rc, 0);
    auto image = platform::loadImageFile(shot);
    EXPECT_TRUE(image) << shot;
    return image.value_or(platform::ImageBuffer());
  }
  static std::vector<Value> stroke(double t, double x0, double y0, double x1, double y1, int steps) {
    std::vector<Value> out{{{"t", t}, {"phase", "began"}, {"x", x0}, {"y", y0}}};
    for (int i = 1; i <= steps; ++i)
      out.push_back({{"t", t + 0.02 * i}, {"phase", "moved"}, {"x", x0 + (x1 - x0) * i / steps},
                     {"y", y0 + (y1 - y0) * i / steps}});
    out.push_back({{"t", t + 0.02 * steps + 0.02}, {"phase", "ended"}, {"x", x1}, {"y", y1}});
    return out;
  }
  // The colour at a view point of a 960 x 640 frame.
  static std::array<int, 3> at(const platform::ImageBuffer& img, double x, double y) {
    const std::uint8_t* p = img.at(static_cast<int>(x * img.width / 960), static_cast<int>(y * img.height / 640));
    return {p[0], p[1], p[2]};
  }

  TempFolder folder{"card-scene-screens"};
  std::unique_ptr<devserver::DevServer> server;
};

}  // namespace

TEST_F(CardSceneScreens, FreshHalfScratchedAndRevealedCards) {
  auto fresh = run("card-scene-fresh", {}, 6.5);
  EXPECT_EQ(engine::sceneManager->currentPath(), "tinselpark/card-scene");
  ASSERT_GT(fresh.width, 0);

  // The first row scratched by hand: its symbols show, the second row is still covered.
  std::vector<Value> half = stroke(6.5, 360, 150, 880, 150, 30);
  auto more = stroke(7.3, 360, 240, 880, 240, 30);
  half.insert(half.end(), more.begin(), more.end());
  auto scratched = run("card-scene-half-scratched", half, 8.5);
  ASSERT_GT(scratched.width, 0);
  EXPECT_NE(at(scratched, 380, 160), at(fresh, 380, 160)) << "scratched where the finger went";
  EXPECT_EQ(at(scratched, 380, 420), at(fresh, 380, 420)) << "whole where it did not";

  // Instascratch: the first card of a new player wins.
  auto revealed = run("card-scene-revealed-win",
                      {{{"t", 6.0}, {"phase", "began"}, {"x", 875}, {"y", 609}},
                       {{"t", 6.05}, {"phase", "ended"}, {"x", 875}, {"y", 609}}},
                      9.5);
  ASSERT_GT(revealed.width, 0);
  auto* scene = tinselpark::currentCardScene();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->scratchLabelText, "Next");
  EXPECT_TRUE(scene->cardSettled);
  EXPECT_EQ(engine::globalAppUser->getCardsScratched(), 1);
}

// The whole road: a card opened from the lobby, bought and scratched with Instascratch,
// and the lobby button back home.
TEST_F(CardSceneScreens, ACardFromTheLobbyIsBoughtScratchedAndLeftForTheLobby) {
  auto back = run("card-scene-back-to-lobby",
                  {{{"t", 6.0}, {"phase", "began"}, {"x", 875}, {"y", 609}},
                   {{"t", 6.05}, {"phase", "ended"}, {"x", 875}, {"y", 609}},
                   {{"t", 10.0}, {"phase", "began"}, {"x", 105}, {"y", 609}},
                   {{"t", 10.05}, {"phase", "ended"}, {"x", 105}, {"y", 609}}},
                  12);
  ASSERT_GT(back.width, 0);
  EXPECT_EQ(engine::sceneManager->currentPath(), "tinselpark/lobby-scene");
  EXPECT_EQ(engine::globalAppUser->getCardsScratched(), 1);
  EXPECT_EQ(tinselpark::lobbyView().coinText.lock()->text(),
            platform::integerText(engine::globalAppUser->getPremiumCurrency()));
}
