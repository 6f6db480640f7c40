/*
 * Tests a turn-based game record and the factory that caches such records, with a fake transport
 * in place of a server. A test usually builds games through the fixture's helper, hands them to
 * the factory's static list, then reads back the list or the requests the transport recorded. The
 * factory, the request roots and the user's defaults are static state, so SetUp has to prepare
 * them before a test body uses them. Where a reply is queued or held back, the test advances the
 * loop before checking its effect.
 */
#include "game-engine/game.h"

#include <set>

#include "app-config.h"
#include "game-engine/game-factory.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/user-defaults.h"
#include "platform/system/dialogs.h"
#include "platform/system/reachability.h"
#include "progression-fixture.h"

using platform::Value;
namespace http = platform::http;

namespace {

const std::string kPlainRoot = "http://game.maker.test";

// Two aliases below give this one fixture the suite names Game and GameFactory. Inside the tests
// the bare names therefore mean the fixture, and the tested classes have to be written with
// engine:: in front.
class GameFixture : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::requireModule(engine::kUserDefaultsModule);
    engine::requireModule(engine::kGameFactoryModule);
    // The lambda reads secureRoot at each call, so a test can change the root halfway through. It
    // declares no return type, so its branches must all give a std::string; an unlisted name gives
    // an empty one.
    engine::RequestManager::serverRoot = [this](std::string_view name) {
      if (name == "HOST_NAME") return progressiontest::kHost;
      if (name == "SERVER_ROOT") return secureRoot;
      if (name == "SERVER_ROOT_NON_SECURE") return kPlainRoot;
      return std::string();
    };
    // The id and the token below are the parts of the fetch address checked later:
    // /api/7/games?session=tok.
    u().setUserId("7");
    engine::UserDefaults::setValue("KORVANEL_SESSION_TOKEN", "tok");
  }
  // Id and turn are written last, so they win over the same keys in more. The turn number is what
  // decides between two copies of a game in the cache.
  static std::shared_ptr<engine::Game> game(const std::string& id, std::int64_t turn, Value more = Value::object()) {
    more["game_id"] = id;
    more["current_turn_no"] = turn;
    return std::make_shared<engine::Game>(more);
  }
  // A registration under this app's id that makes plain games and counts its calls.
  void registerOwnKind() {
    // The first callback serves createGame and stores one row per call: first player's id, first
    // player's name, second player's id, type. The second serves getGame and counts in inits. Both
    // capture this, so the registration may be used only while the fixture lives.
    engine::GameFactory::registerGame(
        APP_ID_QUINTARELS,
        [this](engine::GameFactory&, const engine::GameFactory::Player& one, const engine::GameFactory::Player& two, const Value& type) {
          created.push_back({one.id, one.name, two.id, type});
          return std::make_shared<engine::Game>();
        },
        [this](engine::GameFactory&, const Value& record) {
          ++inits;
          return std::make_shared<engine::Game>(record);
        });
  }
  std::string secureRoot = progressiontest::kServerRoot;
  std::vector<std::vector<Value>> created;
  int inits = 0;
};

using Game = GameFixture;

TEST_F(Game, NewRecordHasItsStartingValues) {
  engine::Game g;
  EXPECT_EQ(g.record["current_turn_no"], 1);
  EXPECT_EQ(g.record["game_status"], "INITIAL_STATUS");
  EXPECT_EQ(g.record["current_player"], Value::object());
  EXPECT_EQ(g.record["next_player"], Value::object());
  EXPECT_EQ(g.record["app_id"], APP_ID_QUINTARELS);
  EXPECT_EQ(g.record["creation_date"], static_cast<std::int64_t>(progressiontest::kNow));
  // The players list is absent from a new record; the round-trip test below shows it being added
  // when a record is sent.
  EXPECT_FALSE(g.record.contains("players"));
  // The current player is an empty object at this point, and asking for its id gives null instead
  // of failing.
  EXPECT_TRUE(g.getCurrentPlayerId().is_null());
  EXPECT_EQ(std::string(engine::GAME_ENDED_NOT_VIEWED_STATUS), "GAME_ENDED_NOT_VIEWED_STATUS");
}

