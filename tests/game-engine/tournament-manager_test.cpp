/*
 * Exercises the tournament manager in its two roles: keeping win and loss tallies per opponent in
 * the user's game data, and calling the server's tournament page. Requests go to a fake transport,
 * where replies are queued before the call and delivered when the loop is advanced. The last good
 * replies are held in static members, which a failed call must leave as they were.
 */
#include "game-engine/tournament-manager.h"

#include "progression-fixture.h"

using engine::TournamentManager;
using platform::Value;
namespace http = platform::http;

namespace {

class TournamentManagerTest : public progressiontest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    engine::requireModule(engine::kTournamentManagerModule);  // loads the player module first: a new record
    engine::globalAppUser = std::make_unique<engine::User>();
    u().setUserId("7");
  }
};

TEST_F(TournamentManagerTest, TalliesPerOpponentAndTotals) {
  TournamentManager::addWin("ann");
  TournamentManager::addWin("ann");
  TournamentManager::addLoss("ann");
  TournamentManager::addWin("bob");
  TournamentManager::addWin("bob");
  TournamentManager::addLoss("bob");
  TournamentManager::addLoss("bob");  // even: counts as won
  TournamentManager::addLoss("cat");
  // Ann stands at 2 to 1, bob at 2 to 2 and cat at 0 to 1. Opponents with at least as many wins as
  // losses are counted as won, so the totals are 2 won and 1 lost. Counted by single games, 2 + 2
  // = 4 were won out of 3 + 4 + 1 = 8.
  EXPECT_EQ(TournamentManager::getWins("ann"), 2);
  EXPECT_EQ(TournamentManager::getLosses("ann"), 1);
  EXPECT_EQ(TournamentManager::getTotalWins(), 2);
  EXPECT_EQ(TournamentManager::getTotalLosses(), 1);
  EXPECT_EQ(TournamentManager::getGamesWon(), 4);
  EXPECT_EQ(TournamentManager::getGamesPlayed(), 8);
  EXPECT_EQ(gd()["tournament_data"]["ann"], (Value{{"wins", 2}, {"losses", 1}}));

  // Reading a stranger leaves an empty entry that counts nowhere.
  EXPECT_EQ(TournamentManager::getWins("dan"), 0);
  EXPECT_EQ(gd()["tournament_data"]["dan"], Value::object());
  // Dan's empty entry is not taken for an even score, so the sum stays at 2 + 1 = 3.
  EXPECT_EQ(TournamentManager::getTotalWins() + TournamentManager::getTotalLosses(), 3);

  // A reply never changes the device's tallies.
  u().updateUserObject({{"game_data", {{"tournament_data", {{"ann", {{"wins", 99}}}}}}}});
  EXPECT_EQ(TournamentManager::getWins("ann"), 2);

  TournamentManager::resetTournament();
  EXPECT_EQ(TournamentManager::getTotalWins(), 0);
  EXPECT_EQ(TournamentManager::getGamesPlayed(), 0);
}

TEST_F(TournamentManagerTest, RefusedOpponentIdsChangeNothing) {
  // Empty text, a number and null are all refused; 12 is not turned into the text "12".
  for (const Value& id : {Value(""), Value(12), Value()}) {
    TournamentManager::addWin(id);
    TournamentManager::addLoss(id);
    EXPECT_EQ(TournamentManager::getWins(id), 0);
  }
  // Reading with a refused id doesn't even create the container, whereas reading an unknown but
  // valid id leaves an empty entry behind.
  EXPECT_FALSE(gd().contains("tournament_data"));
  EXPECT_TRUE(log.contains("AHHHHHHHHHHHHHHHHH\taddWin"));
  EXPECT_TRUE(log.contains("AHHHHHHHHHHHHHHHHH\taddLoss"));
}

