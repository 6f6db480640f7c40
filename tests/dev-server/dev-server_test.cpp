// Raw HTTP against the development server, started in-process on a free loopback port.
#include "dev-server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/sha.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "build-paths.h"
#include "game-engine/config-keys.h"
#include "app-config.h"
#include "game-engine/korvanel-api.h"
#include "temp-folder.h"

namespace {

using Json = nlohmann::ordered_json;

// Server times and the steps given to advanceClock() are in seconds, so a day is 86400 of them.
constexpr std::int64_t kDay = 86400;
const std::string kConfig = std::string(TP_SOURCE_DIR) + "/data/config.json";

// A player as the creation reply names it: the id is decimal text, which the database checks turn
// back into an integer, and the token is what later requests present as their session.
struct Player {
  std::string id;
  std::string token;
};

// Runs a new server and client for each test, in memory unless the test calls startServer() again
// with a file. The helpers build paths and requests from a Player, so a test can mix one player's
// path with another's token. googletest makes a new fixture object for each test, so records held
// in memory do not carry over.
class DevServer : public ::testing::Test {
 protected:
  void SetUp() override { startServer(":memory:"); }

  // May be called again within a test: assigning the new server destroys the one before, and the
  // client is remade because it is bound to one port. A failed ASSERT_ here leaves this helper but
  // not the test that called it.
  void startServer(const std::string& db,
                   const std::string& socialFixture = std::string(TP_SOURCE_DIR) + "/data/social-network.json") {
    devserver::Options o;
    o.dbPath = db;
    o.configPath = kConfig;
    o.socialFixturePath = socialFixture;
    server = std::make_unique<devserver::DevServer>(o);
    ASSERT_TRUE(server->start());
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }

  // An empty token sends no session header at all, which is how the cases without a session are
  // made. The app id header goes with each post made here, while get() sends none.
  httplib::Result post(const std::string& path, const Json& body, const std::string& token = "") {
    httplib::Headers h;
    if (!token.empty()) h.emplace(HEADER_KEY_SESSION, token);
    h.emplace(HEADER_KEY_APP_ID, APP_ID_QUINTARELS);
    return client->Post(path.c_str(), h, body.dump(), "application/json");
  }

  httplib::Result get(const std::string& path, const std::string& token = "") {
    httplib::Headers h;
    if (!token.empty()) h.emplace(HEADER_KEY_SESSION, token);
    return client->Get(path.c_str(), h);
  }

  // A request that got no reply gives null, and a body that is not JSON gives nlohmann's discarded
  // value instead of an exception. On both, contains() is false, so a check for a key fails
  // plainly.
  static Json json(const httplib::Result& r) { return r ? Json::parse(r->body, nullptr, false) : Json(); }

  // An empty version leaves the app_version key out of the request altogether, instead of sending
  // it as empty text.
  httplib::Result create(const std::string& appVersion = "1.0") {
    Json gameData = {{"language", "en"}, {"country", "GB"}, {"timezone", 0}, {"app_name", "Tinsel Park"}};
    if (!appVersion.empty()) gameData["app_version"] = appVersion;
    return post(std::string("/v1/") + USERS_PATH + "?" + QUERY_PARAM_APP_ID + "=" + APP_ID_QUINTARELS,
                {{"user", {{"game_data", gameData}}}, {"device", {{"os_brand", "Android"}}}});
  }

  // The ASSERT_ macros need a void function, so the check here is an EXPECT_. After a failed
  // creation the get() calls throw on the absent strings, and the test ends there.
  Player newPlayer() {
    auto r = create();
    EXPECT_TRUE(r && r->status == 200);
    Json j = json(r);
    return {j["user"]["user_id"].get<std::string>(), j["session"].get<std::string>()};
  }

  // The last argument is appended as it stands, so it must bring its own "/" or "?".
  // gameDataPath() hands its own through in the same way, after the app id.
  static std::string userPath(const Player& p, const std::string& below = "") {
    return std::string("/v1/") + USERS_PATH + "/" + p.id + below;
  }
  static std::string gameDataPath(const Player& p, const std::string& below = "") {
    return userPath(p, std::string("/") + GAME_DATA_PATH + "/" + APP_ID_QUINTARELS + below);
  }

  // Reads the record back with the player's own token, so that a check after a write sees what the
  // server kept and not only what it replied.
  Json fetch(const Player& p) {
    auto r = get(userPath(p, std::string("?") + QUERY_PARAM_APP_ID + "=" + APP_ID_QUINTARELS), p.token);
    EXPECT_TRUE(r && r->status == 200);
    return json(r)["user"];
  }

  // Posts a score in the player's own name and with its own session. On the boards of coins and
  // cards the score adds to the player's total, so two calls with 100 and 50 make 150.
  void addScore(const Player& p, const std::string& board, int score) {
    auto r = post(std::string("/v1/") + LEADERBOARDS_PATH + "/" + board + "/" + SCORES_CUMULATIVE_PATH,
                  {{"action", "highscore"}, {"l", board}, {"score", score}, {"user_id", p.id}}, p.token);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
  }