TEST_F(Game, GuidsAreDistinctEvenWithTheSameSeedAndUsableAsPathSegments) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    // An id drawn from the seeded generator alone would repeat in each round, so 50 distinct ids
    // show that something else goes into it.
    platform::seedRandom(1);  // two devices started in the same second
    std::string id = engine::Game().getGameId();
    // 36 characters are the 32 hex digits and 4 hyphens of a UUID. The version digit opens the
    // third group, at index 8 + 1 + 4 + 1 = 14.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(engine::RequestManager::pathSegment(id), id);
    EXPECT_EQ(id[14], '4');
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST_F(Game, TwoEndTurnsBringThePlayersBack) {
  engine::Game g;
  g.record["current_player"] = {{"player_id", "7"}};
  g.record["next_player"] = {{"player_id", "9"}};
  platform::setDeviceTimeSeconds(progressiontest::kNow + 60);
  // Each end of turn swaps the current and next players and raises the turn number by one: 1
  // becomes 2 here and 3 after the second call.
  g.endTurn();
  EXPECT_EQ(g.getCurrentPlayerId(), "9");
  EXPECT_EQ(g.record["last_turn_date"], static_cast<std::int64_t>(progressiontest::kNow + 60));
  g.endTurn();
  EXPECT_EQ(g.getCurrentPlayerId(), "7");
  EXPECT_EQ(g.getNextPlayerId(), "9");
  EXPECT_EQ(g.record["current_turn_no"], 3);
}

TEST_F(Game, ServerRecordRoundTripsWithUnknownKeysKept) {
  Value fromServer = platform::parseJson(
      R"({"game_id":"g1","current_turn_no":4,"current_player":{"player_id":"7","tiles":[1,2]},)"
      R"("next_player":{"player_id":"9"},"board":{"cells":[0,1,0]},"extra":null})");
  // The record keeps the JSON it was given, so keys the engine doesn't know, the nested board and
  // even a null value go out again unchanged. Sending adds just the players list, current player's
  // id first.
  engine::Game g(fromServer);
  g.saveToServer(nullptr, nullptr);
  Value sent = sentBody(*transport->last())["game"];
  Value expected = fromServer;
  expected["players"] = {"7", "9"};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(transport->last()->request.url, progressiontest::kHost + "games/g1");
}

TEST_F(Game, ProcessTurnKeepsAHigherCachedCopyAndStillSendsTheTurn) {
  // The cached copy is at turn 5 and the local one at 3. The first processTurn raises the local
  // one to 4, still below 5, so the cache stays as it is; the second raises it to 5, and a tie
  // goes to the incoming copy.
  engine::GameFactory::saveGame(game("g1", 5, {{"mark", "cached"}}));
  auto g = game("g1", 3);
  g->processTurn();
  EXPECT_EQ(engine::GameFactory::getGames()->at("g1")->record["mark"], "cached");
  ASSERT_NE(transport->last(), nullptr);
  EXPECT_EQ(transport->last()->request.url, progressiontest::kServerRoot + "/api/" + KORVANEL_API_UPDATE_GAME);
  EXPECT_EQ(g->record["current_turn_no"], 4);
  // The helper's record has no such key, so it was added while the turn was processed.
  EXPECT_TRUE(g->record.contains("app_display_name"));

  // A turn that catches up replaces the cached copy with the very object.
  g->processTurn();
  // This compares shared pointers: the cache must hold this object itself, not an equal copy.
  EXPECT_EQ(engine::GameFactory::getGames()->at("g1"), g);
}

TEST_F(Game, FailedTurnSaveShowsSendError) {
  // The error text in the reply body becomes the dialog's message, and the transaction manager
  // remembers the failure as well.
  transport->queue(http::FakeTransport::reply(500, R"({"error":"busy"})"));
  game("g1", 1)->processTurn();
  platform::loop().advance(20);
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->title, "Send Error");
  EXPECT_EQ(platform::dialogs::top()->message, "busy");
  EXPECT_TRUE(engine::TransactionManager::isTurnSentError());
}

using GameFactory = GameFixture;

TEST_F(GameFactory, MergeKeepsTheHigherTurnAndTiesGoToTheIncomingCopy) {
  auto held = game("g1", 5);
  engine::GameFactory::saveGame(held);
  // Turn 4 against the held 5 is dropped. Turn 5 against 5 further down replaces the held copy.
  engine::GameFactory::saveGame(game("g1", 4));
  EXPECT_EQ(engine::GameFactory::getGames()->at("g1"), held);
  auto tie = game("g1", 5);
  engine::GameFactory::saveGame(tie);
  EXPECT_EQ(engine::GameFactory::getGames()->at("g1"), tie);
  // Deleting the last game leaves an empty list, which still counts as having games; clear removes
  // the list itself. The count is 0 either way, but without a list that is also logged.
  engine::GameFactory::deleteGame(*tie);
  EXPECT_TRUE(engine::GameFactory::hasGames());
  EXPECT_EQ(engine::GameFactory::getGameCount(), 0u);
  engine::GameFactory::clear();
  EXPECT_FALSE(engine::GameFactory::hasGames());
  EXPECT_EQ(engine::GameFactory::getGameCount(), 0u);
  EXPECT_TRUE(log.contains("nil gameList"));
}