TEST_F(TournamentManagerTest, CallsGoToTournamentPhpWithTheirActions) {
  TournamentManager::getTournaments({});
  TournamentManager::getTournament("t 1", {});
  TournamentManager::joinTournament("t 1");
  // The requests are recorded as soon as they are made, without advancing the loop, so their
  // indexes follow the order of the calls.
  ASSERT_EQ(transport->sent().size(), 3u);
  const auto& list = transport->sent()[0].request;
  EXPECT_EQ(list.method, http::Method::Get);
  EXPECT_EQ(list.url.substr(0, list.url.find('?')), progressiontest::kServerRoot + "/tournament.php");
  EXPECT_NE(list.url.find("action=getAll"), std::string::npos);
  EXPECT_NE(list.url.find("user_id=7"), std::string::npos);
  // The ampersand matters: without it the search would also match action=getAll.
  EXPECT_NE(transport->sent()[1].request.url.find("action=get&"), std::string::npos);
  // The space in the id is form-encoded as a plus sign, here in the query and below in the body.
  EXPECT_NE(transport->sent()[1].request.url.find("id=t+1"), std::string::npos);
  const auto& join = transport->sent()[2].request;
  EXPECT_EQ(join.method, http::Method::Post);
  for (const char* field : {"action=join", "id=t+1", "user_id=7", "session=tok"})
    EXPECT_NE(join.body.find(field), std::string::npos) << field << " in " << join.body;
}

TEST_F(TournamentManagerTest, EachReplyReachesItsOwnCaller) {
  // Replies are handed out in the order queued, so this one answers getTournaments and the next
  // one getTournament.
  transport->queue(http::FakeTransport::reply(200, R"({"tournaments": [{"id": 1}]})"));
  transport->queue(http::FakeTransport::reply(200, R"({"tournament": {"id": 2}})"));
  std::vector<std::string> heard;
  TournamentManager::getTournaments([&](const Value& r) { heard.push_back("list " + r.dump()); });
  TournamentManager::getTournament(2, [&](const Value& r) { heard.push_back("one " + r.dump()); });
  platform::loop().advance(20);
  // The list's caller is only told that the list has come and gets null; the data is read from
  // tournaments. The caller for a single tournament gets the whole reply, while the manager keeps
  // just the inner object.
  EXPECT_EQ(heard, (std::vector<std::string>{"list null", R"(one {"tournament":{"id":2}})"}));
  EXPECT_EQ(TournamentManager::tournaments, Value::array({{{"id", 1}}}));
  EXPECT_EQ(TournamentManager::getReceivedTournament(), (Value{{"id", 2}}));
}

TEST_F(TournamentManagerTest, FailuresOnlyLogAndKeepEarlierReplies) {
  // Earlier results are planted first, so that keeping them can be told apart from never having
  // set anything.
  TournamentManager::tournaments = Value::array({1});
  TournamentManager::receivedTournament = Value{{"id", 1}};
  // The status is 200 in all three replies; the error field alone makes them failures.
  for (int i = 0; i < 3; ++i) transport->queue(http::FakeTransport::reply(200, R"({"error": "nope"})"));
  int calls = 0;
  TournamentManager::getTournaments([&](const Value&) { ++calls; });
  TournamentManager::getTournament(1, [&](const Value&) { ++calls; });
  TournamentManager::joinTournament(1);
  platform::loop().advance(20);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(TournamentManager::tournaments, Value::array({1}));
  EXPECT_EQ(TournamentManager::receivedTournament, (Value{{"id", 1}}));
  for (const char* line : {"failed to get tournaments", "get tournament failure", "failed to join tournament"})
    EXPECT_TRUE(log.contains(line)) << line;
  EXPECT_EQ(transport->sent().size(), 3u);  // the failed join sends no save
}

TEST_F(TournamentManagerTest, AJoinSendsTheGameData) {
  transport->queue(http::FakeTransport::reply(200, R"({"success": true})"));
  TournamentManager::joinTournament(5);
  platform::loop().advance(20);
  // The save follows the join once the reply is in, so it is the request at index 1. More requests
  // may come after it.
  ASSERT_GE(transport->sent().size(), 2u);
  EXPECT_NE(transport->sent()[1].request.url.find("game_data"), std::string::npos);
}

}  // namespace
