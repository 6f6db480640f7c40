// The card scene as a player sees it in the window, reached from the lobby's card button:
// a fresh card, a half-scratched card and a revealed win. The frames are kept under
// <build>/test-artifacts.
#include <filesystem>
#include <fstream>

#include "game-engine/application-globals.h"
#include "game-engine/user.h"
#include "platform/system/image-buffer.h"
#include "program-run.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/lobby-scene.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

class CardSceneScreens : public visualtest::ProgramRun {
 protected:
  // A new player's run: the lobby's first card (Lucky Fruit, on the first page; two cards are open at
  // level 1) at 4.5 s, then the script's touches. `atEnd` sees the program as the run ended.
  platform::ImageBuffer play(const std::string& name, const std::vector<Value>& touches, double seconds,
                             const std::function<void()>& atEnd = {}) {
    fs::path script = folder / (name + ".touches");
    {
      std::ofstream out(script);
      for (const char* phase : {"began", "ended"})
        out << Value{{"t", 4.5}, {"phase", phase}, {"x", 530}, {"y", 248}}.dump() << "\n";
      for (const auto& t : touches) out << t.dump() << "\n";
    }
    std::string shot = run(name, std::to_string(seconds), name + ".png", {"--touch-script", script}, atEnd);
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
};

}  // namespace

TEST_F(CardSceneScreens, FreshHalfScratchedAndRevealedCards) {
  auto fresh = play("card-scene-fresh", {}, 6.5);
  EXPECT_EQ(scenePath, "tinselpark/card-scene");
  ASSERT_GT(fresh.width, 0);

  // The first row scratched by hand: its symbols show, the second row is still covered.
  std::vector<Value> half = stroke(6.5, 360, 150, 880, 150, 30);
  auto more = stroke(7.3, 360, 240, 880, 240, 30);
  half.insert(half.end(), more.begin(), more.end());
  auto scratched = play("card-scene-half-scratched", half, 8.5);
  ASSERT_GT(scratched.width, 0);
  EXPECT_NE(at(scratched, 380, 160), at(fresh, 380, 160)) << "scratched where the finger went";
  EXPECT_EQ(at(scratched, 380, 420), at(fresh, 380, 420)) << "whole where it did not";

  // Instascratch: the first card of a new player wins.
  bool ended = false;
  auto revealed = play("card-scene-revealed-win",
                       {{{"t", 6.0}, {"phase", "began"}, {"x", 875}, {"y", 609}},
                        {{"t", 6.05}, {"phase", "ended"}, {"x", 875}, {"y", 609}}},
                       9.5, [&] {
                         auto* scene = tinselpark::currentCardScene();
                         ASSERT_TRUE(scene);
                         ended = true;
                         EXPECT_EQ(scene->play.scratchLabelText, "Next");
                         EXPECT_TRUE(scene->play.cardSettled);
                         EXPECT_EQ(engine::globalAppUser->getCardsScratched(), 1);
                       });
  ASSERT_GT(revealed.width, 0);
  EXPECT_TRUE(ended);
}

// The whole road: a card opened from the lobby, bought and scratched with Instascratch,
// and the lobby button back home.
TEST_F(CardSceneScreens, ACardFromTheLobbyIsBoughtScratchedAndLeftForTheLobby) {
  bool ended = false;
  auto back = play("card-scene-back-to-lobby",
                   {{{"t", 6.0}, {"phase", "began"}, {"x", 875}, {"y", 609}},
                    {{"t", 6.05}, {"phase", "ended"}, {"x", 875}, {"y", 609}},
                    {{"t", 10.0}, {"phase", "began"}, {"x", 105}, {"y", 609}},
                    {{"t", 10.05}, {"phase", "ended"}, {"x", 105}, {"y", 609}}},
                   12, [&] {
                     EXPECT_EQ(engine::globalAppUser->getCardsScratched(), 1);
                     auto coins = tinselpark::lobbyView().coinText.lock();
                     ASSERT_TRUE(coins);
                     ended = true;
                     EXPECT_EQ(coins->text(), platform::integerText(engine::globalAppUser->getPremiumCurrency()));
                   });
  ASSERT_GT(back.width, 0);
  EXPECT_TRUE(ended);
  EXPECT_EQ(scenePath, "tinselpark/lobby-scene");
}