TEST_F(GameFactory, BlockingFetchMovesToTheSecureRootAndCachesTheList) {
  // The answer is keyed on the address without its query, yet it serves the request that ends in
  // ?session=tok.
  transport->answer(progressiontest::kServerRoot + "/api/7/games",
                    http::FakeTransport::reply(200, R"({"games":[{"game_id":"a","current_turn_no":2},)"
                                                    R"({"game_id":"b","current_turn_no":1}],"pending":[{"id":3}]})"));
  auto* list = engine::GameFactory::getAllActiveGames();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size(), 2u);
  ASSERT_EQ(transport->sent().size(), 1u);
  const auto& req = transport->sent()[0].request;
  EXPECT_EQ(req.url, progressiontest::kServerRoot + "/api/7/games?session=tok");
  EXPECT_EQ(req.userAgent, engine::GAME_CLIENT_USER_AGENT);
  EXPECT_EQ(req.headers, (http::Headers{{"App-ID", APP_ID_QUINTARELS}}));
  EXPECT_EQ(engine::GameFactory::getPendingGames(), Value::array({{{"id", 3}}}));
  EXPECT_TRUE(engine::GameFactory::gamesRetreived());
  // Cached: no second request.
  engine::GameFactory::getAllActiveGames();
  EXPECT_EQ(transport->sent().size(), 1u);
}

TEST_F(GameFactory, NoTokenOverPlainHttpAndNoneWhenStoredEmpty) {
  // With the secure root empty the fetch falls back to the plain one. The stored token must then
  // stay out of the address.
  secureRoot = "";
  transport->answer(kPlainRoot, http::FakeTransport::reply(200, R"({"games":[]})"));
  engine::GameFactory::getAllActiveGames();
  EXPECT_EQ(transport->sent().back().request.url, kPlainRoot + "/api/7/games");
  // An empty games array leaves the list absent, so the next call fetches again.
  EXPECT_FALSE(engine::GameFactory::hasGames());
  secureRoot = progressiontest::kServerRoot;
  engine::UserDefaults::setValue("KORVANEL_SESSION_TOKEN", "");
  transport->answer(progressiontest::kServerRoot, http::FakeTransport::reply(200, "null"));
  // This second fetch uses the secure root, but the stored token is empty, so the session
  // parameter is left out altogether instead of being sent without a value.
  engine::GameFactory::getAllActiveGames();
  EXPECT_EQ(transport->sent().back().request.url, progressiontest::kServerRoot + "/api/7/games");
  EXPECT_EQ(transport->sent().size(), 2u);
}

TEST_F(GameFactory, BadRepliesChangeNothingButMarkTheFetch) {
  engine::GameFactory::saveGame(game("held", 1));
  // The starting value 1 makes the change visible: the last body in the loop replaces it with 9,
  // while the held game has to survive all five.
  engine::GameFactory::pendingGames = Value::array({1});
  for (const char* body : {"", "null", "<html>", "[1,2]", R"({"pending":[9]})"}) {
    // The body is put straight into the response field and the processing step called by hand, so
    // no request is involved.
    engine::GameFactory::activeGamesResponse = body;
    engine::GameFactory::processActiveGamesResponse();
  }
  EXPECT_EQ(engine::GameFactory::getGameCount(), 1u);
  // An object without games still takes its pending value.
  EXPECT_EQ(engine::GameFactory::getPendingGames(), Value::array({9}));
  // The fetch counts as done even though none of the bodies brought a list of games.
  EXPECT_TRUE(engine::GameFactory::gamesRetreived());
}

TEST_F(GameFactory, OfflineOrWithoutUserNothingIsRequested) {
  platform::reachability::setOverride(platform::reachability::ConnectionType::None);
  EXPECT_EQ(engine::GameFactory::getAllActiveGames(), nullptr);
  // An empty optional lifts the override, so the next call gets past the connection check and
  // stops at the missing user id instead.
  platform::reachability::setOverride(std::nullopt);
  u().setUserId(Value());
  EXPECT_EQ(engine::GameFactory::getAllActiveGames(), nullptr);
  EXPECT_TRUE(log.contains("no user id yet!"));
  engine::GameFactory::updateActiveGames();
  // One check at the end covers all three calls: offline, blocking without a user, and refresh
  // without a user.
  EXPECT_TRUE(transport->sent().empty());
}

