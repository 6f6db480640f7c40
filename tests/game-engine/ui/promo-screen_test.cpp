#include "game-engine/ui/promo-screen.h"

#include "app-config.h"
#include "game-engine/application-globals.h"
#include "game-engine/track.h"
#include "platform/system/links.h"
#include "services/ads.h"
#include "services/analytics.h"
#include "widget-fixture.h"

namespace {

using engine::PromoScreen;
using platform::Value;

class PromoScreenTest : public enginetest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    engine::requireModule(engine::kPromoScreenModule);
    ads = services::set<services::AdNetwork>(std::make_unique<services::FakeAdNetwork>());
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::track = std::make_unique<engine::Track>();
  }
  void TearDown() override {
    engine::track.reset();
    ::KINDLE = false;
    WidgetTest::TearDown();
  }
  void runAs(const char* system, bool kindle) {
    platform::device::mutableFacts().systemName = system;
    ::KINDLE = kindle;
  }
  services::FakeAdNetwork* ads = nullptr;
  services::FakeAnalytics* analytics = nullptr;
};

TEST_F(PromoScreenTest, TheButtonShowsTheNetworksPageEachTime) {
  engine::CHARTBOOST_LOCATION_MAIN_MENU = "Main Menu";
  engine::newPromoScreenWithOptions();
  engine::newPromoScreenWithOptions(Value{{"ignored", true}});
  EXPECT_EQ(ads->count("showMoreApps"), 2);
  EXPECT_EQ(ads->last("showMoreApps")->args, Value::array({"Main Menu"}));
  EXPECT_TRUE(log.contains("show more apps"));
  EXPECT_EQ(analytics->count("logEvent"), 0);
}

TEST_F(PromoScreenTest, TheRunningSystemsStoreLinkDecides) {
  Value both{{"appId", "slots"}, {"iosUrl", "https://apps.test/slots"}, {"googleUrl", "https://play.test/slots"}};
  Value googleOnly{{"appId", "bingo"}, {"googleUrl", "https://play.test/bingo"}};
  Value emptyIos{{"appId", "poker"}, {"iosUrl", ""}, {"amazonUrl", false}};
  struct Case {
    const char* system;
    bool kindle;
    const Value& app;
    bool exists;
  } cases[] = {
      {"iOS", false, both, true},        {"iOS", false, googleOnly, false}, {"iOS", false, emptyIos, true},
      {"Android", false, googleOnly, true}, {"Android", true, googleOnly, false}, {"Android", true, emptyIos, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.system) + (c.kindle ? " kindle " : " ") + c.app["appId"].get<std::string>());
    runAs(c.system, c.kindle);
    EXPECT_EQ(PromoScreen::appExistsOnPlatform(c.app), c.exists);
  }

  runAs("Android", true);
  PromoScreen screen;
  EXPECT_TRUE(screen.group.alive());
  screen.installApp(Value{{"appId", "slots"}, {"googleUrl", "https://play.test/s"}, {"amazonUrl", "https://amazon.test/s"}});
  ASSERT_FALSE(platform::links::opened().empty());
  EXPECT_EQ(platform::links::opened().back(), "https://amazon.test/s");
  auto* event = analytics->last("logEvent");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->args[0], engine::MORE_GAMES_INSTALL_EVENT);
  EXPECT_EQ(event->args[1], Value({{"param", "slots"}}));
}

}  // namespace
