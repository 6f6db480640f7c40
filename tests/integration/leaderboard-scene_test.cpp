// The leaderboards scene against the development server's boards, over the real HTTP
// client on loopback: everyone's and the friends' boards, the player's own rank, the
// toggles and the tournament countdowns.
#include <gtest/gtest.h>

#include <regex>

#include "display-texts.h"
#include "dev-server-client.h"
#include "game-engine/achievement-manager.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/prizes-popup.h"
#include "platform/core/clock.h"
#include "game-engine/application-globals.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/display/display.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/image-decoder.h"
#include "services/analytics.h"
#include "services/registry.h"
#include "services/social-network.h"
#include "tinselpark/leaderboard-scene.h"
#include "tinselpark/quintarels-application.h"

using engine::Value;

namespace {

class LeaderboardScene : public integrationtest::DevServerClient {
 protected:
  LeaderboardScene() : DevServerClient("integration-leaderboards") {}
  void SetUp() override {
    DevServerClient::SetUp();
    for (const engine::Module* m : {&tinselpark::kLeaderboardSceneModule, &engine::kTrackModule}) engine::requireModule(*m);
    engine::viewWidth = 960, engine::viewHeight = 640;
    auto& d = platform::Display::instance();
    d.setScreen(960, 640, 960, 640);
    d.setImageDecoder(std::make_shared<platform::BufferImageDecoder>());
    d.setAssetRoot((std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "assets").string());
    services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    sdk = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
    engine::track = std::make_unique<engine::Track>();
    tinselpark::LOBBY_SCENE_PATH = "test/lobby";
    tinselpark::SOCIAL_SCENE_PATH = "tinselpark/leaderboard-scene";
    platform::SceneRegistry::add("test/lobby", [] { return std::make_unique<platform::Scene>(); });
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
    // Three players scratched cards this week: another 5, a friend 9, the player 7 (over
    // what the suite's earlier players scored, who share the server).
    base = 1000 * ++rounds;
    rival = playerWith(base + 5);
    pal = playerWith(base + 9);
    me = playerWith(base + 7, base + 40);
    engine::globalAppUser->setFriends(Value::array({pal}));
  }
  void TearDown() override {
    engine::sceneManager.reset();
    engine::track.reset();
    DevServerClient::TearDown();
  }
  bool runUntil(const std::function<bool()>& done) { return platform::loop().runUntil(done, 60000, 20000); }
  void settle() { ASSERT_TRUE(runUntil([] { return platform::http::transport().inFlight() == 0; })); }
  std::string playerWith(double cards, double coins = 0) {
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
    createPlayer();
    engine::AchievementManager::advanceLeaderboard(engine::LEADERBOARD_CARDS, cards);
    if (coins) engine::AchievementManager::advanceLeaderboard(engine::LEADERBOARD_COINS, coins);
    settle();
    return *engine::globalAppUser->getUserId();
  }
  tinselpark::LeaderboardScene& open() {
    engine::sceneManager->show(tinselpark::SOCIAL_SCENE_PATH);
    platform::loop().advance(20);
    settle();
    platform::loop().advance(20);
    EXPECT_NE(tinselpark::currentLeaderboardScene(), nullptr);
    return *tinselpark::currentLeaderboardScene();
  }
  static std::vector<std::string> texts(const platform::Handle<platform::Group>& g) { return displaytest::texts(g); }
  static bool has(const std::vector<std::string>& v, const std::string& t) { return displaytest::has(v, t); }
  // The tournament panel's countdown of a view.
  static std::string countdown(const platform::Handle<platform::Group>& g) {
    static const std::regex time(R"(\d\d(:\d\d)+|Counting Results)");
    for (const auto& t : displaytest::texts(g))
      if (std::regex_match(t, time)) return t;
    return "";
  }
  static bool visible(const platform::Handle<platform::Image>& i) { return i.lock() && i.lock()->visible(); }
  static platform::Handle<platform::Group> view(tinselpark::LeaderboardScene& s, const char* scope, const char* type,
                                                const char* period) {
    return s.leaderViews[scope][type][period];
  }
  static void tap(double x, double y) {
    platform::Display::instance().touch(platform::TouchPhase::Began, x, y);
    platform::Display::instance().touch(platform::TouchPhase::Ended, x, y);
  }
  int logged(const std::string& event) {
    int n = 0;
    for (const auto& l : log.lines()) n += l.find("Track:logEvent\t" + event) != std::string::npos;
    return n;
  }
  std::size_t eventAt(const std::string& event) {
    const auto& lines = log.lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("Track:logEvent\t" + event) != std::string::npos) return i;
    return lines.size();
  }
  platform::LogCapture log;
  services::FakeSocialNetwork* sdk = nullptr;
  std::string rival, pal, me;
  static inline int rounds = 0;
  int base = 0;
  std::string score(int n) const { return std::to_string(base + n); }
};

