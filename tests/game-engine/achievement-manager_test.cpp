/*
 * Sends leaderboard scores and fetches through a fake transport, then checks both the requests
 * that go out and what is kept of the replies. Tests read recorded requests by position in sent(),
 * and replies take effect once the loop is advanced. The callback and the received boards belong
 * to the manager's static side, so a later fetch takes over the callback of an earlier one. The
 * last test swaps in a fake Game Center and varies the system and a global flag.
 */
#include "game-engine/achievement-manager.h"

#include "app-config.h"
#include "platform/system/settings.h"
#include "progression-fixture.h"
#include "services/game-center.h"

using platform::Value;
namespace http = platform::http;

namespace {

class AchievementManager : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::requireModule(engine::kAchievementManagerModule);
    // This id comes back as user_id in the posts and as the sole entry of ids in the social fetch.
    u().setUserId("7");
  }
  void TearDown() override {
    // The flag is a global that outlives the fixture; putting it back keeps one test's value from
    // reaching the next.
    DISABLE_GAMECENTER = false;
    Fixture::TearDown();
  }
  // Splits the text after the first question mark into names and values. Nothing is decoded, so
  // expectations must use the encoded form, such as %3B for a semicolon. Without a question mark
  // the map is empty, and a repeated name keeps its last value.
  static std::map<std::string, std::string> query(const std::string& url) {
    std::map<std::string, std::string> out;
    auto q = url.find('?');
    if (q == std::string::npos) return out;
    std::string rest = url.substr(q + 1);
    std::size_t start = 0;
    // Start may equal the size, after a trailing ampersand or for an empty query; that pass stores
    // an empty name with an empty value.
    while (start <= rest.size()) {
      auto amp = rest.find('&', start);
      std::string pair = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      auto eq = pair.find('=');
      out[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
    return out;
  }
  std::vector<bool> results;
  engine::LeaderboardCallback record() {
    // The callback writes into this fixture, so results lists the outcomes of all recorded fetches
    // in order of arrival.
    return [this](bool ok) { results.push_back(ok); };
  }
};

TEST_F(AchievementManager, PostsRoundHalvesUpAndGoToTheirBoards) {
  engine::AchievementManager::advanceLeaderboard("VX_COINS", 2.5);
  engine::AchievementManager::advanceLeaderboard("VX_CARDS", 2.4);
  engine::AchievementManager::updateLeaderboard("VX_LVL", 4);
  // A fatal check, because the lines below index the three requests directly.
  ASSERT_EQ(transport->sent().size(), 3u);
  const auto& coins = transport->sent()[0].request;
  EXPECT_EQ(coins.url, progressiontest::kHost + "leaderboards/VX_COINS/scores/cumulative");
  EXPECT_EQ(sentBody(transport->sent()[0]),
            (Value{{"action", "highscore"}, {"l", "VX_COINS"}, {"score", 3}, {"user_id", "7"}, {"session", "tok"}}));
  EXPECT_EQ(sentBody(transport->sent()[1])["score"], 2);
  const auto& level = transport->sent()[2].request;
  EXPECT_EQ(level.url, progressiontest::kServerRoot + "/leaderboard.php");
  // The level score travels as a form body, not as JSON; the added question mark lets query()
  // split it.
  auto form = query("?" + level.body);
  EXPECT_EQ(form["action"], "highscore");
  EXPECT_EQ(form["l"], "VX_LVL");
  EXPECT_EQ(form["score"], "4");
  EXPECT_EQ(form["session"], "tok");
  platform::loop().advance(20);  // no reply: dropped, logged
  EXPECT_TRUE(log.contains("failed to update leaderboard"));
}

TEST_F(AchievementManager, FetchShapesFollowTheNamesInTheirOrder) {
  engine::AchievementManager::getGlobalLeaderboards({"VX_CARDS", "VX_COINS"}, record(), {});
  engine::AchievementManager::getSocialLeaderboards({"VX_COINS", "VX_CARDS"}, {"7"}, record(), {});
  const auto& global = transport->sent()[0].request;
  EXPECT_EQ(global.url.substr(0, global.url.find('?')),
            progressiontest::kHost + "leaderboards/VX_CARDS;VX_COINS/scores/global");
  auto q = query(global.url);
  EXPECT_EQ(q["ls"], "VX_CARDS%3BVX_COINS");  // the transport form-encodes query values
  EXPECT_EQ(q["t"], "weekly%2Cdaily%2Call_time");
  EXPECT_EQ(q["page_size"], "10");
  EXPECT_EQ(q["user_id"], "7");
  EXPECT_EQ(q["session"], "tok");
  auto social = query(transport->sent()[1].request.url);
  EXPECT_NE(transport->sent()[1].request.url.find("/scores/social?"), std::string::npos);
  EXPECT_EQ(social["ids"], "7");  // a player without friends: the own id alone
}

TEST_F(AchievementManager, RepliesAreKeptOnSuccessOnlyAndTheLatestCallbackHearsThem) {
  Value boards = Value::array({{{"name", "VX_COINS"}, {"timescope", "weekly"}, {"entries", Value::array()}}});
  // While replies are held, the test answers requests itself by id, which fixes the order in which
  // they arrive.
  transport->hold(true);
  engine::AchievementManager::getGlobalLeaderboards({"VX_COINS"}, record(), {});
  EXPECT_EQ(engine::AchievementManager::getReceivedLeaderboards(), std::nullopt);
  transport->reply(transport->sent()[0].id, http::FakeTransport::noReply());
  platform::loop().advance(20);
  EXPECT_EQ(results, (std::vector<bool>{false}));
  EXPECT_EQ(engine::AchievementManager::getReceivedLeaderboards(), std::nullopt);  // nothing to draw

  // Two fetches in flight: both replies reach the later callback.
  std::vector<bool> first;
  engine::AchievementManager::getGlobalLeaderboards({"VX_COINS"}, [&](bool ok) { first.push_back(ok); }, {});
  engine::AchievementManager::getGlobalLeaderboards({"VX_COINS"}, record(), {});
  transport->reply(transport->sent()[1].id, http::FakeTransport::reply(200, boards.dump()));
  transport->reply(transport->sent()[2].id, http::FakeTransport::reply(500, ""));
  platform::loop().advance(20);
  EXPECT_TRUE(first.empty());
  // The first false is from the unanswered fetch; true and false are the 200 and the 500, both
  // heard by the later callback.
  EXPECT_EQ(results, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(engine::AchievementManager::getReceivedLeaderboards(), boards);  // the failure left it
  EXPECT_TRUE(log.contains("global leaderboard received"));
  EXPECT_EQ(engine::AchievementManager::getReceivedSocialLeaderboards(), std::nullopt);
}

TEST_F(AchievementManager, GameCenterHearsScoresOnlyOnIos) {
  struct Case {
    const char* system;
    bool disabled;
    bool reported;
  } cases[] = {{"iOS", false, true}, {"iOS", true, false}, {"Android", false, false}};
  for (const auto& c : cases) {
    platform::settings::set("system", c.system);
    platform::device::reset();
    DISABLE_GAMECENTER = c.disabled;
    // A new fake per case starts the count at zero; a shared one would still hold the iOS report
    // when the disabled case is checked.
    auto* gc = services::set<services::GameCenter>(std::make_unique<services::FakeGameCenter>());
    gc->isAvailable = true;
    engine::AchievementManager::reportGameCenterScore(1234, engine::Leaderboards::QUINTARELS_AMOUNT_WON);
    EXPECT_EQ(gc->count("reportScore"), c.reported ? 1 : 0) << c.system << c.disabled;
  }
}

}  // namespace
