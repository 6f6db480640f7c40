/*
 * Calls the API manager's functions one by one and compares the request each hands to a fake
 * transport with the expected verb, URL and JSON body. start() builds a clean process with
 * modules, transport, host and session token, and SetUp adds a player without an id. The tests
 * then set the id, system or defaults they need, call through api and read the last recorded
 * request. Replies and local failures reach callbacks and the log when the loop runs a frame.
 */
#include "game-engine/api-manager.h"

#include <gtest/gtest.h>

#include "app-config.h"
#include "game-engine/game.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/device.h"
#include "platform/system/http.h"
#include "process-state.h"

using engine::Value;
namespace http = platform::http;

namespace {

// Ends in a slash because the expected paths are appended to it directly.
const std::string kHost = "https://api.maker.test/v1/";

class ApiManager : public ::testing::Test {
 protected:
  void SetUp() override {
    start();
    // Kept out of start() so that a test can restart the process and make calls while there is no
    // player.
    engine::globalAppUser = std::make_unique<engine::User>();
  }
  // A start of the process, with no player yet.
  void start() {
    // Clearing comes before everything else here, since the modules, transport and hooks set below
    // are process-wide state.
    testsupport::resetProcessState();
    // The build settings load first, as in the game: they give the app id of the paths.
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kUserModule);
    engine::requireModule(engine::kRequestManagerModule);
    engine::requireModule(engine::kApiManagerModule);
    auto fake = std::make_unique<http::FakeTransport>();
    // The transport is handed over on the next line, so this is only a borrowed pointer; each
    // start() replaces it.
    transport = fake.get();
    http::setTransport(std::move(fake));
    engine::RequestManager::serverRoot = [](std::string_view name) {
      // Only HOST_NAME gets a root. A call that asked for another one would build its URL on an
      // empty string and fail the comparison.
      return name == "HOST_NAME" ? kHost : std::string();
    };
    // This token is what appears as session in GET queries and in JSON bodies.
    engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
    api = std::make_unique<engine::ApiManager>();
  }
  void TearDown() override { testsupport::resetProcessState(); }
  engine::User& u() { return *engine::globalAppUser; }

  http::FakeTransport* transport = nullptr;
  std::unique_ptr<engine::ApiManager> api;
};