  // A database file of the test's own, removed after it.
  std::string fileDatabase(const std::string& name) {
    // The process id in the name keeps test runs that overlap on one machine out of each other's
    // folder.
    scratch = std::filesystem::temp_directory_path() / ("devserver-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    return (scratch / "dev.db").string();
  }
  void TearDown() override {
    if (scratch.empty()) return;
    // The server goes before the folder does, so that it is no longer running on the database when
    // the files are removed. Tests that never called fileDatabase() have an empty path and
    // returned above.
    server.reset();
    std::filesystem::remove_all(scratch);
  }

  std::unique_ptr<devserver::DevServer> server;
  std::unique_ptr<httplib::Client> client;
  std::filesystem::path scratch;
};

TEST_F(DevServer, CreatesAPlayerAndServesItOnlyWithItsToken) {
  auto r = create();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  Json reply = json(r);
  Player p{reply["user"]["user_id"], reply["session"]};
  // The token is all a request needs to act as the player, so it has to be long; the test asks for
  // 32 characters or more.
  EXPECT_GE(p.token.size(), 32u);
  EXPECT_EQ(reply["user"]["game_data"]["level_number"], 1);
  for (const char* key : {"server_time", "server_next_midnight", "server_next_week"})
    EXPECT_TRUE(reply["user"][key].is_number_integer()) << key;

  EXPECT_EQ(fetch(p)["user_id"], p.id);

  Player other = newPlayer();
  EXPECT_NE(other.token, p.token);
  // The two refusals differ: 401 is for a request without a session the server knows, 403 for a
  // valid session that belongs to someone else. Each must also carry an error in its body.
  struct Case {
    const char* what;
    std::string token;
    int status;
  } cases[] = {{"no token", "", 401}, {"unknown token", std::string(64, 'a'), 401}, {"another player's", other.token, 403}};
  for (const auto& c : cases) {
    auto refused = get(userPath(p), c.token);
    ASSERT_TRUE(refused) << c.what;
    EXPECT_EQ(refused->status, c.status) << c.what;
    EXPECT_TRUE(json(refused).contains("error")) << c.what;
  }
  // A token in the query (the reads' `session` parameter) is accepted as the header is.
  EXPECT_EQ(get(userPath(p, "?session=" + p.token))->status, 200);
}

TEST_F(DevServer, RefusesCreationFromAnAppOlderThanTheMinimum) {
  // Takes effect on the running server, so the cases below need no restart.
  server->setMinAppVersion("1.2");
  // "1.10" is refused against a minimum of "1.2". The comparison is therefore not part by part,
  // where 10 would exceed 2. The empty version stands for a request that names none, and that is
  // refused too.
  struct Case {
    std::string version;
    bool accepted;
  } cases[] = {{"1.1", false}, {"1.10", false}, {"", false}, {"1.2", true}, {"2.0", true}};
  for (const auto& c : cases) {
    auto r = create(c.version);
    ASSERT_TRUE(r) << c.version;
    Json reply = json(r);
    if (c.accepted) {
      EXPECT_EQ(r->status, 200) << c.version;
      EXPECT_TRUE(reply.contains("session")) << c.version;
    } else {
      // The exact status is left open. What the refusal must carry is an error text and the
      // address to upgrade from.
      EXPECT_NE(r->status, 200) << c.version;
      EXPECT_TRUE(reply["error"].is_string()) << c.version;
      EXPECT_EQ(reply["upgrade_url"], "https://play.google.com/store/apps/details?id=com.tinselpark") << c.version;
    }
  }
}

TEST_F(DevServer, GameDataSaveRoundTripsAndRepliesWithTheWholeState) {
  Player p = newPlayer();
  // The save starts from the game data as served and sends it back whole with some keys changed,
  // so the keys the server owns travel along with the rest.
  Json gameData = fetch(p)["game_data"];
  gameData["premium_currency"] = 4321;
  gameData["xp"] = 90;
  gameData["stats"] = {{"quintarels_total_played", 7}};
  gameData["collections"] = {{"lucky_fruit", {{"items", {{"lucky_fruit_1", 2}}}, {"startTime", 1700000000}}}};
  gameData["last_award_time"] = 1700000123;
  gameData["cards_scratched"] = 999;  // counted by the server, not taken from a save

  auto r = post(gameDataPath(p), {{"game_data", gameData}}, p.token);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Json reply = json(r);
  EXPECT_EQ(reply["user_id"], p.id);
  EXPECT_TRUE(reply["profile"].is_object());
  EXPECT_TRUE(reply["server_time"].is_number_integer());
  EXPECT_TRUE(reply["game_data"]["daily_bonus"].contains("next_award_time"));

  Json fetched = fetch(p)["game_data"];
  // The same checks run on the reply and on a later read. A server that merely echoed the save
  // would pass the first and fail the second.
  for (const auto& g : {reply["game_data"], fetched}) {
    EXPECT_EQ(g["premium_currency"], 4321);
    EXPECT_EQ(g["xp"], 90);
    EXPECT_EQ(g["stats"], gameData["stats"]);
    EXPECT_EQ(g["collections"], gameData["collections"]);
    EXPECT_EQ(g["last_award_time"], 1700000123);
    // The save sent 999, but no card score was posted for this player, so the count stays 0.
    EXPECT_EQ(g["cards_scratched"], 0);
  }

  // A profile save replies with the state too, and keeps the server's own keys.
  auto pr = post(userPath(p, std::string("/") + PROFILE_PATH),
                 {{"profile", {{"display_name", "Holly"}, {"likes", 500}, {"facebook_token", "secret"}}}}, p.token);
  ASSERT_EQ(pr->status, 200);
  EXPECT_EQ(json(pr)["profile"]["display_name"], "Holly");
  // The profile save sent 500 likes and a social token. The likes stay at the server's own 0, and
  // the token must not come back in a reply.
  EXPECT_EQ(json(pr)["profile"]["likes"], 0);
  EXPECT_FALSE(json(pr)["profile"].contains("facebook_token"));
}

TEST_F(DevServer, HoldsTheOfferWallAwardUntilASaveSendsZero) {
  Player p = newPlayer();
  ASSERT_TRUE(server->grantTapjoyAward(p.id, 250));
  // The amount is held on the server and shown in the player's game data on each read. Reading it
  // does not use it up.
  EXPECT_EQ(fetch(p)["game_data"]["tapjoy_award"], 250);
  // A second grant before the credit adds to the first, by the admin call too.
  auto grant = client->Post("/admin/tapjoy", Json{{"user_id", p.id}, {"amount", 100}}.dump(), "application/json");
  ASSERT_TRUE(grant && grant->status == 200);
  EXPECT_EQ(fetch(p)["game_data"]["tapjoy_award"], 350);
  EXPECT_EQ(server->heldTapjoyAward(p.id), 350);

  Json gameData = {{"premium_currency", 1000}};
  // A save that does not mention the award leaves it held, since silence does not show that the
  // player was credited. The reply therefore still offers 250 + 100 = 350.
  EXPECT_EQ(json(post(gameDataPath(p), {{"game_data", gameData}}, p.token))["game_data"]["tapjoy_award"], 350);
  // Sending zero is the acknowledgement. After it the key disappears from the game data and does
  // not read as 0.
  gameData["tapjoy_award"] = 0;
  EXPECT_FALSE(json(post(gameDataPath(p), {{"game_data", gameData}}, p.token))["game_data"].contains("tapjoy_award"));
  EXPECT_FALSE(fetch(p)["game_data"].contains("tapjoy_award"));
}

TEST_F(DevServer, KeepsEverythingAcrossARestart) {
  TempFolder temp("devserver");
  const auto& dir = temp.path;
  std::filesystem::create_directories(dir);
  std::string db = (dir / "dev.db").string();
  // Replaces the in-memory server of SetUp() with one on a file, the only kind of database that
  // can outlive a stop.
  startServer(db);
  Player p = newPlayer();
  post(gameDataPath(p), {{"game_data", {{"premium_currency", 777}}}}, p.token);
  addScore(p, "VX_COINS", 40);
  server->stop();

  startServer(db);
  Json user = fetch(p);
  EXPECT_EQ(user["game_data"]["premium_currency"], 777);
  // The two values came by different ways, the currency through a save and the coins through a
  // score post, so the restart is checked for both.
  EXPECT_EQ(user["game_data"]["coins_won"], 40);
  // The folder object is destroyed at the end of this body, before the fixture's server, so the
  // server is stopped here first.
  server->stop();
}

// Sessions are stored as the SHA-256 of their tokens, so that the tokens of a database an
// earlier build wrote stay valid. More hashes than the server has workers: some worker
// hashes several.
TEST_F(DevServer, StoresEachSessionAsTheSha256OfItsToken) {
  std::string db = fileDatabase("sessions");
  startServer(db);
  std::vector<Player> players;
  for (int i = 0; i < 20; ++i) players.push_back(newPlayer());
  // Fetching with each token shows that looking a session up agrees with what creation stored.
  // fetch() itself checks for status 200.
  for (const Player& p : players) fetch(p);
  sqlite3* file = nullptr;
  // A second, read-only connection looks into the file while the server is still running on it.
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &file, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const Player& p : players) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(p.token.data()), p.token.size(), digest);
    std::string expected;
    // Each byte becomes two lowercase hex digits, the high half first: 0x3f gives "3" and then
    // "f". The 32 bytes of the digest make 64 characters.
    for (unsigned char c : digest) expected += "0123456789abcdef"[c >> 4], expected += "0123456789abcdef"[c & 15];
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(file, "SELECT token_hash FROM sessions WHERE user_id = ?", -1, &st, nullptr);
    // Ids are text in the JSON replies but integers in the tables, hence the conversion.
    sqlite3_bind_int64(st, 1, std::stoll(p.id));
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), expected) << p.id;
    sqlite3_finalize(st);
  }
  sqlite3_close(file);
}

