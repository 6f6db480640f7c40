// The daily-bonus popup drawn in a real window: its panel, the three closed boxes and the
// strip of days, then the opened box and the marked day after a pick.
#include "game-engine/ui/daily-bonus.h"

#include "drawn-popup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/modules.h"
#include "game-engine/player-saves.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user.h"
#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/image-decoder.h"

namespace fs = std::filesystem;
using platform::ImageBuffer;

namespace {

using A = std::array<int, 3>;
constexpr A kPanel{20, 40, 120}, kClosed{200, 30, 30}, kOpened{30, 200, 30}, kQuestion{120, 120, 120},
    kChip{230, 200, 20};

class DailyBonusDrawn : public visualtest::DrawnPopup {
 protected:
  DailyBonusDrawn() : DrawnPopup("daily-bonus") {}
  void SetUp() override {
    DrawnPopup::SetUp();
    std::map<std::string, std::tuple<int, int, A>> art = {
        {engine::KORVANEL_PROFILE_BACKGROUND_FILE, {800, 500, kPanel}},
        {engine::KORVANEL_DAILY_BONUS_UNOPENED, {120, 120, kClosed}},
        {engine::KORVANEL_DAILY_BONUS_OPENED, {120, 120, kOpened}},
        {engine::KORVANEL_DAILY_BONUS_QUESTION, {80, 80, kQuestion}},
        {engine::KORVANEL_DAILY_BONUS_LINE_BIG, {600, 4, A{255, 255, 255}}},
        {engine::KORVANEL_DAILY_BONUS_LINE_SMALL, {80, 4, A{255, 255, 255}}},
    };
    for (const auto& day : engine::KORVANEL_DAILY_BONUS_DAY) art[day] = {80, 80, kChip};
    for (const auto& [path, size] : art) {
      auto [w, h, c] = size;
      ImageBuffer img(w, h);
      img.fill(static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2]), 255);
      fs::create_directories((root / "assets" / path).parent_path());
      ASSERT_TRUE(platform::files::writeAtomic((root / "assets" / path).string(), *platform::encodePng(img)));
    }
    engine::globalAppUser->server_time = 10'060;
    engine::globalAppUser->daily_bonus = platform::Value{{"streak", 2}, {"amount", 100}, {"next_award_time", 10'000}};
  }
  static A rgb(const ImageBuffer& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
  }
  static void tap(double x, double y) {
    platform::Display::instance().touch(platform::TouchPhase::Began, x, y);
    platform::Display::instance().touch(platform::TouchPhase::Ended, x, y);
  }

  platform::LogCapture log;
};

}  // namespace

TEST_F(DailyBonusDrawn, BoxesStripAndThePick) {
  auto popup = std::make_shared<engine::DailyBonus>();
  popup->init(platform::display::stage(), {});
  ImageBuffer opening = frame();
  EXPECT_EQ(rgb(opening, 512, 384), (A{0, 0, 0}));  // grown from nothing
  platform::loop().advance(500);

  ImageBuffer img = frame();
  EXPECT_EQ(rgb(img, 150, 200), kPanel);
  EXPECT_EQ(rgb(img, 50, 384), (A{0, 0, 0}));  // outside the panel: nothing dims the lobby
  for (int x : {262, 512, 762}) EXPECT_EQ(rgb(img, x, 384), kClosed) << x;
  // Day slots at 0.7 of 80 units, from x 212 every 100 units, at y 554: day 1 is behind.
  EXPECT_EQ(rgb(img, 212, 554), kChip);
  EXPECT_EQ(rgb(img, 212 + 30, 554), kPanel);  // 0.7 x 80 = 56 wide: 28 each side
  for (int day = 2; day <= 7; ++day) EXPECT_EQ(rgb(img, 112 + 100 * day, 554), kQuestion) << day;

  tap(512, 384);
  img = frame();
  EXPECT_EQ(rgb(img, 512, 424), kPanel);    // the picked box went
  EXPECT_EQ(rgb(img, 482, 234), kOpened);   // the opened box, 20 right of it and 100 up
  EXPECT_EQ(rgb(img, 262, 384), kClosed);   // the other two stay
  EXPECT_EQ(rgb(img, 312, 554), kChip);     // today is marked
  EXPECT_EQ(rgb(img, 412, 554), kQuestion);

  platform::loop().advance(3100);
  img = frame();
  EXPECT_EQ(rgb(img, 150, 200), (A{0, 0, 0}));  // closed
}
