/*
 * Tests the service registry and the simulators it hands out by default: ads, video, multiplayer,
 * analytics and game center. A test takes a service with get<T>(), sets its listeners, makes a
 * request and then advances the loop, on which the simulators answer. Time is virtual, so waits of
 * seconds cost nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/core/loop.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"
#include "process-state.h"
#include "services/ads.h"
#include "services/analytics.h"
#include "services/game-center.h"
#include "services/multiplayer.h"
#include "services/registry.h"
#include "temp-folder.h"

using namespace platform;
using namespace services;

namespace {

// Shared by all suites here. The aliases further down give each service its own suite name, since
// TEST_F names a suite after its fixture. Some of them hide a class of the same name, so the
// simulators are written with services:: in front.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetServicesAndPlatform();
    files::setDocumentsFolder(dir.path.string());
  }
  void TearDown() override { testsupport::resetServicesAndPlatform(); }
  TempFolder dir{"services"};
};

using ServiceRegistry = ServiceTest;

TEST_F(ServiceRegistry, SimulatorByDefaultFakesAndMissingServices) {
  EXPECT_NE(dynamic_cast<services::SimulatedAdNetwork*>(get<AdNetwork>()), nullptr);
  // The registry owns the fake and set() returns a plain pointer to it. That pointer is good until
  // the resetAll() below replaces the service.
  auto* fake = set<AdNetwork>(std::make_unique<FakeAdNetwork>());
  get<AdNetwork>()->cacheMoreApps("Main Menu");
  EXPECT_EQ(fake->count("cacheMoreApps"), 1);
  // A missing service differs from a fake: present() turns false until a reset brings the
  // simulator back.
  setMissing<VideoNetwork>();
  EXPECT_FALSE(present<VideoNetwork>());
  services::resetAll();
  EXPECT_TRUE(present<VideoNetwork>());
  EXPECT_NE(dynamic_cast<services::SimulatedAdNetwork*>(get<AdNetwork>()), nullptr);
}

using SimulatedAdNetwork = ServiceTest;

TEST_F(SimulatedAdNetwork, RewardedVideoPlaysForSecondsThenRewards) {
  AdNetwork& ads = *get<AdNetwork>();
  std::vector<std::pair<std::string, int>> rewards;
  ads.setRewardedVideoListener([&](const std::string& l, int amount) { rewards.push_back({l, amount}); });
  ads.showRewardedVideo("IAP Store");  // nothing cached: nothing plays
  ads.cacheRewardedVideo("IAP Store");
  EXPECT_FALSE(ads.hasRewardedVideo("IAP Store"));
  // Caching takes time: the video is not there right after the request but is ready 1100 ms later.
  loop().advance(1100);
  ASSERT_TRUE(ads.hasRewardedVideo("IAP Store"));
  ads.showRewardedVideo("IAP Store");
  // Showing uses up the cached video, so each showing needs a new cacheRewardedVideo() call.
  EXPECT_FALSE(ads.hasRewardedVideo("IAP Store"));
  // No reward at 2500 ms but one by 3500 ms. The last showing in this test narrows it down: 3100
  // ms are enough.
  loop().advance(2500);
  EXPECT_TRUE(rewards.empty());
  loop().advance(1000);
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_EQ(rewards[0].first, "IAP Store");
  EXPECT_GT(rewards[0].second, 0);
  EXPECT_EQ(platform::dialogs::top(), nullptr) << "the video's dialog went with it";

  // Closed before its end through its dialog: no reward, and the next one can play.
  ads.cacheRewardedVideo("IAP Store");
  loop().advance(1100);
  ads.showRewardedVideo("IAP Store");
  loop().advance(1000);
  ASSERT_TRUE(platform::dialogs::top());
  EXPECT_EQ(platform::dialogs::top()->buttons[0].label, "Close");
  platform::dialogs::answer(1);
  // Far longer than a video lasts, so a reward that was merely delayed would show up here.
  loop().advance(5000);
  EXPECT_EQ(rewards.size(), 1u);
  ads.cacheRewardedVideo("IAP Store");
  loop().advance(1100);
  ads.showRewardedVideo("IAP Store");
  loop().advance(3100);
  EXPECT_EQ(rewards.size(), 2u);
}

TEST_F(SimulatedAdNetwork, ReplacedWhilePlayingLeavesNothingBehind) {
  int rewards = 0;
  AdNetwork& ads = *get<AdNetwork>();
  ads.setRewardedVideoListener([&](const std::string&, int) { rewards++; });
  ads.cacheRewardedVideo("IAP Store");
  loop().advance(1100);
  ads.showRewardedVideo("IAP Store");
  // This destroys the simulator in the middle of its video, and the ads reference must not be used
  // from here on.
  set<AdNetwork>(std::make_unique<FakeAdNetwork>());
  // Its dialog stays open; closing it reaches nothing of the network that went.
  ASSERT_TRUE(platform::dialogs::top());
  EXPECT_TRUE(platform::dialogs::answer(1));
  loop().advance(5000);
  EXPECT_EQ(rewards, 0);
  // The playing video had a timer running. Its network has to take that along, or it would fire
  // into a destroyed object.
  EXPECT_EQ(loop().timerCount(), 0u);
  EXPECT_EQ(loop().queuedCount(), 0u);
}

using SimulatedVideoNetwork = ServiceTest;

TEST_F(SimulatedVideoNetwork, ZoneIsReadyAfterStartAndAgainAfterAVideo) {
  VideoNetwork& video = *get<VideoNetwork>();
  int coins = 0;
  video.setRewardListener([&](const std::string& zone, int amount) {
    EXPECT_EQ(zone, "vz1");
    coins += amount;
  });
  video.start("app", {"vz1"});
  // Starting loads the zones without a separate cache request, unlike the ad network above.
  loop().advance(1100);
  ASSERT_TRUE(video.isReady("vz1"));
  video.play("vz1", false, true);
  loop().advance(3100);
  EXPECT_GT(coins, 0);
  // The zone loads again by itself after a video, so no second start() is needed.
  loop().advance(1100);
  EXPECT_TRUE(video.isReady("vz1"));
}

using SimulatedMultiplayer = ServiceTest;

TEST_F(SimulatedMultiplayer, ConnectLoginAndLobbyJoinArriveOnTheLoop) {
  MultiplayerBinding& mp = *get<MultiplayerBinding>();
  std::vector<std::string> events;
  // Each listener copies kind, because the loop variable is gone by the time an event arrives.
  // Events with an id are noted as kind:id, so a room join shows which room it was.
  for (const char* kind : {mp_event::kConnection, mp_event::kLogin, mp_event::kLoginError, mp_event::kRoomJoin})
    mp.setListener(kind, [&, kind](const Value& e) {
      events.push_back(std::string(kind) + (e.contains("id") ? ":" + scalarText(e["id"]) : ""));
    });
  std::vector<std::string> single;
  // Receives every event as well, whatever its kind, as a type and a JSON text.
  mp.setSingleListener([&](const std::string& type, const std::string& json) {
    single.push_back(type);
    EXPECT_FALSE(isDiscarded(parseJson(json)));
  });

  // Login without a connection is answered with an error, and that answer is queued ahead of the
  // connection event, which fixes the order expected below.
  mp.login(42, "token", "korvanel", "quintarels");  // not connected yet
  mp.setupSocketConnection(false, "127.0.0.1", 9933);
  EXPECT_TRUE(events.empty());
  loop().runFrame(0);
  EXPECT_EQ(events, (std::vector<std::string>{"loginError", "connection"}));
  EXPECT_EQ(mp.connectionState(), Value(true));

  mp.login(42, "token", "korvanel", "quintarels");
  // Asked for before the login event has arrived. Room 1 is joined as part of the login, so it
  // comes before the requested room 7.
  mp.joinRoom(7, false);
  loop().runFrame(0);
  EXPECT_EQ(events, (std::vector<std::string>{"loginError", "connection", "login", "roomJoin:1", "roomJoin:7"}));
  // Two events from the first frame and three from the second.
  EXPECT_EQ(single.size(), 5u);
}

using LocalAnalytics = ServiceTest;

TEST_F(LocalAnalytics, WritesSessionsAndEventsAsJsonLinesWithoutTheKey) {
  Analytics& a = *get<Analytics>();
  a.startSession("flurry-secret");
  a.logEvent("QUINTARELS_CHANGE_BET", {{"param", 250}});
  a.logEvent("SETTINGS_OPEN");
  auto text = files::read("", services::LocalAnalytics::kFileName);
  ASSERT_TRUE(text.has_value());
  // The key is passed to startSession() but must not reach the log in any form.
  EXPECT_EQ(text->find("flurry-secret"), std::string::npos);
  std::istringstream lines(*text);
  std::vector<Value> parsed;
  // Each line is a JSON document of its own, so the file as a whole would not parse.
  for (std::string line; std::getline(lines, line);) parsed.push_back(parseJson(line));
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(getString(parsed[0], "session"), "start");
  EXPECT_EQ(getString(parsed[1], "event"), "QUINTARELS_CHANGE_BET");
  EXPECT_EQ(parsed[1]["params"]["param"], 250);
}

TEST_F(LocalAnalytics, TheLogIs0600WhateverTheUmaskOrTheFileBefore) {
  namespace fs = std::filesystem;
  fs::path file = fs::path(files::documentsFolder()) / services::LocalAnalytics::kFileName;
  // A umask of 0 takes no permission away, so the new file has exactly the mode the writer asks
  // for. The umask belongs to the process and is put back right after the write.
  mode_t old = ::umask(0);
  get<Analytics>()->logEvent("SETTINGS_OPEN");
  ::umask(old);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Opens the existing file to group and others; the next event has to narrow it again.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  get<Analytics>()->logEvent("SETTINGS_OPEN");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::string text = files::read("", services::LocalAnalytics::kFileName).value_or("");
  // Two lines prove that the second event was appended and that tightening the mode did not start
  // a new file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

using SimulatedGameCenter = ServiceTest;

TEST_F(SimulatedGameCenter, OnlyOnIosAndAvailableAfterSignIn) {
  GameCenter* gc = get<GameCenter>();
  EXPECT_FALSE(gc->supported());
  settings::set("system", "iOS");
  // The device data has to be read again after the setting changes; the same gc object then
  // reports support.
  device::reload();
  ASSERT_TRUE(gc->supported());
  bool outcome = false;
  gc->signIn([&](bool ok) { outcome = ok; });
  // Signing in finishes on the next frame, and until then the service stays unavailable.
  EXPECT_FALSE(gc->available());
  loop().runFrame(0);
  EXPECT_TRUE(outcome);
  EXPECT_TRUE(gc->available());
}

}  // namespace
