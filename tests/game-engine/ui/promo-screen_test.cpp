/*
 * Tests the promotion screen in two forms: the call that hands over to the ad network's own page,
 * and the list of further games built from the configuration. The running system is faked through
 * the device facts and a Kindle flag, which together decide the store link that applies. Fake ad
 * and analytics services and the recorded links show what a tap led to. The static visible flag
 * follows init() and close(), so a screen is ended before the next is opened.
 */
#include "game-engine/ui/promo-screen.h"

#include "app-config.h"
#include "game-engine/application-globals.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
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
    // The service registry owns the fake and returns a pointer to it, which the tests keep to read
    // the recorded calls.
    ads = services::set<services::AdNetwork>(std::make_unique<services::FakeAdNetwork>());
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::track = std::make_unique<engine::Track>();
  }
  void TearDown() override {
    engine::track.reset();
    ::KINDLE = false;
    WidgetTest::TearDown();
  }
  // A Kindle is an Android system with the flag set, so both values are always given together and
  // nothing is left over from an earlier case.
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
  // The second call passes options that have no effect: the page is shown again with the same
  // location.
  engine::newPromoScreenWithOptions(Value{{"ignored", true}});
  EXPECT_EQ(ads->count("showMoreApps"), 2);
  EXPECT_EQ(ads->last("showMoreApps")->args, Value::array({"Main Menu"}));
  EXPECT_TRUE(log.contains("show more apps"));
  EXPECT_EQ(analytics->count("logEvent"), 0);
}

