#include "placeholder-art.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "build-paths.h"
#include "platform/system/files.h"

using namespace placeholder;

TEST(PlaceholderArt, ReadsTheAssetListAndReportsBadLines) {
  std::vector<std::string> errors;
  auto assets = parseAssetList(
      "# heading\n"
      "assets/coin.png   96 96 coin   # the eraser\n"
      "\n"
      "effects/shine     32 32 effect\n"
      "broken.png 10\n"
      "../outside.png 10 10 picture\n"
      "huge.png 99999 10 picture\n"
      "odd.png 10 10 sprocket\n",
      errors);
  EXPECT_EQ(assets, (std::vector<Asset>{{"assets/coin.png", 96, 96, "coin"}, {"effects/shine", 32, 32, "effect"}}));
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_NE(errors[0].find("line 5"), std::string::npos);
}

TEST(PlaceholderArt, FindsPicturesAndEffectsAnywhereInTheConfiguration) {
  platform::Value config = platform::parseJson(R"({
    "cards": [{"cardImageName": "cards/gold/f.png", "cardUnscratchedImageName": "cards/gold/u.png",
               "symbols": {"1": {"texture": "cards/gold/symbols/bell.png"}}, "price": 100}],
    "EMBEDDED": "{\"items\": [{\"texture\": \"gifts/rose.png\"}]}",
    "effect": "effects/sparkle-burst/effect.pex",
    "remote": "http://example.com/a.png",
    "absolute": "/etc/passwd.png",
    "sneaky": "../../x.png",
    "name": "not a path"
  })");
  auto assets = assetsInConfig(config);
  std::vector<std::string> paths;
  for (const auto& a : assets) paths.push_back(a.path + " " + a.kind);
  EXPECT_EQ(paths, (std::vector<std::string>{"cards/gold/f.png card", "cards/gold/symbols/bell.png symbol",
                                             "cards/gold/u.png cover", "effects/sparkle-burst effect",
                                             "gifts/rose.png symbol"}));
  EXPECT_EQ(assets[2].width, 561);  // the coating's size in the card scene
  EXPECT_TRUE(assetsInConfig(platform::parseJson("not json")).empty());
}

TEST(PlaceholderArt, TheCoinIsASoftAlphaDisc) {
  platform::ImageBuffer coin = draw({"assets/coin.png", 96, 96, "coin"});
  ASSERT_EQ(coin.width, 96);
  EXPECT_EQ(coin.at(48, 48)[3], 255);
  EXPECT_EQ(coin.at(0, 0)[3], 0);
  int rim = coin.at(48, 2)[3];  // near the edge, on the way down
  EXPECT_GT(rim, 0);
  EXPECT_LT(rim, 255);
  platform::ImageBuffer card = draw({"cards/a/face.png", 40, 30, "card"});
  EXPECT_EQ(card.at(20, 15)[3], 255);
}

TEST(PlaceholderArt, AFrameIsOnlyItsBorderAndAPlainSurfaceIsUnlabelled) {
  platform::ImageBuffer frame = draw({"photo-frame.png", 100, 100, "frame"});
  EXPECT_EQ(frame.at(1, 50)[3], 255);
  EXPECT_EQ(frame.at(50, 50)[3], 0);  // the picture beneath shows through
  platform::ImageBuffer plain = draw({"cell-space.png", 300, 60, "plain"});
  for (int x = 0; x < plain.width; x += 7)
    for (int y = 0; y < plain.height; y += 5)
      ASSERT_EQ(std::vector<std::uint8_t>(plain.at(x, y), plain.at(x, y) + 4),
                std::vector<std::uint8_t>(plain.at(0, 0), plain.at(0, 0) + 4))
          << x << "," << y;
  std::vector<std::string> errors;
  EXPECT_EQ(parseAssetList("a.png 10 10 frame\nb.png 10 10 plain\n", errors).size(), 2u);
  EXPECT_TRUE(errors.empty());
}