TEST_F(GameFactory, RefreshMergesIntoTheListOfThatMoment) {
  // Holding the reply leaves time to change the list while the request is under way. The local
  // game is saved and the list cleared before the answer comes, so the merge has to start a new
  // list with "s" alone and must not bring "local" back.
  transport->hold(true);
  engine::GameFactory::updateActiveGames();
  ASSERT_EQ(transport->sent().size(), 1u);
  EXPECT_EQ(transport->sent()[0].request.url, progressiontest::kServerRoot + "/api/7/games?session=tok");
  // Unlike the blocking fetch, the refresh sends no App-ID header.
  EXPECT_TRUE(transport->sent()[0].request.headers.empty());
  engine::GameFactory::saveGame(game("local", 1));
  engine::GameFactory::clear();
  transport->reply(transport->sent()[0].id, http::FakeTransport::reply(200, R"({"games":[{"game_id":"s"}]})"));
  platform::loop().advance(20);
  ASSERT_TRUE(engine::GameFactory::hasGames());
  EXPECT_EQ(engine::GameFactory::getGameCount(), 1u);
  EXPECT_EQ(engine::GameFactory::getGames()->count("s"), 1u);
}

TEST_F(GameFactory, CreateAndInitGoThroughTheOwnAppsRegistration) {
  EXPECT_EQ(engine::GameFactory::createGame("x", "y", "z", "9", "Bo", "p.png", engine::OPPONENT_TYPE_RANDOM, "t"), nullptr);
  // A registration for another app must not be picked up; its callbacks are null, so using it
  // could not make a game.
  engine::GameFactory::registerGame("other-app", nullptr, nullptr);
  registerOwnKind();
  u().setDisplayName("Ann");
  u().getProfile()["facebook_name"] = "Ann F";
  auto g = engine::GameFactory::createGame("x", "y", "z", "9", "Bo", "p.png", engine::OPPONENT_TYPE_FACEBOOK, "t");
  ASSERT_NE(g, nullptr);
  // For a Facebook opponent the first player goes by the profile's facebook_name, "Ann F"; for a
  // random one by the display name, "Ann".
  EXPECT_EQ(created[0], (std::vector<Value>{"7", "Ann F", "9", engine::OPPONENT_TYPE_FACEBOOK}));
  engine::GameFactory::createGame("x", "y", "z", "9", "Bo", "p.png", engine::OPPONENT_TYPE_RANDOM, "t");
  EXPECT_EQ(created[1][1], "Ann");
  // Made games wait in localGames until their first processed turn.
  EXPECT_EQ(engine::GameFactory::localGames.count(g->getGameId()), 1u);
  EXPECT_FALSE(engine::GameFactory::hasGames());
}

TEST_F(GameFactory, GetGameByAppIdOrKindAndNextGameSkipsEndedOnes) {
  registerOwnKind();
  int spins = 0;
  // An initializer set for a kind is chosen by the record's game_type. It captures the local
  // counter by reference, so it must not be called once this test has ended.
  engine::GameFactory::kindInits[engine::SPIN_TO_WIN_GAME_TYPE] = [&](const Value& r) {
    ++spins;
    return std::make_shared<engine::Game>(r);
  };
  engine::GameFactory::saveGame(game("a", 1, {{"app_id", "x"}}));
  engine::GameFactory::saveGame(game("b", 1, {{"game_type", engine::SPIN_TO_WIN_GAME_TYPE}}));
  engine::GameFactory::saveGame(game("c", 1, {{"game_type", "unknown"}}));
  EXPECT_NE(engine::GameFactory::getGame("a"), nullptr);
  EXPECT_NE(engine::GameFactory::getGame("b"), nullptr);
  EXPECT_NE(engine::GameFactory::getGame("c"), nullptr);
  EXPECT_EQ(engine::GameFactory::getGame("zzz"), nullptr);
  // Game b goes to its kind's initializer, while a and c, with another app id and an unknown kind,
  // fall back to this app's registration. The missing id reaches neither.
  EXPECT_EQ(inits, 2);
  EXPECT_EQ(spins, 1);
  EXPECT_EQ(engine::GameFactory::localGames.count("b"), 0u);

  engine::GameFactory::clear();
  // Neither saved game qualifies: the first is the user's turn but has ended, the second is still
  // going but waits for player 9.
  engine::GameFactory::saveGame(game("ended", 2, {{"current_player", {{"player_id", "7"}}}, {"game_status", "GAME_ENDED_STATUS"}}));
  engine::GameFactory::saveGame(game("theirs", 2, {{"current_player", {{"player_id", "9"}}}}));
  EXPECT_EQ(engine::GameFactory::getNextGame(), nullptr);
  EXPECT_TRUE(log.contains("Did not find game in getNextGame"));
  // An ended game the user hasn't viewed yet does count as the next game, unlike one with plain
  // GAME_ENDED_STATUS.
  engine::GameFactory::saveGame(game("mine", 2, {{"current_player", {{"player_id", "7"}}},
                                         {"game_status", "GAME_ENDED_NOT_VIEWED_STATUS"}}));
  ASSERT_NE(engine::GameFactory::getNextGame(), nullptr);
  EXPECT_EQ(engine::GameFactory::getNextGame()->getGameId(), "mine");
}

}  // namespace
