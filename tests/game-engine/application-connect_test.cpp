// The connect sequence's version check: decimals compared on the whole text, the dialog
// and the store page of the running system.
#include <gtest/gtest.h>

#include "app-config.h"
#include "fresh-start.h"
#include "game-engine/application.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/string-manager.h"
#include "platform/system/dialogs.h"

using platform::Value;

namespace {

// Gives each test an application with its configuration, strings and three distinct store links
// loaded, so an opened link shows which system was chosen.
class Application : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kConfigManagerModule);
    engine::requireModule(engine::kStringManagerModule);
    engine::ConfigManager::setValue(IOS_UPDATE_URL_CONFIG, "https://apps.example/ios");
    engine::ConfigManager::setValue(GOOGLE_UPDATE_URL_CONFIG, "https://apps.example/google");
    engine::ConfigManager::setValue(AMAZON_UPDATE_URL_CONFIG, "https://apps.example/amazon");
  }
  void TearDown() override {
    FreshStart::TearDown();
    // The build flags follow the system this test chose; the next test starts on the default
    // one (a reset runs the module's load before the settings go back).
    engine::requireModule(kAppConfigModule);
    engine::resetModules();
  }
  // Runs one version check and returns whether the player may go on. The app version passes
  // through the settings and a device reload, so both come before checkVersion; the minimum is set
  // on the config manager directly.
  bool check(const Value& minimum, const std::string& appVersion) {
    platform::settings::set("app_version", appVersion);
    platform::device::reload();
    engine::ConfigManager::setValue(MIN_VERSION_CONFIG, minimum);
    return app.checkVersion();
  }
  engine::Application app;
};

TEST_F(Application, CheckVersionComparesDecimalsOnTheWholeText) {
  struct Case {
    Value minimum;
    std::string app;
    bool plays;
  };
  // The values compare as decimals, not part by part: "1.10" is 1.1 and so below 1.9, and "2.0"
  // equals "2". An equal version plays. The minimum may be a number instead of text, and false
  // means there is none.
  const Case cases[] = {
      {"1.2", "1.1", false}, {"1.10", "1.9", true}, {"2.0", "2", true},  {"1.1", "1.1", true},
      {1.2, "1.1", false},   {false, "0.1", true},  {"1.2", "1.0.0", true},  // two points: no check
      {"nan", "1.1", true},  {"inf", "1.1", true},   {"1.2", "nan", true},  // not decimals: no check
  };
  for (const auto& c : cases) {
    // Clears the dialog of the previous case, since the check below expects one exactly when play
    // is refused.
    platform::dialogs::reset();
    EXPECT_EQ(check(c.minimum, c.app), c.plays) << c.minimum.dump() << " against " << c.app;
    EXPECT_EQ(platform::dialogs::top() != nullptr, !c.plays) << c.minimum.dump() << " against " << c.app;
  }
}

TEST_F(Application, TheVersionDialogOpensTheStorePageOfTheRunningSystem) {
  struct Case {
    const char* system;
    bool kindle;
    const char* link;
  };
  // The two Android rows differ only in the kindle setting, which decides between the google and
  // amazon links.
  for (const auto& c : {Case{"iOS", false, "https://apps.example/ios"}, Case{"Android", false, "https://apps.example/google"},
                        Case{"Android", true, "https://apps.example/amazon"}}) {
    platform::links::reset();
    // Recorded links can be read back through opened(); the reset before it drops those of the
    // previous system.
    platform::links::setRecording(true);
    platform::dialogs::reset();
    platform::settings::set("system", c.system);
    platform::settings::set("kindle", c.kindle);
    platform::device::reload();
    // The build flags are set when the config module loads, so it is loaded again after the system
    // and kindle settings have changed.
    engine::resetModules();
    engine::requireModule(kAppConfigModule);
    // 1.0 is below 3.0, so each system gets the dialog; without it there would be nothing to
    // answer.
    ASSERT_FALSE(check("3.0", "1.0"));
    const auto* d = platform::dialogs::top();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, "New Version");
    EXPECT_EQ(d->message, "Update for new features");
    EXPECT_EQ(d->buttons.at(0).label, "ok");
    EXPECT_FALSE(d->cancelable);
    ASSERT_TRUE(platform::dialogs::answer(1));
    // The answer's effect is awaited on the loop before the opened links are read.
    platform::loop().advance(20);
    EXPECT_EQ(platform::links::opened(), std::vector<std::string>{c.link}) << c.system << (c.kindle ? " kindle" : "");
  }
}

}  // namespace