// The boards and tallies are kept as scores come; a database written before they were
// (the development database of an earlier build) has them made from its scores.
TEST_F(DevServer, ADatabaseFromBeforeTheKeptTotalsReadsTheSame) {
  TempFolder temp("devserver-totals");
  const auto& dir = temp.path;
  std::filesystem::create_directories(dir);
  std::string db = (dir / "dev.db").string();
  startServer(db);
  Player a = newPlayer(), b = newPlayer();
  addScore(a, "VX_COINS", 100);
  addScore(a, "VX_COINS", 50);
  addScore(b, "VX_COINS", 120);
  addScore(a, "VX_CARDS", 3);
  server->advanceClock(2 * kDay);  // a day and a week apart: the periods differ
  addScore(b, "VX_COINS", 70);
  addScore(b, "VX_CARDS", 2);
  // Gathers all that the dropped tables feed: both boards in three periods, then five tallies for
  // each player. Comparing two such snapshots compares the lot at once.
  auto read = [&] {
    std::string query = "?page_size=10&ls=VX_COINS;VX_CARDS&t=" + std::string(LeaderboardPeriod::WEEKLY) + "," +
                        LeaderboardPeriod::DAILY + "," + LeaderboardPeriod::ALL_TIME;
    Json boards = json(get(std::string("/v1/") + LEADERBOARDS_PATH + "/VX_COINS;VX_CARDS/" + SCORES_GLOBAL_PATH + query,
                           a.token));
    Json tallies = Json::array();
    for (const Player& p : {a, b}) {
      Json g = fetch(p)["game_data"];
      tallies.push_back({g["cards_scratched"], g["coins_won"], g["wins"], g["biggest_win"], g["losses"]});
    }
    return Json{boards, tallies};
  };
  Json before = read();
  // In order: 3 cards, 100 + 50 = 150 coins, 2 wins for the two coin posts, 100 as the larger of
  // them, and 1 loss, which is the 3 cards less the 2 wins.
  ASSERT_EQ(before[1][0], Json({3, 150, 2, 100, 1}));
  // Holds the first server's time itself, not a difference. It is taken before the stop so that
  // the next server can be brought to the same moment.
  std::int64_t offset = server->now();
  server->stop();

  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  // Removes only the derived tables, with the server stopped. The scores stay, and the next start
  // has to rebuild the rest from them.
  ASSERT_EQ(sqlite3_exec(handle, "DROP TABLE board_totals; DROP TABLE boards; DROP TABLE tallies;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  startServer(db);
  // Moves the new server to the time the first one had reached, whatever its own clock starts
  // from. Without this the daily and weekly boards would cover other periods and the snapshots
  // could not be equal.
  server->advanceClock(offset - server->now());
  EXPECT_EQ(read(), before);
  // Posts after the rebuild add to what it made.
  addScore(a, "VX_COINS", 1);
  // 150 from the rebuilt total plus the 1 just posted. A rebuild that left the total out would
  // give 1, and one that counted the posts twice would give 301.
  EXPECT_EQ(fetch(a)["game_data"]["coins_won"], 151);
  server->stop();
}

TEST_F(DevServer, RanksCumulativePostsOnGlobalAndSocialBoards) {
  // The totals to expect are 150 for a, 120 for b and 10 for c. The reads below are made as b, so
  // that the reader is neither first nor last.
  Player a = newPlayer(), b = newPlayer(), c = newPlayer();
  addScore(a, "VX_COINS", 100);
  addScore(a, "VX_COINS", 50);
  addScore(b, "VX_COINS", 120);
  addScore(c, "VX_COINS", 10);
  addScore(c, "VX_CARDS", 1);

  std::string boards = std::string("/v1/") + LEADERBOARDS_PATH + "/VX_COINS;VX_CARDS/";
  std::string query = "?page_size=10&ls=VX_COINS;VX_CARDS&t=" + std::string(LeaderboardPeriod::WEEKLY) + "," +
                      LeaderboardPeriod::DAILY + "," + LeaderboardPeriod::ALL_TIME + "&user_id=" + b.id;
  auto r = get(boards + SCORES_GLOBAL_PATH + query, b.token);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  Json list = json(r);
  // Two boards in three periods make six lists, grouped by board and in the order the query names
  // the periods. Indexes 0 to 2 are the coins by week, by day and for all time, and 3 to 5 are the
  // cards.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0]["name"], "VX_COINS");
  EXPECT_EQ(list[0]["timescope"], LeaderboardPeriod::WEEKLY);
  EXPECT_EQ(list[2]["timescope"], LeaderboardPeriod::ALL_TIME);
  EXPECT_EQ(list[3]["name"], "VX_CARDS");
  // All the posts fall in the same day, so the three periods of the coin board must hold the same
  // entries.
  for (int i = 0; i < 3; ++i) {
    const Json& board = list[i];
    ASSERT_EQ(board["entries"].size(), 3u);
    EXPECT_EQ(board["entries"][0]["score"], 150);
    EXPECT_EQ(board["entries"][0]["display_name"], "Player " + a.id);
    EXPECT_TRUE(board["entries"][0].contains("public_picture"));
    EXPECT_EQ(board["entries"][1]["score"], 120);
    EXPECT_EQ(board["entries"][2]["score"], 10);
    EXPECT_EQ(board["user_rank"], Json({{"rank", 2}, {"score", 120}}));
  }
  EXPECT_FALSE(list[3].contains("user_rank"));  // b has no cards posted

  // The social board ranks only the ids the request names. Without a, whose 150 led, b moves from
  // second place to first with the same 120.
  auto social = json(get(boards + SCORES_SOCIAL_PATH + query + "&ids=" + c.id + "," + b.id, b.token));
  ASSERT_EQ(social[0]["entries"].size(), 2u);
  EXPECT_EQ(social[0]["user_rank"]["rank"], 1);

  // A day later the daily board starts empty; all time keeps the sums.
  server->advanceClock(kDay);
  // Read again with the same query: index 1 is the daily coin board and index 2 the one for all
  // time.
  list = json(get(boards + SCORES_GLOBAL_PATH + query, b.token));
  EXPECT_TRUE(list[1]["entries"].empty());
  EXPECT_EQ(list[2]["entries"][0]["score"], 150);

  // A post in another player's name is refused.
  auto foreign = post(std::string("/v1/") + LEADERBOARDS_PATH + "/VX_COINS/" + SCORES_CUMULATIVE_PATH,
                      {{"score", 5}, {"user_id", a.id}}, b.token);
  // The body names a while the session is b's, so the post must not reach a's total.
  EXPECT_EQ(foreign->status, 403);
}

TEST_F(DevServer, RefusesScoresOutOfRangeAndKeepsTheBoardsReadable) {
  Player a = newPlayer();
  std::string path = std::string("/v1/") + LEADERBOARDS_PATH + "/VX_COINS/" + SCORES_CUMULATIVE_PATH;
  // 9.2e18 still fits a signed 64-bit integer, whose largest value is about 9.223e18, but two of
  // them add up to 1.84e19 and do not. Each post must therefore be refused by itself, before any
  // sum is made.
  for (int i = 0; i < 2; ++i) {
    auto r = post(path, {{"score", 9.2e18}, {"user_id", a.id}}, a.token);
    EXPECT_EQ(r->status, 400);
  }
  addScore(a, "VX_COINS", 1000);
  // The older form call keeps the same rule, here with a number far beyond 64 bits that arrives as
  // text.
  auto form = client->Post("/leaderboard.php", "l=VX_COINS&score=1e300&session=" + a.token,
                           "application/x-www-form-urlencoded");
  EXPECT_EQ(form->status, 400);
  auto board = get(std::string("/v1/") + LEADERBOARDS_PATH + "/VX_COINS/" + SCORES_GLOBAL_PATH, a.token);
  ASSERT_EQ(board->status, 200) << board->body;
  // Exactly the one accepted score: the three refused posts left nothing on the board or in the
  // player's tally.
  EXPECT_EQ(json(board)[0]["entries"][0]["score"], 1000);
  EXPECT_EQ(fetch(a)["game_data"]["coins_won"], 1000);
}

// The boards as a fresh count over the kept totals gives them, in the reply's form:
// [name, timescope, [[user, display name, score] ...], user_rank or null] a board.
class FreshBoards {
 public:
  // Opens its own read-only connection, so it sees what the server has committed to the file and
  // nothing the server keeps in memory. The database must therefore be a file, and the server must
  // have made it first.
  explicit FreshBoards(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
  ~FreshBoards() { sqlite3_close(db_); }

  // Works out the three periods from the given time and counts each one anew from the totals
  // table. The time must come from the server under test, because its clock may have been moved
  // away from the real one.
  Json read(const std::string& board, std::int64_t now, const std::string& reader, size_t pageSize) {
    Json boards = Json::array();
    std::int64_t day = now - now % kDay;
    // Weeks start on Monday. Day 0 of Unix time was a Thursday, so adding 3 before the remainder
    // makes Monday 0: day 0 gives 3, three days into its week, and day 4, a Monday, gives (4 + 3)
    // % 7 = 0. All time has the fixed start 0.
    std::pair<const char*, std::int64_t> periods[] = {{LeaderboardPeriod::WEEKLY, day - ((now / kDay + 3) % 7) * kDay},
                                                      {LeaderboardPeriod::DAILY, day},
                                                      {LeaderboardPeriod::ALL_TIME, 0}};
    for (auto [period, start] : periods) {
      sqlite3_stmt* st = nullptr;
      // A higher total comes first, and equal totals go by the smaller user id. This order decides
      // both the page and the reader's place. A record without a display name reads as empty text.
      sqlite3_prepare_v2(db_,
                         "SELECT t.user_id, COALESCE(json_extract(u.record, '$.profile.display_name'), ''), t.total "
                         "FROM board_totals t JOIN users u USING (user_id) WHERE board = ? AND period = ? AND start = ? "
                         "ORDER BY t.total DESC, t.user_id ASC",
                         -1, &st, nullptr);
      sqlite3_bind_text(st, 1, board.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, period, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 3, start);
      // The rank stays null when the reader has no total in the period, which ofReply() matches by
      // giving null for an absent user_rank.
      Json entries = Json::array(), rank;
      // The loop runs through all rows even when the page is full, because the reader may stand
      // below it. With a page of 2 and the reader third, the result has two entries and rank 3.
      for (std::int64_t place = 1; sqlite3_step(st) == SQLITE_ROW; ++place) {
        std::string id = std::to_string(sqlite3_column_int64(st, 0));
        std::int64_t total = sqlite3_column_int64(st, 2);
        if (entries.size() < pageSize)
          entries.push_back({id, reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), total});
        if (id == reader) rank = {{"rank", place}, {"score", total}};
      }
      sqlite3_finalize(st);
      boards.push_back({board, period, entries, rank});
    }
    return boards;
  }

  // The same boards as a reply gives them.
  static Json ofReply(const Json& reply) {
    // Keeps just the fields that read() produces, in the same order, so that the two results can
    // be compared as whole values.
    Json boards = Json::array();
    for (const auto& b : reply) {
      Json entries = Json::array();
      for (const auto& e : b["entries"]) entries.push_back({e["user_id"], e["display_name"], e["score"]});
      boards.push_back({b["name"], b["timescope"], entries, b.value("user_rank", Json())});
    }
    return boards;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The periods are asked for in the order in which FreshBoards::read() goes through them, since the
// comparison is by position.
std::string boardsQuery(size_t pageSize, const std::string& board = "VX_COINS") {
  return std::string("/v1/") + LEADERBOARDS_PATH + "/" + board + "/" + SCORES_GLOBAL_PATH +
         "?page_size=" + std::to_string(pageSize) + "&t=" + LeaderboardPeriod::WEEKLY + "," + LeaderboardPeriod::DAILY +
         "," + LeaderboardPeriod::ALL_TIME;
}

// The rankings and players' entries are kept between reads: every change of the totals or
// of a record, by this server, another on the same file or a tool, shows in the next read.
TEST_F(DevServer, BoardReadsEqualAFreshCountAfterEveryChange) {
  std::string db = fileDatabase("ranks");
  startServer(db);
  // The step may be negative. At 18:00 it is 43200 - 64800 = -21600, six hours back, and at 06:00
  // it is six hours forward.
  server->advanceClock(kDay / 2 - server->now() % kDay);  // noon: no day ends between a reply and its count
  FreshBoards fresh(db);
  std::vector<Player> players = {newPlayer(), newPlayer(), newPlayer(), newPlayer()};
  const size_t pageSize = 2;  // some readers rank below the page
  // Reads the board as each player in turn and compares each reply with a new count, so that a
  // stale page and a stale rank both show. The text names the step that came before.
  auto expectFresh = [&](const std::string& after) {
    for (const Player& p : players) {
      auto r = get(boardsQuery(pageSize), p.token);
      ASSERT_TRUE(r && r->status == 200) << after;
      EXPECT_EQ(FreshBoards::ofReply(json(r)), fresh.read("VX_COINS", server->now(), p.id, pageSize))
          << "after " << after << ", read by " << p.id;
    }
  };
  addScore(players[0], "VX_COINS", 50);
  addScore(players[1], "VX_COINS", 50);  // a tie: the older player first
  addScore(players[2], "VX_COINS", 20);
  expectFresh("the first posts");
  addScore(players[3], "VX_COINS", 30);
  expectFresh("a player's first post");
  // 20 + 40 = 60 takes this player from last place to first, above the two who share 50.
  addScore(players[2], "VX_COINS", 40);
  expectFresh("a post that passes two players");
  ASSERT_EQ(post(userPath(players[0], std::string("/") + PROFILE_PATH), {{"profile", {{"display_name", "Holly"}}}},
                 players[0].token)
                ->status,
            200);
  expectFresh("a new display name");
  // The new day's board starts without the earlier posts, so the post of 5 stands alone there
  // while the board for all time adds it to 30.
  server->advanceClock(kDay);
  addScore(players[3], "VX_COINS", 5);
  expectFresh("a post the next day");
  // Seven days on, the week of the earlier posts is over whichever weekday it was. The fetch must
  // then show its results, and the boards must still equal the count.
  server->advanceClock(7 * kDay);
  EXPECT_FALSE(fetch(players[0])["game_data"]["tournament_results"].empty());
  expectFresh("the week's settlement");
  addScore(players[0], "VX_COINS", 1);
  expectFresh("a post in the new week");

  devserver::Options o;
  o.dbPath = db;
  o.configPath = kConfig;
  // The second server has to share the first one's moved clock, so the offset is that server's
  // time less the system's. With the plain system time its post would land in another day and
  // week.
  o.clockOffset = server->now() - std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
  devserver::DevServer other(o);
  ASSERT_TRUE(other.start());
  httplib::Client otherClient("127.0.0.1", other.port());
  // The session was made by the first server and is accepted by the second, because sessions are
  // kept in the shared file.
  auto posted = otherClient.Post(std::string("/v1/") + LEADERBOARDS_PATH + "/VX_COINS/" + SCORES_CUMULATIVE_PATH,
                                 {{HEADER_KEY_SESSION, players[2].token}},
                                 Json({{"score", 100}, {"user_id", players[2].id}}).dump(), "application/json");
  ASSERT_TRUE(posted && posted->status == 200);
  expectFresh("a post to another server on the same file");
  other.stop();

  sqlite3* tool = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &tool), SQLITE_OK);
  // Written straight to the file by a plain SQLite connection, with neither server told. The
  // player loses all totals on the board, so its rank must vanish from replies and not only its
  // entry.
  std::string removal = "DELETE FROM board_totals WHERE user_id = " + players[0].id;
  ASSERT_EQ(sqlite3_exec(tool, removal.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // The name lies in the player's record and not in the totals, so this is a change of a second
  // table that the board pages also depend on.
  std::string rename = "UPDATE users SET record = json_set(record, '$.profile.display_name', 'Ivy') WHERE user_id = " +
                       players[3].id;
  ASSERT_EQ(sqlite3_exec(tool, rename.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(tool);
  expectFresh("a tool's changes to the file");
}

// A board page's text is kept for every reader of it: apart per board and page size, with
// each reader's own rank, and renewed by the reader's posts and by other players'. The two
// boards get as many posts in the same order, so that their counts of changes agree.
TEST_F(DevServer, KeptBoardPagesAreKeptApartAndRenewedByEveryPost) {
  std::string db = fileDatabase("pages");
  startServer(db);
  server->advanceClock(kDay / 2 - server->now() % kDay);  // noon: no day ends between a reply and its count
  FreshBoards fresh(db);
  std::vector<Player> players = {newPlayer(), newPlayer(), newPlayer()};
  // The card score is the coin score divided by ten in whole numbers, so 15 coins bring 1 card.
  // The boards thus get equal numbers of posts but different totals, and a page served for the
  // wrong board does not match.
  auto postToBoth = [&](const Player& p, int coins) {
    addScore(p, "VX_COINS", coins);
    addScore(p, "VX_CARDS", coins / 10);
  };
  postToBoth(players[0], 30);
  postToBoth(players[1], 20);
  postToBoth(players[2], 10);
  // Each board is read in both page sizes, so a kept page that was looked up by board alone or by
  // size alone would be caught.
  const std::pair<std::string, size_t> reads[] = {{"VX_COINS", 1}, {"VX_CARDS", 1}, {"VX_COINS", 2}, {"VX_CARDS", 2}};
  auto expectFresh = [&](const std::string& after) {
    for (int round = 0; round < 2; ++round)  // the second round reads what the first kept
      for (const auto& [board, pageSize] : reads)
        for (const Player& p : players) {
          auto r = get(boardsQuery(pageSize, board), p.token);
          ASSERT_TRUE(r && r->status == 200) << after;
          EXPECT_EQ(FreshBoards::ofReply(json(r)), fresh.read(board, server->now(), p.id, pageSize))
              << "after " << after << ": " << board << ", page size " << pageSize << ", read by " << p.id;
        }
  };
  expectFresh("the first posts");
  // The coins become 10 + 15 = 25 and pass the 20. The cards become 1 + 1 = 2 and only tie with
  // the other player's 2, a tie that goes to the smaller user id.
  postToBoth(players[2], 15);  // the reader's own post takes it past another, onto the page of two
  expectFresh("the reader's post");
  // 20 + 30 = 50 coins pass the 30 of the player who led, and 2 + 3 = 5 cards pass its 3.
  postToBoth(players[1], 30);  // another player's post takes the lead
  expectFresh("another player's post");
  // Only the card board changes, to 3 + 9 = 12, so from here the two boards no longer have the
  // same number of posts.
  addScore(players[0], "VX_CARDS", 9);  // a post to one board alone
  expectFresh("a post to one board");
}

// Players post and read at once on a file database: every reply is one committed state,
// and a player's read shows each of its own posts before it.
TEST_F(DevServer, ConcurrentReadsAndPostsGiveConsistentReplies) {
  std::string db = fileDatabase("concurrent");
  startServer(db);
  constexpr int kPosters = 4, kReaders = 4, kPosts = 20, kReads = 40;
  // With four players and a page of three, one of them is below the page on a full board, so both
  // branches of the rank check are used.
  constexpr size_t kPage = 3;
  std::vector<Player> players;
  for (int i = 0; i < kPosters; ++i) players.push_back(newPlayer());
  // Gives each player a total of 1 before the threads start, so that a reader finds its rank from
  // its first read on.
  for (const Player& p : players) addScore(p, "VX_COINS", 1);

  // A reply's boards are in ranking order, and its reader's place agrees with its page.
  auto consistent = [&](const Json& reply, const std::string& reader) -> std::int64_t {
    std::int64_t score = -1;
    for (const auto& board : reply) {
      const Json& e = board["entries"];
      EXPECT_LE(e.size(), kPage);
      for (size_t i = 1; i < e.size(); ++i) {
        // Negating the score lets one ascending comparison express the ranking: (-21, 7) comes
        // before (-20, 3), and equal scores fall back on the id. The id is compared as a number,
        // because as text "10" would come before "9".
        auto before = std::make_pair(-e[i - 1]["score"].get<std::int64_t>(), std::stoll(e[i - 1]["user_id"].get<std::string>()));
        auto after = std::make_pair(-e[i]["score"].get<std::int64_t>(), std::stoll(e[i]["user_id"].get<std::string>()));
        EXPECT_LT(before, after) << reply;
      }
      if (!board.contains("user_rank")) continue;
      std::int64_t rank = board["user_rank"]["rank"];
      score = board["user_rank"]["score"];
      // A reader on the page must be found at its own place with the same score. One below the
      // page must not score more than the last entry. A rank and a page taken from two different
      // states can break either rule.
      if (rank <= static_cast<std::int64_t>(e.size())) {
        EXPECT_EQ(e[rank - 1]["user_id"], reader) << reply;
        EXPECT_EQ(e[rank - 1]["score"], score) << reply;
      } else if (!e.empty()) {
        EXPECT_GE(e.back()["score"].get<std::int64_t>(), score) << reply;
      }
    }
    return score;
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kPosters + kReaders; ++i)
    threads.emplace_back([&, i] {
      // The first four threads post and the other four only read. The remainder gives each reader
      // the same player as one of the posters, so readers watch totals that are changing.
      const Player& me = players[i % kPosters];
      bool posts = i < kPosters;
      // Each thread has a client of its own, so that the requests reach the server at once and do
      // not wait for one shared connection.
      httplib::Client c("127.0.0.1", server->port());
      httplib::Headers h = {{HEADER_KEY_SESSION, me.token}};
      std::int64_t seen = 0;
      for (int k = 0; k < (posts ? kPosts : kReads); ++k) {
        if (posts) {
          auto r = c.Post(std::string("/v1/") + LEADERBOARDS_PATH + "/VX_COINS/" + SCORES_CUMULATIVE_PATH, h,
                          Json({{"score", 1}, {"user_id", me.id}}).dump(), "application/json");
          // A failed ASSERT_ returns from this thread's function only. The other threads go on,
          // and the join below still ends.
          ASSERT_TRUE(r && r->status == 200);
        }
        auto r = c.Get(boardsQuery(kPage), h);
        ASSERT_TRUE(r && r->status == 200);
        std::int64_t score = consistent(json(r), me.id);
        if (posts) {
          // The player had 1 before the threads started and has made k + 1 posts by now, so the
          // first round must read 2. No other thread posts for it, so the number is exact.
          EXPECT_EQ(score, k + 2) << "the reader's own posts";  // its first post was before
        }
        // Totals here only grow, so a smaller score than one already seen would mean that a reply
        // came from an earlier state.
        EXPECT_GE(score, seen) << "a later read shows an older state";
        seen = score;
      }
    });
  // The final comparison needs a database at rest, since the reply and the fresh count are two
  // separate reads.
  for (auto& t : threads) t.join();
  FreshBoards fresh(db);
  for (const Player& p : players)
    EXPECT_EQ(FreshBoards::ofReply(json(get(boardsQuery(kPage), p.token))),
              fresh.read("VX_COINS", server->now(), p.id, kPage));
}

// Every write names its owner canonically; another player's things are refused, and a
// field of the wrong type fails only the request that sent it.
TEST_F(DevServer, ChecksOwnershipWithCanonicalIds) {
  Player a = newPlayer(), b = newPlayer();
  std::string games = std::string("/v1/") + GAMES_PATH + "/";
  // The game lists only its owner, so b has no part in it while the refusals below are tried.
  Json game = json(post(games + a.id, {{"game", {{"players", {a.id}}}}}, a.token))["game"];
  std::string gameId = game["game_id"];
  // Reads the owner's first game anew at each call, so it shows what the refused requests left
  // behind.
  auto gameNow = [&] { return json(get(games + a.id, a.token))["games"][0]; };

  struct Case {
    const char* what;
    std::string method, path;
    Json body;
    int status;
  } cases[] = {
      {"another's game deleted by his own path", "DELETE", games + b.id + "/game/" + gameId, Json::object(), 403},
      {"another's game overwritten by his own path", "POST", games + b.id, {{"game", {{"game_id", gameId}, {"x", 1}}}}, 403},
      {"another's game overwritten by its path", "POST", games + gameId, {{"game", {{"x", 1}}}}, 403},
      {"a path id with a leading zero", "GET", userPath({"0" + a.id, ""}), Json(), 404},
      {"a score in another's name, loosely", "POST", std::string("/v1/") + LEADERBOARDS_PATH + "/B/" + SCORES_CUMULATIVE_PATH,
       {{"score", 1}, {"user_id", "0" + b.id}}, 403},
      {"a score with a user id of the wrong type", "POST", std::string("/v1/") + LEADERBOARDS_PATH + "/B/" + SCORES_CUMULATIVE_PATH,
       {{"score", 1}, {"user_id", {{"id", b.id}}}}, 400},
      {"a gift in another's name", "POST", userPath(a, std::string("/") + GAME_DATA_PATH + "/" + APP_ID_QUINTARELS + "/" + GIFTS_PATH),
       {{"from_user_id", a.id}}, 403},
      {"a gift with a sender of the wrong type", "POST", userPath(a, std::string("/") + GAME_DATA_PATH + "/" + APP_ID_QUINTARELS + "/" + GIFTS_PATH),
       {{"from_user_id", Json::array()}}, 400},
      {"a crew named with a number", "POST", std::string("/v1/") + CLANS_PATH + "/" + APP_ID_QUINTARELS, {{"name", 5}}, 400},
  };
  // The cases run one after another against the same game. Their effects are checked only after
  // the last, so a write that slipped through in any of them would show.
  for (const auto& c : cases) {
    httplib::Headers h{{HEADER_KEY_SESSION, b.token}};
    // This case uses the path owner's own token. What is refused is thus the spelling of the id
    // and not the session, and the status is 404 instead of 403.
    if (c.what == std::string("a path id with a leading zero")) h = {{HEADER_KEY_SESSION, a.token}};
    auto r = c.method == "GET"      ? client->Get(c.path.c_str(), h)
             : c.method == "DELETE" ? client->Delete(c.path.c_str(), h)
                                    : client->Post(c.path.c_str(), h, c.body.dump(), "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
  }
  // The game is still there and has no "x", so neither the deletion nor the two overwrites took
  // hold.
  EXPECT_EQ(gameNow()["game_id"], gameId);
  EXPECT_FALSE(gameNow().contains("x"));
  // The list of crews must still be readable after the attempt to name one with a number.
  auto crews = get(std::string("/v1/") + CLANS_PATH + "/" + APP_ID_QUINTARELS, a.token);
  EXPECT_EQ(crews->status, 200);

  // A player the game lists takes his turn.
  post(games + a.id, {{"game", {{"game_id", gameId}, {"players", {a.id, b.id}}}}}, a.token);
  auto turn = post(games + b.id, {{"game", {{"game_id", gameId}, {"players", {a.id, b.id}}, {"turn", 2}}}}, b.token);
  EXPECT_EQ(turn->status, 200) << turn->body;
  EXPECT_EQ(gameNow()["turn"], 2);
}

TEST_F(DevServer, OffersTheDailyBonusAfterADay) {
  Player p = newPlayer();
  Json offer = fetch(p)["game_data"]["daily_bonus"];
  std::int64_t now = server->now();
  // The offer's time was set at creation and the clock is read a little later, so five seconds are
  // allowed for the requests between.
  EXPECT_GE(offer["next_award_time"].get<std::int64_t>(), now + kDay - 5);
  EXPECT_EQ(offer["streak"], 1);

  std::string claim = gameDataPath(p, std::string("/") + DAILY_BONUS_PATH);
  // A claim before the offer's time is refused. It must not count either: the claim made a day
  // later still finds streak 1.
  EXPECT_NE(post(claim, Json::object(), p.token)->status, 200);

  server->advanceClock(kDay + 1);
  auto r = post(claim, Json::object(), p.token);
  ASSERT_EQ(r->status, 200) << r->body;
  // The reply names what was claimed, 100 for the first day. The record afterwards already shows
  // the next offer, streak 2 with 150.
  EXPECT_EQ(json(r)["claimed"], Json({{"streak", 1}, {"amount", 100}}));
  offer = fetch(p)["game_data"]["daily_bonus"];
  EXPECT_EQ(offer["streak"], 2);
  EXPECT_EQ(offer["amount"], 150);
  EXPECT_GT(offer["next_award_time"].get<std::int64_t>(), server->now());

  // More than a day past the offer the run starts again.
  server->advanceClock(3 * kDay);
  EXPECT_EQ(fetch(p)["game_data"]["daily_bonus"]["streak"], 1);
}

TEST_F(DevServer, SettlesTournamentsAtThePeriodEnd) {
  Player a = newPlayer(), b = newPlayer();
  // a leads b by 500 to 300 for the day and for the week, so the place is the same in both
  // results.
  addScore(a, "VX_COINS", 500);
  addScore(b, "VX_COINS", 300);
  EXPECT_TRUE(fetch(a)["game_data"]["tournament_results"].empty());

  // Eight days end both the day and the week of the posts, whichever weekday they fell on.
  server->advanceClock(8 * kDay);
  Json results = fetch(a)["game_data"]["tournament_results"];
  ASSERT_EQ(results.size(), 2u);  // the day's and the week's
  // A set, because the test does not depend on which of the two results is listed first.
  std::set<std::int64_t> credits;
  for (const auto& r : results) {
    EXPECT_EQ(r["place"], 1);
    EXPECT_TRUE(r["name"].is_string());
    credits.insert(r["award"]["credits"].get<std::int64_t>());
  }
  EXPECT_EQ(credits, (std::set<std::int64_t>{5000, 25000}));
  EXPECT_EQ(fetch(b)["game_data"]["tournament_results"][0]["place"], 2);

  std::string id = std::to_string(results[0]["result_id"].get<std::int64_t>());
  // The result is addressed by its own id below the player's path, and the collection needs both
  // to belong to the session's player.
  std::string collect = userPath(a, std::string("/") + TOURNAMENTS_PATH + "/" + RESULTS_PATH + "/" + id + "/collect");
  EXPECT_EQ(post(collect, {{"app_id", APP_ID_QUINTARELS}}, a.token)->status, 200);
  // A collected result leaves the record, so one of the two remains, and collecting it a second
  // time finds nothing and gets 404.
  EXPECT_EQ(fetch(a)["game_data"]["tournament_results"].size(), 1u);
  EXPECT_EQ(post(collect, Json::object(), a.token)->status, 404);
  // b cannot collect a's result, even on its own path.
  EXPECT_EQ(post(userPath(b, std::string("/") + TOURNAMENTS_PATH + "/" + RESULTS_PATH + "/" +
                                 std::to_string(results[1]["result_id"].get<std::int64_t>()) + "/collect"),
                 Json::object(), b.token)
                ->status,
            404);
}

TEST_F(DevServer, DeliversGiftsBetweenPlayers) {
  Player a = newPlayer(), b = newPlayer();
  Json gift = {{"to_user_id", b.id},
               {"from_user_id", a.id},
               {"from_user_display_name", "Player " + a.id},
               {"from_user_picture", "http://pictures.example/a.png"},
               {"gift_catalog_id", 2}};
  // The gift goes to the receiver's path but with the sender's token: the session has to match
  // from_user_id, not the owner of the path.
  ASSERT_EQ(post(gameDataPath(b, std::string("/") + GIFTS_PATH), gift, a.token)->status, 200);
  // Read with a's token as well, so b's list of gifts is open to another player's session.
  Json gifts = json(get(gameDataPath(b, std::string("/") + GIFTS_PATH), a.token))["gifts"];
  ASSERT_EQ(gifts.size(), 1u);
  EXPECT_EQ(gifts[0]["gift_catalog_id"], 2);
  EXPECT_EQ(gifts[0]["from_user_display_name"], "Player " + a.id);
  EXPECT_EQ(gifts[0]["status"], "accepted");

  gift["from_user_id"] = b.id;  // not in the sender's own name
  // Only the sender's name has changed since the accepted post. The session is still a's, so it
  // may not send as b.
  EXPECT_EQ(post(gameDataPath(b, std::string("/") + GIFTS_PATH), gift, a.token)->status, 403);
}

TEST_F(DevServer, LinksASocialAccountOrFindsTheOneThatHasIt) {
  Player a = newPlayer(), b = newPlayer();
  std::string link = userPath(a, std::string("/") + FACEBOOK_PATH + "?app_id=" + APP_ID_QUINTARELS);
  // The social id alone is not enough. The profile also carries a token that the server's social
  // login gave out for that same account.
  Json profile = {{"facebook_id", "100001"}, {"display_name", "Ann"}, {"facebook_token", *server->socialLogin("100001")}};
  Json first = json(post(link, {{"profile", profile}}, a.token));
  // The flag is the text "false" or "true" and not a JSON boolean. On a first link the player
  // keeps the session it came with.
  EXPECT_EQ(first["existing_data"], "false");
  EXPECT_EQ(first["user"]["profile"]["facebook_id"], "100001");
  EXPECT_FALSE(first["user"]["profile"].contains("facebook_token"));
  EXPECT_EQ(first["session"], a.token);

  // The same person on another device, logged in afresh.
  profile["facebook_token"] = *server->socialLogin("100001");
  // The request comes on b's path with b's token, but the social account already belongs to a. The
  // reply therefore hands over a's record and a session for it.
  Json second = json(post(userPath(b, std::string("/") + FACEBOOK_PATH), {{"profile", profile}}, b.token));
  EXPECT_EQ(second["existing_data"], "true");
  EXPECT_EQ(second["user"]["user_id"], a.id);
  Player switched{a.id, second["session"]};
  // The session from the reply must open a's record, which b's own token could not do.
  EXPECT_EQ(fetch(switched)["user_id"], a.id);
}

// The friend upload names social ids; only the social friends of the account linked to
// the caller's record count, whatever else it names.
TEST_F(DevServer, TheFriendUploadKeepsOnlyTheLinkedAccountsSocialFriends) {
  TempFolder temp("devserver-friends");
  const auto& dir = temp.path;
  std::filesystem::create_directories(dir);
  std::string fixture = (dir / "social.json").string();
  // Accounts 1 and 2 are each other's friends and 3 has none. The unnamed stream is destroyed at
  // the end of the statement, which flushes and closes the file before the server starts with it.
  std::ofstream(fixture) << Json{{"accounts",
                                  {{{"id", "1"}, {"chooser", true}, {"friends", {"2"}}},
                                   {{"id", "2"}, {"chooser", true}, {"friends", {"1"}}},
                                   {{"id", "3"}, {"chooser", true}, {"friends", Json::array()}}}}}
                                .dump();
  startServer(":memory:", fixture);
  auto link = [&](const Player& p, const std::string& socialId) {
    // Linking takes a fresh login for the same social id. From then on the server can tell which
    // player stands behind that account.
    Json profile = {{"facebook_id", socialId}, {"facebook_token", *server->socialLogin(socialId)}};
    ASSERT_EQ(post(userPath(p, std::string("/") + FACEBOOK_PATH), {{"profile", profile}}, p.token)->status, 200);
  };
  auto upload = [&](const Player& p, const Json& ids) {
    // The older calls take their JSON as text in the form field q, and the session as a form field
    // instead of a header.
    httplib::Params params{{"q", Json{{"ids", ids}, {"user_id", p.id}}.dump()}, {"session", p.token}};
    auto r = client->Post((std::string("/api/") + KORVANEL_API_ADD_FRIENDS).c_str(), params);
    EXPECT_TRUE(r && r->status == 200);
    return json(r)["friends"];
  };
  Player one = newPlayer(), two = newPlayer(), three = newPlayer(), unlinked = newPlayer();
  link(one, "1");
  link(two, "2");
  link(three, "3");
  // The upload names social ids and the reply gives player ids. Account 3 is linked as well but is
  // no friend of 1, so only the player behind 2 remains.
  EXPECT_EQ(upload(one, {"2", "3"}), Json::array({two.id}));
  EXPECT_EQ(fetch(one)["friends"], Json::array({two.id}));
  // The uploader cannot make friends by naming them: account 3 has none in the social data,
  // although 1 and 2 are both linked to players.
  EXPECT_EQ(upload(three, {"1", "2"}), Json::array());
  // A player without a linked account has no social friends to match against, so the result is
  // empty whatever ids it sends.
  EXPECT_EQ(upload(unlinked, {"1", "2", "3"}), Json::array());
  EXPECT_EQ(fetch(unlinked)["friends"], Json::array());
}

TEST_F(DevServer, NamingAnotherPlayersSocialIdWithoutItsTokenGetsNeitherSessionNorData) {
  Player victim = newPlayer(), attacker = newPlayer();
  // Puts an amount into the first player's record that is easy to recognise, so that it can be
  // looked for in the refusals below.
  post(gameDataPath(victim), {{"game_data", {{"game_currency", 123456}}}}, victim.token);
  Json linked = json(post(userPath(victim, std::string("/") + FACEBOOK_PATH),
                          {{"profile", {{"facebook_id", "100001"}, {"facebook_token", *server->socialLogin("100001")}}}},
                          victim.token));
  ASSERT_EQ(linked["existing_data"], "false");

  std::string ownToken = *server->socialLogin("100002");
  std::string expiring = *server->socialLogin("100001");
  // The token taken just above for the linked account is now three hours old, and the last case
  // expects it to have run out.
  server->advanceClock(3 * 3600);
  struct Case {
    const char* name;
    Json token;
  } cases[] = {{"no token", Json()},
               {"a made-up token", "0123456789abcdef"},
               {"the attacker's own account's token", ownToken},
               {"the victim's expired token", expiring}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json profile = {{"facebook_id", "100001"}};
    // The null case leaves the field out, so that a request without any token is tried too.
    if (!c.token.is_null()) profile["facebook_token"] = c.token;
    auto r = post(userPath(attacker, std::string("/") + FACEBOOK_PATH), {{"profile", profile}}, attacker.token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    Json body = json(r);
    EXPECT_FALSE(body.contains("session"));
    EXPECT_FALSE(body.contains("user"));
    // Searches the raw text, so the amount would be found wherever in the reply it stood, under
    // any key.
    EXPECT_EQ(r->body.find("123456"), std::string::npos);
  }
  // Nor did it link the attacker: the victim's account is still the one that has it.
  EXPECT_NE(fetch(attacker)["profile"].value("facebook_id", Json("")), "100001");
  // The first player's link has to survive the attempts unchanged.
  EXPECT_EQ(fetch(victim)["profile"]["facebook_id"], "100001");
}

TEST_F(DevServer, AnswersMalformedRequestsWithAnErrorAndKeepsTheRecord) {
  Player p = newPlayer();
  Json before = fetch(p);
  // A valid session goes with each request, so that the server gets past that check and has to
  // deal with the content itself.
  httplib::Headers session{{HEADER_KEY_SESSION, p.token}};
  struct Case {
    std::string path;
    std::string body;
  } cases[] = {
      {gameDataPath(p), "{{{ not json"},
      {gameDataPath(p), R"({"game_data": "coins"})"},
      {userPath(p, std::string("/") + PROFILE_PATH), R"({"profile": [1, 2]})"},
      {userPath(p, std::string("/") + FACEBOOK_PATH), R"({"profile": {"facebook_id": {"x": 1}}})"},
      {std::string("/v1/") + LEADERBOARDS_PATH + "/VX_COINS/" + SCORES_CUMULATIVE_PATH, R"({"score": "many"})"},
      {userPath(p, std::string("/") + TOURNAMENTS_PATH + "/" + RESULTS_PATH + "/abc/collect"), "{}"},
      {"/api/" + std::string(KORVANEL_API_PROFILE_PIC), "q=%7B%22file%22%3A%22%21%21%21%22%7D&session=" + p.token},
      {"/api/" + std::string(KORVANEL_API_LEAVE_CLAN), "q=not-json&session=" + p.token},
  };
  for (const auto& c : cases) {
    auto r = client->Post(c.path.c_str(), session, c.body, "application/json");
    ASSERT_TRUE(r) << c.path;
    // Anything below 500 will do: a request may be refused or tolerated, but it must not make the
    // server fail. A refusal also has to say why in an error key.
    EXPECT_LT(r->status, 500) << c.path << " " << c.body;
    if (r->status != 200) {
      EXPECT_TRUE(json(r).contains("error")) << c.path;
    }
  }
  Json after = fetch(p);
  // Only the currency and the profile are compared. The whole record would not do, since it also
  // carries the server's time, which moves on between the reads.
  EXPECT_EQ(after["game_data"]["premium_currency"], before["game_data"]["premium_currency"]);
  EXPECT_EQ(after["profile"], before["profile"]);
}

TEST_F(DevServer, RefusesBodiesNestedTooDeepOrTooLargeAndStaysUp) {
  Player p = newPlayer();
  // Well-formed JSON nested 100000 deep. A parser that calls itself for each level could run out
  // of stack on it, which would end the process and not just the request.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Sent once without a session and once with one, so that the body is tried on both sides of the
  // session check.
  for (const std::string& token : {std::string(), p.token}) {
    httplib::Headers h;
    if (!token.empty()) h.emplace(HEADER_KEY_SESSION, token);
    auto r = client->Post(gameDataPath(p).c_str(), h, deep, "application/json");
    ASSERT_TRUE(r);
    EXPECT_LT(r->status, 500);
  }
  auto big = client->Post(gameDataPath(p).c_str(), httplib::Headers{{HEADER_KEY_SESSION, p.token}},
                          std::string(17u << 20, ' '), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  // The answer to an ordinary read shows that the same server is still running and still has the
  // player.
  EXPECT_EQ(fetch(p)["user_id"], p.id);
}

TEST_F(DevServer, ServesTheOlderFormCalls) {
  Player p = newPlayer();
  // Builds a form post whose field q holds the JSON as text. The client percent-encodes the
  // fields, so characters such as "+" are not read as blanks on arrival.
  auto form = [&](const std::string& call, const Json& q, const std::string& session) {
    httplib::Params params{{"q", q.dump()}};
    if (!session.empty()) params.emplace("session", session);
    return client->Post((std::string("/api/") + call).c_str(), params);
  };
  // Base64 with "+", "/" and "=" travels percent-encoded and arrives intact.
  const std::string picture("\x89PNG\r\n\x1a\n\x00\xfb\xef\xbe\xff", 13);
  const std::string base64 = "iVBORw0KGgoA++++/w==";
  auto up = form(KORVANEL_API_PROFILE_PIC, {{"file", base64}, {"user_id", p.id}}, p.token);
  ASSERT_TRUE(up);
  ASSERT_EQ(up->status, 200) << up->body;
  std::string id = std::to_string(json(up)["id"].get<std::int64_t>());
  // Pictures are served without a session, by the picture's own id and, further down, by the
  // player's.
  auto pic = get("/api/picture/" + id);
  ASSERT_EQ(pic->status, 200);
  EXPECT_EQ(pic->body, picture);
  EXPECT_EQ(get("/api/" + p.id + "/picture")->body, picture);

  // The call names its player in the body, but that is no session. The same body passes once the
  // token is there.
  EXPECT_EQ(form(KORVANEL_API_LOG, {{"memory_usage", 12}, {"user_id", p.id}}, "")->status, 401);
  EXPECT_EQ(form(KORVANEL_API_LOG, {{"memory_usage", 12}, {"user_id", p.id}}, p.token)->status, 200);
  EXPECT_EQ(form("no_such_call", Json::object(), p.token)->status, 404);

  auto level = client->Post("/leaderboard.php",
                            httplib::Params{{"action", "highscore"}, {"l", "VX_LVL"}, {"score", "4"}, {"user_id", p.id},
                                            {"session", p.token}});
  ASSERT_EQ(level->status, 200) << level->body;
  // Posted after a 4 and not expected to add to it: the total would be 7, while the level board
  // must still show 4. This post names no player, only the session.
  client->Post("/leaderboard.php", httplib::Params{{"l", "VX_LVL"}, {"score", "3"}, {"session", p.token}});
  auto board = json(get("/leaderboard.php?l=VX_LVL&page_size=10", p.token));
  EXPECT_EQ(board[0]["entries"][0]["score"], 4);  // the level board keeps the highest

  auto ping = client->Get("/ping");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
}

TEST_F(DevServer, TableTournamentsListFetchAndJoin) {
  Player p = newPlayer(), other = newPlayer();
  auto list = json(get("/tournament.php?action=getAll&user_id=" + p.id, p.token));
  ASSERT_GE(list["tournaments"].size(), 1u);
  // The id comes from the list and not from a constant, so the test holds for whichever tournament
  // the server offers first.
  std::string id = list["tournaments"][0]["id"];
  EXPECT_EQ(json(get("/tournament.php?action=get&id=" + id, p.token))["tournament"]["id"], id);
  EXPECT_EQ(get("/tournament.php?action=get&id=nope", p.token)->status, 404);
  auto join = client->Post("/tournament.php",
                           httplib::Params{{"action", "join"}, {"id", id}, {"user_id", p.id}, {"session", p.token}});
  ASSERT_EQ(join->status, 200) << join->body;
  EXPECT_EQ(json(join)["success"], true);
  // Only for the session's own player, and only with a session.
  EXPECT_EQ(get("/tournament.php?action=getAll&user_id=" + other.id, p.token)->status, 403);
  EXPECT_EQ(get("/tournament.php?action=getAll")->status, 401);
}

}  // namespace

namespace {

// Starts a server for each test without naming a database or a social fixture, and changes its
// answers through the admin call. As each test has its own server, a fault left set does not reach
// the next one.
class DevServerFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    devserver::Options o;
    o.configPath = kConfig;
    server = std::make_unique<devserver::DevServer>(o);
    ASSERT_TRUE(server->start());
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }

  // Returns the status of the admin call, or -1 when there was no reply, so that a lost connection
  // fails the comparison instead of dereferencing an empty result.
  int setFault(const Json& fault) {
    auto r = client->Post("/admin/faults", fault.dump(), "application/json");
    return r ? r->status : -1;
  }

  // GCC 12 wrongly sees the sum's moved temporaries copied past their inline buffer (a
  // known false positive of its, inside char_traits); the sum is sound.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  std::string configPath() const { return std::string("/v1/") + CONFIG_PATH + "/" + APP_ID_QUINTARELS; }
#pragma GCC diagnostic pop

  std::unique_ptr<devserver::DevServer> server;
  std::unique_ptr<httplib::Client> client;
};

// Each case sets a fault for one request to the configuration path and then makes two: the first
// must get the fault, status and body byte for byte, and the second the real configuration.
TEST_F(DevServerFaults, EachFaultAnswersWithExactlyItsStatusAndBytes) {
  const std::string refusal = R"({"error":"Please update","upgrade_url":"https://store.example/tp"})";
  struct Case {
    Json fault;
    int status;
    std::string body;
  } cases[] = {
      {{{"fault", "empty_200"}}, 200, ""},
      {{{"fault", "html_200"}}, 200, devserver::kFaultHtmlBody},
      {{{"fault", "error_500_json"}}, 500, devserver::kFaultErrorBody},
      {{{"fault", "error_500_empty"}}, 500, ""},
      {{{"fault", "reply"}, {"status", 426}, {"body", refusal}}, 426, refusal},
  };
  // By non-const reference, because the path and the count common to all the cases are added to
  // each fault here.
  for (auto& c : cases) {
    c.fault["path"] = configPath();
    c.fault["count"] = 1;
    ASSERT_EQ(setFault(c.fault), 200) << c.fault.dump();
    auto r = client->Get(configPath().c_str());
    ASSERT_TRUE(r) << c.fault.dump();
    EXPECT_EQ(r->status, c.status) << c.fault.dump();
    EXPECT_EQ(r->body, c.body) << c.fault.dump();
    // The count is used up: the next request is served as usual.
    auto next = client->Get(configPath().c_str());
    EXPECT_EQ(next->status, 200);
    EXPECT_TRUE(Json::parse(next->body).contains("config"));
  }
}

TEST_F(DevServerFaults, DropsTheConnectionBeforeAnyReply) {
  ASSERT_EQ(setFault({{"path", configPath()}, {"fault", "drop"}, {"count", 1}}), 200);
  auto r = client->Get(configPath().c_str());
  EXPECT_FALSE(r);
  EXPECT_NE(r.error(), httplib::Error::Connection);  // it connected, then got nothing
  // The count of 1 was used up by the dropped request, so the same client connects again and is
  // served.
  EXPECT_EQ(client->Get(configPath().c_str())->status, 200);
}

TEST_F(DevServerFaults, DelaysThenServesAsUsual) {
  // The count is 2 because two requests should meet the delay, the one that gives up and the one
  // that waits.
  ASSERT_EQ(setFault({{"path", configPath()}, {"fault", "delay"}, {"delay_ms", 400}, {"count", 2}}), 200);
  httplib::Client impatient("127.0.0.1", server->port());
  // 50'000 microseconds are 50 ms, well short of the 400 ms delay, so this client gives up. The
  // fixture's client keeps its default timeout, which is longer, and gets the ordinary reply late.
  impatient.set_read_timeout(0, 50'000);
  EXPECT_FALSE(impatient.Get(configPath().c_str()));
  auto r = client->Get(configPath().c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(Json::parse(r->body).contains("config"));
}

TEST_F(DevServerFaults, MatchesByPathPrefixAndMethodUntilCleared) {
  // The star at the end makes the path a prefix. Without a count the fault does not wear off, so
  // both posts below get it, and it stays until it is deleted.
  ASSERT_EQ(setFault({{"path", "/v1/users*"}, {"method", "POST"}, {"fault", "error_500_empty"}}), 200);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(client->Post("/v1/users/7/profile", "{}", "application/json")->status, 500);
  EXPECT_EQ(client->Get("/v1/users/7")->status, 404);  // GET is not matched: unknown user
  EXPECT_EQ(client->Get(configPath().c_str())->status, 200);
  // An unknown fault name is refused when it is set, not silently ignored when a request comes.
  EXPECT_EQ(setFault({{"path", "/x"}, {"fault", "no_such_fault"}}), 400);

  ASSERT_EQ(client->Delete("/admin/faults")->status, 200);
  // The same post as before now reaches the ordinary handling and gets 404, since there is no user
  // 7.
  EXPECT_EQ(client->Post("/v1/users/7/profile", "{}", "application/json")->status, 404);
}

// The links that make the sample configuration a playable game.
TEST(SampleConfig, RecordsLinkUp) {
  std::ifstream in(kConfig);
  ASSERT_TRUE(in) << kConfig;
  // Parsing without exceptions turns a syntax error into a value that is not an object, which the
  // next line reports.
  Json config = Json::parse(in, nullptr, false);
  ASSERT_TRUE(config.is_object());

  for (const char* key :
       {MIN_VERSION_CONFIG, IOS_UPDATE_URL_CONFIG, AMAZON_UPDATE_URL_CONFIG, GOOGLE_UPDATE_URL_CONFIG,
        LOCAL_NOTIFICATIONS_CONFIG, MEMORY_ERROR_LOG_CONFIG, FACEBOOK_LIKE_URL_CONFIG, IOS_RATINGS_URL_CONFIG,
        AMAZON_RATINGS_URL_CONFIG, GOOGLE_RATINGS_URL_CONFIG, LEVEL_CURVE_CONFIG, BET_PROGRESSION_CONFIG,
        PAY_TABLE_CONFIG, BONUS_PAY_TABLE_CONFIG, FTUE_PAY_TABLE_CONFIG, SCRATCH_CARDS_CONFIG, BONUS_GAMES_CONFIG,
        COLLECTIONS_CONFIG, COIN_PURCHASE_CONFIG, MYSTERY_GIFT_PAY_TABLE, BONUS_TIME_CONFIG, BONUS_AMOUNT_CONFIG,
        RATINGS_PROMPT_XP_CONFIG, TAPJOY_UNLOCK_LEVEL_CONFIG, CHARTBOOST_ENABLE_VIDEO_CONFIG,
        WEEKLY_TOURNAMENT_PRIZES_CONFIG, DAILY_TOURNAMENT_PRIZES_CONFIG, GIFTS_CONFIG, STATS_CONFIG, MORE_GAMES_CONFIG,
        FACEBOOK_CONNECT_REWARD_CONFIG, LOBBY_ROOM_ID_CONFIG, SMARTFOX_IP_CONFIG, ZONE_CONFIG, CREATE_CLAN_COST_CONFIG,
        CLAN_TYPE_OPTIONS_CONFIG, CLAN_REQUIREMENTS_CONFIG, CANNED_CHAT_MESSAGES_CONFIG, "strings"})
    EXPECT_TRUE(config.contains(key)) << key;

  const Json& cards = config[SCRATCH_CARDS_CONFIG];
  const Json& pay = config[PAY_TABLE_CONFIG];
  const Json& ftue = config[FTUE_PAY_TABLE_CONFIG];
  ASSERT_GE(cards.size(), 6u);
  std::set<std::string> collections, bonusGames;
  // Ids are compared by their JSON text, so the type counts too: a card that names 3 does not
  // match a collection whose id is the text "3".
  for (const auto& c : config[COLLECTIONS_CONFIG]) collections.insert(c["id"].dump());
  for (const auto& g : config[BONUS_GAMES_CONFIG]) bonusGames.insert(g["id"].dump());

  for (const auto& card : cards) {
    std::string name = card["name"];
    EXPECT_TRUE(collections.count(card["collectionId"].dump())) << name;
    EXPECT_TRUE(bonusGames.count(card["bonusGameId"].dump())) << name;
    for (const char* image : {"lobbyImageName", "cardImageName", "cardUnscratchedImageName", "music"})
      EXPECT_TRUE(card[image].is_string()) << name << " " << image;
    // Both the ordinary pay table and the one for first play are checked against each card, since
    // any row of either may be drawn on any card.
    for (const Json* table : {&pay, &ftue})
      for (const auto& row : *table) {
        ASSERT_EQ(row["symbols"].size(), 8u);
        for (const auto& n : row["symbols"]) {
          // A row lists its symbols as numbers while a card keys them by text, so 4 is looked up
          // as "4". Each needs a picture and a prize for three of a kind.
          const Json& symbol = card["symbols"][n.dump()];
          EXPECT_TRUE(symbol.contains("texture") && symbol["multipliers"].contains("3")) << name << " symbol " << n;
        }
      }
  }

  double sum = 0;
  bool free5 = false, frenzy = false, bonus = false;
  for (const auto& row : pay) {
    sum += row["probability"].get<double>();
    // Multipliers are a mixture of numbers and texts. Comparing a number with a text is simply
    // false in nlohmann's JSON, so no check of the type is needed first.
    free5 |= row["multiplier"] == "free 5";
    frenzy |= row["multiplier"] == "frenzy";
    bonus |= row.value("bonusGame", false);
  }
  // The probabilities are percentages. The small tolerance is for decimal fractions, whose
  // floating-point sum need not be exactly 100.
  EXPECT_NEAR(sum, 100.0, 1e-9);
  EXPECT_TRUE(free5 && frenzy && bonus);
  EXPECT_EQ(pay.back()["multiplier"], 0);  // the draw's fallback is a losing row

  double bonusSum = 0;
  for (const auto& row : config[BONUS_PAY_TABLE_CONFIG]) bonusSum += row["probability"].get<double>();
  EXPECT_NEAR(bonusSum, 100.0, 1e-9);
  for (const auto& game : config[BONUS_GAMES_CONFIG]) {
    size_t chances = game["numChances"];
    // Each chance needs a place to be played at and, below, a symbol in whichever bonus row was
    // drawn. More than enough is allowed, fewer is not.
    EXPECT_GE(game["locations"].size(), chances);
    for (const auto& row : config[BONUS_PAY_TABLE_CONFIG]) {
      EXPECT_GE(row["symbols"].size(), chances);
      // Positions count from 1, so with 6 prizes the values 1 to 6 are valid and 0 is not.
      for (const auto& pos : row["symbols"]) EXPECT_TRUE(pos >= 1 && pos <= game["prizes"].size());
    }
  }

  const Json& curve = config[LEVEL_CURVE_CONFIG];
  ASSERT_GE(curve.size(), 50u);
  // Each level must need more in total than the one before, since an equal value would make a
  // level that takes no experience at all. The key is spelled here as it is in the configuration.
  for (size_t k = 1; k < curve.size(); ++k) EXPECT_GT(curve[k]["cumlativeXP"], curve[k - 1]["cumlativeXP"]);
  for (const auto& c : config[COLLECTIONS_CONFIG]) {
    EXPECT_FALSE(c["items"].empty());
    EXPECT_GT(c["timeLimit"], 0);
  }
}

}  // namespace