// Every member of `part` is in `whole` with the same value.
::testing::AssertionResult holds(const Value& whole, const Value& part) {
  // Only the top level is a partial match: a nested object such as profile must be equal as a
  // whole. An empty part matches every body, so rows with {} check just the verb and URL.
  for (auto it = part.begin(); it != part.end(); ++it) {
    // Looking for the name first lets the message tell a missing member from a wrong value.
    if (!whole.contains(it.key())) return ::testing::AssertionFailure() << "no " << it.key() << " in " << whole.dump();
    if (whole[it.key()] != it.value())
      return ::testing::AssertionFailure() << it.key() << " is " << whole[it.key()].dump() << ", not " << it.value().dump();
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ApiManager, EachCallSendsItsVerbUrlAndBody) {
  u().setUserId("u/1");  // ids from data are encoded as path segments
  u().setDisplayName("Ann");
  // The space in the game id shows up as g%207 in the paths of updateGame, deleteGame and
  // nudgeGame.
  engine::Game game(Value{{"game_id", "g 7"}});
  auto ok = [](const Value&) {};
  using M = http::Method;
  // The lambdas put off each call until the loop below, while the expected bodies are computed as
  // the table is built. Profile and game data are therefore those from before the first call, and
  // a call that altered them would make a later row fail.
  struct Case {
    const char* name;
    std::function<void()> call;
    M method;
    std::string url;
    Value body;  // members the JSON body holds (for GETs: none)
  } cases[] = {
      {"createUser", [&] { api->createUser(ok, ok); }, M::Post, kHost + "users?app_id=quintarels",
       {{"session", "tok"}}},
      {"getUser", [&] { api->getUser(ok, ok); }, M::Get, kHost + "users/u%2F1?app_id=quintarels&session=tok", {}},
      {"getConfig", [&] { api->getConfig(ok, ok); }, M::Get, kHost + "configs/quintarels?version=2&session=tok", {}},
      {"updateProfile", [&] { api->updateProfile(ok, ok); }, M::Post, kHost + "users/u%2F1/profile",
       {{"profile", u().getProfile()}}},
      {"updateGameData", [&] { api->updateGameData(ok, ok); }, M::Post, kHost + "users/u%2F1/game_data/quintarels",
       {{"game_data", u().getGameData()}}},
      {"updateDailyBonus", [&] { api->updateDailyBonus(); }, M::Post,
       kHost + "users/u%2F1/game_data/quintarels/daily_bonus", {{"session", "tok"}}},
      {"collectTournamentResult", [&] { api->collectTournamentResult("r 1", ok, ok); }, M::Post,
       kHost + "users/u%2F1/tournaments/results/r%201/collect?app_id=quintarels", {{"app_id", "quintarels"}}},
      {"setToken", [&] { api->setToken(""); }, M::Post, kHost + "users/u%2F1/device/token?app_id=quintarels", {}},
      {"createPurchase", [&] { api->createPurchase("pack1.google", 500, 4.99, "USD"); }, M::Post,
       kHost + "users/u%2F1/purchases",
       {{"productId", "pack1.google"}, {"quantity", 500}, {"price", 4.99}, {"currency", "USD"}, {"app_id", "quintarels"}}},
      {"updateFacebookData", [&] { api->updateFacebookData({{"facebook_id", "f"}}, ok, ok); }, M::Post,
       kHost + "users/u%2F1/facebook?app_id=quintarels", {{"profile", {{"facebook_id", "f"}}}}},
      {"getGifts", [&] { api->getGifts("p&2", ok, ok); }, M::Get, kHost + "users/p%262/game_data/quintarels/gifts?session=tok",
       {}},
      {"updateUser", [&] { api->updateUser(ok, ok); }, M::Post, kHost + "users/u%2F1", {}},
      {"emailExists", [&] { api->emailExists("Ann@X.Test", ok, ok); }, M::Get,
       kHost + "emails/ann%40x.test?user_id=u%2F1&session=tok", {}},
      {"likePlayer", [&] { api->likePlayer(9); }, M::Post, kHost + "users/9/likes", {{"user_id", "u/1"}}},
      {"buyGift", [&] { api->buyGift("g1", "p2"); }, M::Post, kHost + "users/p2/game_data/quintarels/gifts",
       {{"to_user_id", "p2"}, {"from_user_id", "u/1"}, {"from_user_display_name", "Ann"}, {"gift_catalog_id", "g1"},
        {"status", "accepted"}}},
      {"updateKorvanelData", [&] { api->updateKorvanelData({{"a", 1}}, ok, ok); }, M::Post,
       kHost + "users/u%2F1/korvanel?app_id=quintarels", {{"profile", {{"a", 1}}}}},
      {"createClan", [&] { api->createClan({{"name", "N"}, {"min_level", 12}}, ok, ok); }, M::Post,
       kHost + "clans/quintarels", {{"name", "N"}, {"min_level", 12}, {"user_id", "u/1"}}},
      {"joinClan", [&] { api->joinClan(5, ok, ok); }, M::Post, kHost + "clans/quintarels/5/members", {{"user_id", "u/1"}}},
      {"leaveClan", [&] { api->leaveClan(5, ok, ok); }, M::Delete, kHost + "clans/quintarels/5/members",
       {{"user_id", "u/1"}}},
      {"findClan", [&] { api->findClan("a b", ok, ok); }, M::Get,
       kHost + "clans/quintarels?query=a+b&user_id=u%2F1&session=tok", {}},
      {"getClan", [&] { api->getClan(5, ok, ok); }, M::Get, kHost + "clans/quintarels/5?user_id=u%2F1&session=tok", {}},
      {"getClans", [&] { api->getClans(ok, ok); }, M::Get, kHost + "clans/quintarels?user_id=u%2F1&session=tok", {}},
      {"slotsBet", [&] { api->slotsBet(3, {{"wager", 1}}, ok, ok); }, M::Post, kHost + "slots/3/bet",
       {{"wager", 1}, {"currency", "GBP"}, {"economy", "real"}, {"app_id", "quintarels"}}},
      {"submitBlackjackOutcome", [&] { api->submitBlackjackOutcome(10, "win", 20, 5, 0); }, M::Post,
       kHost + "quintarels/u%2F1/outcomes", {{"wager", 10}, {"outcome", "win"}, {"clan_id", nullptr}}},
      {"submitCasinoOutcome", [&] { api->submitCasinoOutcome(10, "win", 20, 5, 0, "blackjack"); }, M::Post,
       kHost + "quintarels/u%2F1/outcomes", {{"game_type", "blackjack"}}},
      {"createGame", [&] { api->createGame(game, ok, ok); }, M::Post, kHost + "games/u%2F1",
       {{"game", game.record}, {"user_id", "u/1"}}},
      {"updateGame", [&] { api->updateGame(game, ok, ok); }, M::Post, kHost + "games/g%207", {{"game", game.record}}},
      {"getGames", [&] { api->getGames(ok, ok); }, M::Get, kHost + "games/u%2F1?user_id=u%2F1&session=tok", {}},
      {"createRandomGame", [&] { api->createRandomGame({{"x", 1}}, ok, ok); }, M::Post, kHost + "games/random/game",
       {{"x", 1}, {"user_id", "u/1"}, {"app_id", "quintarels"}}},
      {"deleteGame", [&] { api->deleteGame(game); }, M::Delete, kHost + "games/u%2F1/game/g%207",
       {{"user_id", "u/1"}, {"app_id", "quintarels"}}},
      {"nudgeGame", [&] { api->nudgeGame(game); }, M::Post, kHost + "games/nudge/g%207", {{"game", game.record}}},
  };
  for (const auto& c : cases) {
    std::size_t before = transport->sent().size();
    c.call();
    // Exactly one request per call. The check is fatal because last() would otherwise return the
    // request of the row before.
    ASSERT_EQ(transport->sent().size(), before + 1) << c.name;
    const http::Request& r = transport->last()->request;
    EXPECT_EQ(r.method, c.method) << c.name;
    EXPECT_EQ(r.url, c.url) << c.name;
    // GET rows carry their data in the URL, so no body is parsed for them.
    if (c.method != M::Get) {
      EXPECT_TRUE(holds(platform::parseJson(r.body), c.body)) << c.name;
    }
  }
}

TEST_F(ApiManager, DeviceBlocksFollowTheSystem) {
  for (const char* system : {"Android", "iOS"}) {
    // Changes the device facts in place, so the same player and manager serve both rounds.
    platform::device::mutableFacts().systemName = system;
    bool ios = std::string(system) == "iOS";
    api->createUser(nullptr, nullptr);
    Value body = platform::parseJson(transport->last()->request.body);
    // iOS adds two members to the block: 9 against 7 here, and 14 against 12 for a purchase below.
    EXPECT_EQ(body["device"].size(), ios ? 9u : 7u) << system;
    EXPECT_EQ(body["user"]["game_data"].size(), 5u);
    // The session may be absent from this body, but if it is there it must be the current token.
    EXPECT_FALSE(body.contains("session") && body["session"] != "tok");
    // createUser above runs without an id; the purchase and token paths below contain one.
    u().setUserId("u1");
    api->createPurchase("p", 1, 1, "USD");
    body = platform::parseJson(transport->last()->request.body);
    EXPECT_EQ(body["device"].size(), ios ? 14u : 12u) << system;
    api->setToken("");
    body = platform::parseJson(transport->last()->request.body);
    // An empty token is still sent as a member, not left out.
    EXPECT_EQ(body["device"]["token"], "");
    EXPECT_EQ(body["device"].size(), 8u);
    // Takes the id away again so that the second system also begins with a player who has none.
    u().getUserData().erase("user_id");
  }
}

TEST_F(ApiManager, CallsWithoutAUserId) {
  platform::LogCapture log;
  // The player from SetUp has no id yet. These two calls give up with a log line, and the null
  // callbacks are accepted.
  api->updateGameData(nullptr, nullptr);
  api->updateDailyBonus();
  EXPECT_TRUE(transport->sent().empty());
  EXPECT_TRUE(log.contains("no userId for update game data"));
  EXPECT_TRUE(log.contains("no userId for update daily bonus data"));
  EXPECT_TRUE(log.contains("****************Error****************"));
  // A call whose path needs the id tells its caller, on a later frame.
  int failures = 0;
  // Counts only a reply that has an error member, so a call with any other value would leave the
  // total at 0.
  api->updateProfile(nullptr, [&](const Value& v) { failures += v.contains("error"); });
  // Still 0 right after the call: the caller is not called back from inside its own request, only
  // once the frame below has run.
  EXPECT_EQ(failures, 0);
  platform::loop().runFrame(16);
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(transport->sent().empty());
  // getUser and setToken fall back to "error" in the path and still send.
  api->getUser(nullptr, nullptr);
  EXPECT_EQ(transport->last()->request.url, kHost + "users/error?app_id=quintarels&session=tok");
  api->setToken("t");
  EXPECT_EQ(transport->last()->request.url, kHost + "users/error/device/token?app_id=quintarels");
}

// Before there is a player the calls send a stand-in's record: the one of this start.
TEST_F(ApiManager, ThePlayersStandInIsMadeAfreshEachStart) {
  auto sentPicture = [&](const char* picture) {
    start();
    // Must follow start(), which resets process state, and precede buyGift, whose body takes the
    // picture from these defaults.
    engine::User::recordDefaults = [picture] { return engine::RecordDefaults{"1.0", "app", "cards", picture}; };
    api->buyGift("g1", "p2");
    return platform::parseJson(transport->last()->request.body)["from_user_picture"];
  };
  EXPECT_EQ(sentPicture("first.png"), "first.png");
  EXPECT_EQ(sentPicture("second.png"), "second.png");
}

TEST_F(ApiManager, OwnLoggingCallsLogTheirReply) {
  u().setUserId("u1");
  platform::LogCapture log;
  // Replies are queued ahead of the calls and used in order: the 200 goes to the daily bonus, the
  // 500 to the like.
  transport->queue(http::FakeTransport::reply(200, "{}"));
  api->updateDailyBonus();
  transport->queue(http::FakeTransport::reply(500, ""));
  api->likePlayer("p");
  // One frame is enough to deliver both replies; neither call takes a callback, so the log is the
  // only trace of the outcome.
  platform::loop().runFrame(16);
  EXPECT_TRUE(log.contains("daily bonus success"));
  EXPECT_TRUE(log.contains("liked failure"));
}

}  // namespace