TEST_F(LeaderboardScene, OpensOnEveryonesCardsOfTheWeekWithRanksAndTheOwnRank) {
  engine::ConfigManager::setValue(WEEKLY_TOURNAMENT_PRIZES_CONFIG,
                                  Value::array({{{"description", "Most cards"}, {"amount", 5000}}}));
  auto& s = open();
  EXPECT_LT(eventAt(engine::LEADERBOARD_OPEN_EVENT), eventAt(engine::LEADERBOARD_OPEN_GLOBAL_EVENT));
  auto shown = s.shownView();
  ASSERT_TRUE(shown.alive());
  EXPECT_EQ(shown.lock(), view(s, LeaderboardScope::GLOBAL, LeaderboardType::CARDS, LeaderboardPeriod::WEEKLY).lock());
  EXPECT_TRUE(shown.lock()->visible());
  EXPECT_TRUE(visible(s.typeToggle.lit[1]) && !visible(s.typeToggle.lit[0]));      // cards
  EXPECT_TRUE(visible(s.scopeToggle.lit[1]) && !visible(s.scopeToggle.lit[0]));    // global
  EXPECT_TRUE(visible(s.periodToggle.lit[0]) && !visible(s.periodToggle.lit[1]));  // weekly

  // Best first: the friend's 9, the player's 7, the other's 5; then the player's own
  // standing on the tournament panel.
  auto t = texts(shown);
  auto at = [&](const std::string& x) { return std::find(t.begin(), t.end(), x) - t.begin(); };
  ASSERT_TRUE(has(t, score(9)) && has(t, score(7)) && has(t, score(5))) << ::testing::PrintToString(t);
  EXPECT_LT(at(score(9)), at(score(7)));
  EXPECT_LT(at(score(7)), at(score(5)));
  EXPECT_TRUE(has(t, "Rank: 2"));
  EXPECT_TRUE(has(t, "Prizes"));
  EXPECT_TRUE(std::regex_match(countdown(shown), std::regex(R"(\d\d:\d\d:\d\d:\d\d)"))) << countdown(shown);

  // Only one view of the scene is visible at a time, and no all-time board ever shows.
  int visibleViews = 0;
  for (auto& [scope, types] : s.leaderViews)
    for (auto& [type, periods] : types)
      for (auto& [period, v] : periods) visibleViews += v.lock() && v.lock()->visible();
  EXPECT_EQ(visibleViews, 1);
  EXPECT_TRUE(view(s, LeaderboardScope::GLOBAL, LeaderboardType::CARDS, LeaderboardPeriod::ALL_TIME).alive());

  // The panel's prizes button (34 below the panel, 180 x 260 at the top-left corner) opens
  // the week's prizes; the popup goes with the scene and can open in the next one.
  tap(90, 260 + 34);
  ASSERT_TRUE(engine::PrizesView::loaded);
  EXPECT_TRUE(has(texts(engine::sceneManager->currentGroup()), "Most cards"));
  engine::sceneManager->show(tinselpark::LOBBY_SCENE_PATH);
  platform::loop().advance(20);
  EXPECT_FALSE(engine::PrizesView::loaded);
}

TEST_F(LeaderboardScene, FriendsBoardsHoldTheFriendsAndThePlayerWithoutAPanel) {
  sdk->valid = true;
  auto& s = open();
  EXPECT_EQ(logged(engine::LEADERBOARD_OPEN_SOCIAL_EVENT), 1);
  s.scopeTypeTabPressed(LeaderboardScope::SOCIAL);
  auto friends = s.shownView();
  ASSERT_TRUE(friends.alive());
  EXPECT_EQ(friends.lock(), view(s, LeaderboardScope::SOCIAL, LeaderboardType::CARDS, LeaderboardPeriod::WEEKLY).lock());
  auto t = texts(friends);
  EXPECT_TRUE(has(t, score(9)) && has(t, score(7)));
  EXPECT_FALSE(has(t, score(5)));
  EXPECT_FALSE(has(t, "Prizes"));
  EXPECT_FALSE(has(t, "Rank: 1") || has(t, "Rank: 2"));
  EXPECT_TRUE(visible(s.scopeToggle.lit[0]) && !visible(s.scopeToggle.lit[1]));

  // Coins: only the player won any this round.
  s.boardTypeTabPressed(LeaderboardType::COINS);
  EXPECT_TRUE(has(texts(s.shownView()), score(40)));
  s.scopeTypeTabPressed(LeaderboardScope::GLOBAL);
  EXPECT_TRUE(has(texts(s.shownView()), "Rank: 1"));
}