TEST_F(PromoScreenTest, TheRunningSystemsStoreLinkDecides) {
  Value both{{"appId", "slots"}, {"iosUrl", "https://apps.test/slots"}, {"googleUrl", "https://play.test/slots"}};
  Value googleOnly{{"appId", "bingo"}, {"googleUrl", "https://play.test/bingo"}};
  // An empty string counts as a link that exists, whereas false counts as none. This entry
  // therefore exists on iOS but not on a Kindle.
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

  // With both store links present, a Kindle must open the Amazon one and not the Google one, and
  // the log entry must name the game by its appId.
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

// The panel's and the rows' pictures at the sizes the game's art has.
class PromoArt : public enginetest::SizedDecoder {
 public:
  // The layout needs believable sizes for three pictures whose names carry none; other paths fall
  // through to the size in their name.
  std::optional<platform::DecodedImage> decodeFile(const std::string& path) override {
    if (path.ends_with("promos/background.png")) return platform::DecodedImage{760, 560, {}};
    if (path.ends_with("promos/cell.png")) return platform::DecodedImage{680, 100, {}};
    if (path.ends_with("btn_green_medium.png")) return platform::DecodedImage{160, 56, {}};
    return SizedDecoder::decodeFile(path);
  }
};

class PromoScreenList : public PromoScreenTest {
 protected:
  void SetUp() override {
    PromoScreenTest::SetUp();
    disp().setImageDecoder(std::make_shared<PromoArt>());
    for (const char* art : {"background.png", "cell.png"}) addAsset(std::string("engine-images/engine/promos/") + art, "");
    addAsset("engine-images/engine/buttons/btn_green_medium.png", "");
    // The entries are chosen so that each system drops a different one. Android has no link for
    // "words", a Kindle has none for "words" or "poker", and iOS has none for "Bingo", which also
    // lacks an appId. An empty iosUrl still keeps "words" on iOS.
    engine::ConfigManager::setValue(MORE_GAMES_CONFIG, platform::parseJson(R"([
      {"appId": "reels", "name": "Reels", "message": "Spin", "image": "reels.png", "iosUrl": "https://apps.test/reels",
       "googleUrl": "https://play.test/reels", "amazonUrl": "https://amazon.test/reels", "urlScheme": "reels://"},
      {"appId": "words", "name": "Words", "message": "iOS only", "iosUrl": ""},
      {"name": "Bingo", "googleUrl": "https://play.test/bingo", "amazonUrl": "https://amazon.test/bingo"},
      {"appId": "poker", "name": "Poker", "iosUrl": "https://apps.test/poker", "googleUrl": "https://play.test/poker"}
    ])"));
  }
  static std::vector<std::string> labels(const PromoScreen& s) {
    std::vector<std::string> out;
    for (auto& b : s.rowButtons) out.push_back(b->getButtonText()->text());
    return out;
  }
  // Where a row's button is on the screen: rows sit in the list's scrolling group.
  void tapRow(const PromoScreen& s, std::size_t i) {
    auto row = s.list->row(i);
    auto content = s.list->content();
    // The button's position is relative to its row, and the row's to the scrolling content, so the
    // three offsets are added to reach screen coordinates.
    tap(content->x() + row->x() + s.rowButtons[i]->x, content->y() + row->y() + s.rowButtons[i]->y);
  }
};

TEST_F(PromoScreenList, RowsOfTheRunningSystemInListOrder) {
  // The tapped index counts the rows left after filtering, not the entries of the configuration.
  // On iOS the rows are Reels, Words and Poker, so index 2 opens Poker's link although Poker is
  // fourth in the list.
  struct Case {
    const char* system;
    bool kindle;
    std::vector<std::string> buttons;
    std::size_t tapped;
    const char* opens;
  } cases[] = {
      {"Android", false, {"Install", "Install", "Install"}, 1, "https://play.test/bingo"},
      {"Android", true, {"Install", "Install"}, 0, "https://amazon.test/reels"},
      {"iOS", false, {"Install", "Install", "Install"}, 2, "https://apps.test/poker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.system) + (c.kindle ? " kindle" : ""));
    runAs(c.system, c.kindle);
    // Links from the previous case are cleared first; otherwise the last one opened could pass for
    // the result of this tap.
    platform::links::reset();
    platform::links::setRecording(true);
    PromoScreen screen;
    screen.init();
    EXPECT_TRUE(PromoScreen::visible);
    ASSERT_TRUE(screen.list);
    EXPECT_EQ(screen.list->rowCount(), c.buttons.size());
    EXPECT_EQ(labels(screen), c.buttons);
    EXPECT_EQ(screen.group->level(), 90000);
    tapRow(screen, c.tapped);
    ASSERT_FALSE(platform::links::opened().empty());
    EXPECT_EQ(platform::links::opened().back(), c.opens);
    // Closing clears the visible flag and takes this screen away before the next case builds its
    // own.
    screen.close();
  }
}

TEST_F(PromoScreenList, AnInstalledGameOpensOnIosOnly) {
  // The scheme is registered for both halves of the test. Android still shows "Install", so the
  // installed check counts on iOS alone.
  platform::links::setInstalledSchemes({"reels"});
  runAs("Android", false);
  PromoScreen android;
  android.init();
  EXPECT_EQ(labels(android)[0], "Install");
  android.remove();

  runAs("iOS", false);
  PromoScreen ios;
  ios.init();
  // Reels has a scheme that is marked as installed and gets "Open". The other two iOS rows have no
  // urlScheme and stay at "Install".
  EXPECT_EQ(labels(ios), (std::vector<std::string>{"Open", "Install", "Install"}));
  tapRow(ios, 0);
  // Both buttons log the event with the appId; a custom scheme never passes the link filter.
  auto* event = analytics->last("logEvent");
  ASSERT_TRUE(event);
  EXPECT_EQ(event->args, Value::array({engine::MORE_GAMES_INSTALL_EVENT, {{"param", "reels"}}}));
  EXPECT_TRUE(platform::links::opened().empty());
  EXPECT_TRUE(log.contains("open App url scheme\treels://"));
}

TEST_F(PromoScreenList, NoListShowsThePanelAndCloseEndsIt) {
  // A null configuration value means there is no list to show: the panel and its close button are
  // still built, but the list pointer stays null.
  engine::ConfigManager::setValue(MORE_GAMES_CONFIG, Value());
  PromoScreen screen;
  EXPECT_FALSE(PromoScreen::visible);
  screen.init();
  ASSERT_TRUE(screen.group.alive());
  EXPECT_EQ(screen.list, nullptr);
  EXPECT_TRUE(screen.closeButton);
  // The button's own coordinates serve directly as the tap position, unlike those in a row, which
  // need the list's offsets.
  tap(screen.closeButton->x, screen.closeButton->y);
  EXPECT_FALSE(PromoScreen::visible);
  EXPECT_FALSE(screen.group.alive());

  // The same object can be opened again after a close: init() makes a new group in place of the
  // dead one.
  screen.init();  // built anew
  EXPECT_TRUE(screen.group.alive());
  screen.remove();
  EXPECT_TRUE(PromoScreen::visible);  // remove leaves the flag
  EXPECT_FALSE(screen.group.alive());
}

}  // namespace
