/*
 * Checks the device helpers for time zone, request parameters, links, versions, screen size and
 * the device log. A test first sets up the surroundings it needs through the environment or the
 * platform settings, then calls the helper and compares. The environment belongs to the whole
 * process, so the time zone is put back by hand.
 */
#include "game-engine/device-helpers.h"

#include <cstdlib>
#include <ctime>

#include "fresh-start.h"

using platform::Value;

class DeviceHelpers : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(engine::kDeviceHelpersModule);
  }
  // reload() comes last so that the device takes up the values set before it.
  void useSystem(const char* system, int w = 960, int h = 640) {
    platform::settings::set("system", system);
    platform::settings::set("screen_width", w);
    platform::settings::set("screen_height", h);
    platform::device::reload();
  }
};

TEST_F(DeviceHelpers, TimezoneIsTheStandardOffsetAllYear) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may overwrite the text that old points to; afterwards old only tells
  // whether TZ was set at all.
  std::string saved = old ? old : "";
  for (auto [zone, want] : {std::pair{"Europe/Berlin", 3600L}, {"America/New_York", -5 * 3600L}, {"UTC", 0L}}) {
    setenv("TZ", zone, 1);
    tzset();
    EXPECT_EQ(engine::get_timezone(), want) << zone;
  }
  old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
  tzset();
}

TEST_F(DeviceHelpers, DefaultParamsAddTheTwelveFields) {
  Value t = engine::getDefaultParams(Value{{"q", 1}, {"language", "xx"}});
  EXPECT_EQ(t["q"], 1);
  EXPECT_NE(t["language"], "xx");
  for (const char* key : {"device_model", "device_address", "device_id", "device_open_udid", "os_brand",
                          "os_version", "language", "country", "timezone"})
    EXPECT_TRUE(t.contains(key)) << key;
  EXPECT_FALSE(t.contains("advertising_identifier"));
  EXPECT_EQ(t["os_brand"], "Android");
}

TEST_F(DeviceHelpers, LinksOpenOnlyWebAndStoreSchemes) {
  engine::openUrl("https://example.com/game");
  engine::openUrl("market://details?id=x");
  engine::openUrl("javascript:alert(1)");
  engine::openUrl("file:///etc/passwd");
  EXPECT_EQ(platform::links::opened(),
            (std::vector<std::string>{"https://example.com/game", "market://details?id=x"}));
  EXPECT_FALSE(engine::openApp(Value()));
  Value app{{"iosUrl", "https://apps.example/i"}, {"googleUrl", "https://play.example/g"},
            {"amazonUrl", "amzn://apps/a"}, {"urlScheme", "game://"}};
  engine::installApp(app);
  // The device is an Android one here, so the Google link is picked from the three store links.
  EXPECT_EQ(platform::links::opened().back(), "https://play.example/g");
  EXPECT_FALSE(engine::canOpenUrl("https://example.com"));
}

TEST_F(DeviceHelpers, VersionsCompareNumericallyPartByPart) {
  // Parts are compared as numbers: 7.10 passes because 10 > 9, though as text it would sort before
  // 7.9. 7.8.9 fails at 8 < 9, whatever follows.
  for (const char* v : {"10.0", "8.0", "7.10", "7.9"}) EXPECT_TRUE(engine::versionAtLeast(v, "7.9")) << v;
  for (const char* v : {"7.1", "6", "7.8.9"}) EXPECT_FALSE(engine::versionAtLeast(v, "7.9")) << v;
}

TEST_F(DeviceHelpers, ScreenUnitsFromTheDesignSize) {
  engine::SCREEN_DESIGN_WIDTH = 320;
  engine::SCREEN_DESIGN_HEIGHT = 480;
  struct Case { int w, h; double vw, vh; };
  // The smaller ratio of screen to design size is the scale. For 600x800 that is 800/480 = 1.67
  // against 1.875, giving 360 by 480; for 360x740 it is 1.125, and 740/1.125 = 657.8 is cut to
  // 657.
  for (auto c : {Case{600, 800, 360, 480}, Case{300, 600, 320, 640}, Case{360, 740, 320, 657}, Case{640, 960, 320, 480}}) {
    useSystem("Android", c.w, c.h);
    engine::setupScreen();
    EXPECT_DOUBLE_EQ(engine::viewWidth, c.vw) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(engine::viewHeight, c.vh) << c.w << "x" << c.h;
  }
  useSystem("iOS", 1136, 640);
  platform::settings::set("retina", false);
  engine::setupScreen();
  EXPECT_DOUBLE_EQ(engine::viewWidth, 2272);
}

TEST_F(DeviceHelpers, DesignSizeIsTheProgramsViewSize) {
  useSystem("Android", 1920, 1280);
  engine::setupScreen();
  // 1920x1280 at scale 2 gives 960 by 640. A design size of 320 by 480 left over from the test
  // above would give 720 by 480.
  EXPECT_DOUBLE_EQ(engine::viewWidth, 960);
  EXPECT_DOUBLE_EQ(engine::viewHeight, 640);
}

TEST_F(DeviceHelpers, DeviceLogMasksIdentifiers) {
  engine::printDeviceParameters();
  std::string id = platform::device::installId();
  EXPECT_EQ(log.text().find(id), std::string::npos);
  EXPECT_EQ(log.text().find(platform::device::networkAddress()), std::string::npos);
  EXPECT_TRUE(log.contains(std::string(50, '#')));
}