TEST_F(LeaderboardScene, TogglesFetchNothingAndTheSelectedSideDoesNothing) {
  auto& s = open();
  std::size_t fetches = 0;
  auto count = [&] {
    std::size_t n = 0;
    for (const auto& l : log.lines()) n += l.find("leaderboard received") != std::string::npos;
    return n;
  };
  fetches = count();
  EXPECT_EQ(fetches, 2u);  // both scopes, once each
  auto weekly = s.shownView();
  s.periodTypeTabPressed(LeaderboardPeriod::WEEKLY);  // already selected
  EXPECT_EQ(s.shownView().lock(), weekly.lock());
  EXPECT_TRUE(weekly.lock()->visible());

  // A touch released on the "daily" label: the toggle's right quarter.
  tap(480 + 350 + 260 / 4, 640 - 56 / 2);
  auto daily = s.shownView();
  ASSERT_TRUE(daily.alive());
  EXPECT_FALSE(weekly.lock()->visible());
  EXPECT_TRUE(std::regex_match(countdown(daily), std::regex(R"(\d\d:\d\d:\d\d)"))) << countdown(daily);
  EXPECT_TRUE(visible(s.periodToggle.lit[1]) && !visible(s.periodToggle.lit[0]));

  // Friends without a log-in: the prompt, and everyone's board stays.
  s.scopeTypeTabPressed(LeaderboardScope::SOCIAL);
  EXPECT_EQ(logged(engine::FACEBOOK_LOGIN_LEADERBOARD_PROMPT), 1);
  ASSERT_TRUE(s.loginPrompt);
  EXPECT_EQ(s.selectedScope, LeaderboardScope::GLOBAL);
  EXPECT_TRUE(visible(s.scopeToggle.lit[1]));
  EXPECT_TRUE(daily.lock()->visible());
  settle();
  EXPECT_EQ(count(), fetches);

  // The close button: the lobby, and the close event last.
  tap(960 - 48, 40);
  platform::loop().advance(20);
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/lobby");
  EXPECT_EQ(logged(engine::LEADERBOARD_CLOSE_EVENT), 1);
}

TEST_F(LeaderboardScene, TheCountdownsReadTheServerClockAndEndInCountingResults) {
  engine::User& u = *engine::globalAppUser;
  u.server_time = 1000;
  u.local_time = platform::deviceTimeSeconds();
  u.server_next_week = 1000 + 2 * 86400 + 3 * 3600 + 4 * 60 + 5.5;
  u.server_next_midnight = 1000 + 2.5;
  auto& s = open();
  ASSERT_EQ(s.countdowns.size(), 4u);  // coins and cards, week and day
  // The replies took a moment of game time: the count may have ticked already.
  EXPECT_TRUE(std::regex_match(countdown(view(s, LeaderboardScope::GLOBAL, LeaderboardType::CARDS, LeaderboardPeriod::WEEKLY)),
                               std::regex("02:03:04:0[0-5]")));
  auto day = view(s, LeaderboardScope::GLOBAL, LeaderboardType::CARDS, LeaderboardPeriod::DAILY);
  EXPECT_TRUE(std::regex_match(countdown(day), std::regex("00:00:0[0-2]"))) << countdown(day);
  for (int i = 0; i < 40 && countdown(day) != "00:00:00"; ++i) platform::loop().advance(100);
  ASSERT_EQ(countdown(day), "00:00:00");
  platform::loop().advance(1000);
  EXPECT_EQ(countdown(day), "Counting Results");
}

// Replies that come after their scene ended reach no scene; the boards are kept.
TEST_F(LeaderboardScene, RepliesAfterTheSceneEndedReachNoScene) {
  // Held back, so that they are surely still on their way when the scene ends.
  server->setFault({devserver::FaultKind::Delay, "/v1/leaderboards/*", "GET", 300, 0, "", -1});
  engine::sceneManager->show(tinselpark::SOCIAL_SCENE_PATH);
  platform::loop().advance(20);
  ASSERT_NE(tinselpark::currentLeaderboardScene(), nullptr);
  ASSERT_TRUE(platform::http::transport().inFlight() > 0);
  engine::sceneManager->show(tinselpark::LOBBY_SCENE_PATH);
  platform::loop().advance(20);
  ASSERT_EQ(tinselpark::currentLeaderboardScene(), nullptr);
  settle();
  platform::loop().advance(20);
  EXPECT_EQ(engine::sceneManager->currentPath(), tinselpark::LOBBY_SCENE_PATH);
  EXPECT_TRUE(engine::AchievementManager::getReceivedLeaderboards());
  server->clearFaults();
}

TEST_F(LeaderboardScene, AFailedFetchEndsItsBusyIndicatorAndDrawsTheBoardsHeldFromBefore) {
  devserver::Fault drop;
  drop.kind = devserver::FaultKind::Drop;
  drop.path = "/v1/leaderboards/*";
  server->setFault(drop);
  auto& first = open();
  // Nothing held yet in this run: no board, and no busy indicator left to take touches.
  EXPECT_FALSE(first.shownView().alive());
  EXPECT_TRUE(first.leaderViews.empty());
  EXPECT_FALSE(has(texts(engine::sceneManager->currentGroup()), "Loading"));
  first.periodTypeTabPressed(LeaderboardPeriod::DAILY);
  EXPECT_FALSE(first.shownView().alive());

  server->clearFaults();
  engine::sceneManager->show(tinselpark::LOBBY_SCENE_PATH);
  platform::loop().advance(20);
  open();
  server->setFault(drop);
  auto& third = open();
  auto held = third.shownView();
  ASSERT_TRUE(held.alive());
  EXPECT_TRUE(has(texts(held), score(9)));
  EXPECT_FALSE(has(texts(engine::sceneManager->currentGroup()), "Loading"));
}

}  // namespace