// A picture the code names but nobody draws shows up as a labelled placeholder with its
// file name, where a player sees it.
TEST(PlaceholderArt, EveryPictureTheCodeNamesIsDrawn) {
  namespace fs = std::filesystem;
  const fs::path root = TP_SOURCE_DIR;
  std::set<std::string> drawn;
  std::vector<std::string> errors;
  auto list = platform::files::readPath((root / "data/asset-list.txt").string());
  ASSERT_TRUE(list);
  for (const auto& a : parseAssetList(*list, errors)) drawn.insert(a.path);
  auto config = platform::files::readPath((root / "data/config.json").string());
  ASSERT_TRUE(config);
  for (const auto& a : assetsInConfig(platform::parseJson(*config))) drawn.insert(a.path);

  const std::regex named(R"re("((?:assets|engine-images)/[^"%]+\.(?:png|jpg))")re");
  std::vector<std::string> missing;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    auto text = platform::files::readPath(entry.path().string());
    if (!entry.is_regular_file() || !text) continue;
    for (std::sregex_iterator m(text->begin(), text->end(), named), end; m != end; ++m)
      if (!drawn.count((*m)[1])) missing.push_back((*m)[1].str() + " (" + entry.path().filename().string() + ")");
  }
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

TEST(PlaceholderArt, TheLobbysHeaderLightsLetTheBarShowAndTheSparkleIsAStar) {
  // The lights are laid over the header bar: clear but for their bulbs.
  platform::ImageBuffer lights = draw({"lobby/header/bar_header_lights.png", 960, 90, "background"});
  EXPECT_EQ(lights.at(40, 30)[3], 0);
  EXPECT_EQ(lights.at(20, 74)[3], 255);  // a bulb
  platform::ImageBuffer bar = draw({"lobby/header/bar_header.png", 960, 90, "background"});
  EXPECT_EQ(bar.at(40, 30)[3], 255);
  // A sparkle is a four-pointed star, clear between its points.
  platform::ImageBuffer sparkle = draw({"lobby/header/sparkle.png", 40, 40, "coin"});
  EXPECT_GT(sparkle.at(20, 2)[3], 0);
  EXPECT_EQ(sparkle.at(3, 3)[3], 0);
}

namespace {
// Pixels of the picture's middle (its central half) close to the words' light fill.
int lettering(const platform::ImageBuffer& img) {
  int n = 0;
  for (int y = img.height / 4; y < img.height * 3 / 4; ++y)
    for (int x = img.width / 4; x < img.width * 3 / 4; ++x) {
      const std::uint8_t* p = img.at(x, y);
      if (p[3] == 255 && p[0] > 240 && p[1] > 235 && p[2] > 205 && p[2] < 240) ++n;
    }
  return n;
}
}  // namespace

// A picture that no code label covers carries its word or sign; one the code labels
// carries none, so that the two never write over each other.
TEST(PlaceholderArt, PicturesWithoutALabelCarryTheirWordOrSign) {
  struct Case {
    Asset asset;
    bool words;
  } cases[] = {
      {{"assets/quintarels/game_screen/win.png", 360, 140, "button"}, true},
      {{"assets/quintarels/game_screen/big-win.png", 420, 160, "button"}, true},
      {{"assets/quintarels/game_screen/super.png", 360, 140, "button"}, true},
      {{"assets/quintarels/lobby/header/logo.png", 360, 100, "button"}, true},
      {{"assets/quintarels/buttons/btn_green_medium.png", 220, 70, "button"}, false},
      {{"assets/quintarels/store/buy.png", 200, 60, "button"}, false},
  };
  for (const auto& c : cases) {
    if (c.words)
      EXPECT_GT(lettering(draw(c.asset)), 100) << c.asset.path;
    else
      EXPECT_EQ(lettering(draw(c.asset)), 0) << c.asset.path;
  }
  // The settings scene's back button points back: white in its middle.
  platform::ImageBuffer back = draw({"engine-images/engine/settings/header_leader_back.png", 90, 50, "button"});
  const std::uint8_t* mid = back.at(45, 25);
  EXPECT_EQ(std::vector<int>(mid, mid + 3), (std::vector<int>{255, 255, 255}));
  // The sound switch: a box whose inside shows what lies beneath, and a mark clear round it.
  platform::ImageBuffer box = draw({"engine-images/engine/settings/box-empty.png", 44, 44, "icon"});
  EXPECT_EQ(box.at(22, 5)[3], 255);
  EXPECT_LT(box.at(22, 22)[3], 200);
  platform::ImageBuffer mark = draw({"engine-images/engine/settings/check-for-box.png", 44, 44, "symbol"});
  EXPECT_EQ(mark.at(2, 2)[3], 0);
  EXPECT_EQ(mark.at(42, 42)[3], 0);
  EXPECT_GT(mark.at(19, 31)[3], 200);  // the foot of the tick
}

// The lobby's cards are as wide as the lock band and stand within the stagger's height.
TEST(PlaceholderArt, TheLobbysCardPicturesFitItsLayout) {
  auto assets = assetsInConfig(platform::parseJson(R"({"cards": [{"lobbyImageName": "cards/gold/lobby.png"}]})"));
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_GE(assets[0].width, 250);
  EXPECT_LE(assets[0].height, 186);
  platform::ImageBuffer card = draw(assets[0]);
  EXPECT_EQ(card.at(assets[0].width / 2, 3)[3], 255);
  // A landscape lobby picture is a lobby card (its silver panel), not a card face.
  const std::uint8_t* panel = card.at(assets[0].width * 3 / 4, assets[0].height / 2);
  EXPECT_NEAR(panel[0], panel[2], 12);
  EXPECT_GT(panel[0], 160);
}
