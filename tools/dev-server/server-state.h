#pragma once
// Internals shared by the development server's source files.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <httplib.h>

#include "dev-server.h"
#include "platform/core/json-depth.h"
#include "game-engine/korvanel-api.h"
#include "social-network.h"
#include "storage.h"

namespace devserver {

using Json = nlohmann::ordered_json;

inline constexpr std::int64_t kDay = 86400;
inline constexpr std::int64_t kWeek = 7 * kDay;
inline constexpr std::size_t kMaxRequestBytes = 16u << 20;
inline constexpr std::size_t kWorkers = 32;  // connections served at once

struct Reply {
  Reply() = default;
  Reply(int s, Json b) : status(s), body(std::move(b)) {}
  // Sent as these bytes in place of a JSON body (pictures, the ping, JSON text built ahead).
  static Reply bytes(std::string type, std::string data) {
    Reply r;
    r.contentType = std::move(type);
    r.raw = std::move(data);
    return r;
  }

  int status = 200;
  Json body = Json::object();
  std::string contentType;
  std::string raw;
};

// Removes the elements of a JSON array for which pred holds.
template <class Pred>
void eraseIf(Json& array, Pred pred) {
  if (!array.is_array()) return;
  Json kept = Json::array();
  for (auto& v : array)
    if (!pred(v)) kept.push_back(std::move(v));
  array = std::move(kept);
}

Reply errorReply(int status, const std::string& message);

// Every JSON text the server reads: a discarded value when it is not JSON or nests
// deeper than the client accepts.
inline Json parseJsonText(const std::string& text) {
  if (!platform::jsonDepthWithin(text)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

// Values kept between requests, shared by every connection, each as of a count of its
// changes that triggers keep in the database (by any connection: another server or a tool
// on the same file too). A kept value serves a transaction whose snapshot holds the same
// count (or the same counts: a Version of several). Reads run side by side under the shared
// database lock: it has a lock of its own, shared by the lookups.
template <class Key, class Value, class Version = std::int64_t>
class KeptByVersion {
 public:
  explicit KeptByVersion(std::size_t maxKept) : maxKept_(maxKept) {}

  // The value for key as of version: kept, else made now and kept when `keep` (a
  // transaction's own writes may yet be rolled back: keep only what is committed).
  template <class Make>
  std::shared_ptr<const Value> get(const Key& key, const Version& version, bool keep, Make make) {
    {
      std::shared_lock lock(mutex_);
      auto it = kept_.find(key);
      if (it != kept_.end() && it->second.version == version) return it->second.value;
    }
    auto fresh = std::make_shared<const Value>(make());
    if (!keep) return fresh;
    std::lock_guard lock(mutex_);
    auto it = kept_.find(key);
    if (it == kept_.end()) {
      // What is no longer read (ended periods, players gone quiet) goes now and then.
      if (kept_.size() >= maxKept_) kept_.clear();
      kept_.emplace(key, Entry{version, fresh});
    } else if (it->second.version < version) {  // a reader of an older snapshot leaves the newer one
      it->second = Entry{version, fresh};
    }
    return fresh;
  }

 private:
  struct Entry {
    Version version;
    std::shared_ptr<const Value> value;
  };
  std::size_t maxKept_;
  std::shared_mutex mutex_;
  std::map<Key, Entry> kept_;
};

// A board period's totals in ranking order.
struct KeptRanking {
  std::vector<std::pair<std::int64_t, std::int64_t>> order;  // (user, total), as ranking() gives them
  std::unordered_map<std::int64_t, std::size_t> place;       // user -> index in order
};

struct DevServer::State {
  explicit State(Options o) : opt(std::move(o)), db(opt.dbPath), clockOffset(opt.clockOffset) {}

  Options opt;
  Connections db;
  Json config = Json::object();
  std::atomic<std::int64_t> clockOffset;
  // Held shared by the routes that only read, exclusively by every other (on a memory
  // database every route holds it exclusively: it has one connection).
  std::shared_mutex dbMutex;
  std::mutex versionMutex;
  std::string minAppVersion;  // guarded by versionMutex
  // Per leaderboard period: every period that started before this one is settled
  // (guarded by dbMutex held exclusively; read back from the database at first use).
  std::map<std::string, std::int64_t> settledThrough;
  // Counting a reader's place costs as many steps as its rank, and a board lists players
  // whose records are large: both are kept between reads.
  KeptByVersion<std::tuple<std::string, std::string, std::int64_t>, KeptRanking> rankings{256};
  KeptByVersion<std::int64_t, Json> publicPlayers{1 << 16};
  // The text of a board period's first entries, the same for every reader of a page size
  // (key: board, period, start, page size, cumulative) as of the ranking's count of changes
  // and then each listed player's.
  KeptByVersion<std::tuple<std::string, std::string, std::int64_t, std::int64_t, bool>, std::string,
                std::vector<std::int64_t>>
      pages{1024};

  std::mutex faultMutex;
  std::vector<Fault> faults;

  httplib::Server http;
  std::vector<Route> routes;  // as registered with http, for in-process calls
  std::thread thread;
  int port = 0;
  std::unique_ptr<SocialNetworkStandIn> social;

  std::int64_t now() const;
};

using State = DevServer::State;

// One handler of a call: the request, its decoded JSON body (an empty object for
// bodies that are empty or not JSON objects) and the path's captured pieces.
// Runs with the database lock held: shared for a route that only reads (it writes
// nothing, the tournaments settled before it runs), else exclusively; a route that
// touches no database runs with neither lock nor transaction.
using Handler = std::function<Reply(State&, const httplib::Request&, const Json& body)>;
enum class Access { Write, Read, None };
void addRoute(State& s, const char* method, const std::string& pattern, Handler h, Access access = Access::Write);
// Reads the configuration, makes the schema and registers every route; start() binds
// after it. False when the configuration or the database cannot be set up.
bool prepareState(State& s);

void registerRestRoutes(State& s);
void registerFormRoutes(State& s);
// "/tournament.php", the older tournaments of the table games.
void registerTableTournamentRoutes(State& s);
void createSchema(Database& db);
// The tables kept from each post (a player's tallies, the boards' totals by period),
// filled from the scores when a database from before them is opened.
void createScoreTotals(Database& db);

// Sessions: random tokens, stored only as their SHA-256.
std::string issueSession(State& s, std::int64_t userId);
std::optional<std::int64_t> sessionUser(State& s, const std::string& token);
// The token a request carries: the "Session" header, else the `session` parameter.
std::string requestToken(const httplib::Request& req, const Json& body);
// The player the request's token belongs to, or the error reply for a missing or
// unknown token.
std::optional<std::int64_t> authenticate(State& s, const httplib::Request& req, const Json& body,
                                         Reply& refused);
// As authenticate, and the player must be `pathUser` (a decimal id from the path).
std::optional<std::int64_t> authorizeUser(State& s, const httplib::Request& req, const Json& body,
                                          const std::string& pathUser, Reply& refused);
// A canonical decimal id (no sign, no leading zero), as paths and bodies name records.
std::optional<std::int64_t> parseUserId(const std::string& text);
// An id a body names, as an integer or its canonical text; nullopt for anything else.
std::optional<std::int64_t> canonicalId(const Json& v);
// How an id a request names compares with a player's, canonically; an id that is neither
// text nor an integer is of the wrong type (a 400 for that request).
enum class IdMatch { Same, Other, WrongType };
IdMatch compareId(const Json& claimed, std::int64_t id);
// As authenticate, and when the body names the acting player (`field`: "user_id",
// "from_user_id" ...), that id must be the session's player: 403 for another player,
// 400 for a field of the wrong type. Routes that address another player by design act
// for the session's player, whatever else the body names.
std::optional<std::int64_t> authorizeActor(State& s, const httplib::Request& req, const Json& body, const char* field,
                                           Reply& refused);
// The same check for an id already taken from the body (the older form calls' q).
std::optional<Reply> refuseForeignActor(const Json& claimed, std::int64_t me);
// A stored turn game may be changed by its owner and the players it lists; a game
// that does not exist is nobody's.
bool mayChangeGame(State& s, std::int64_t player, std::int64_t gameId);
// A stored turn game by the id its record carries (the device's GUID, kept as sent) or
// by the server's own object id.
std::optional<std::int64_t> findGame(State& s, const std::string& gameId);
// The turn games' pictures and the featured puzzles' pictures (turn-games.cpp).
void storeGamePicture(State& s, std::int64_t gameObject, const std::string& base64);
void registerFileRoutes(State& s);
// A score as the boards keep it: a number within +-kMaxScore, rounded.
inline constexpr double kMaxScore = 1e15;
// SQL for the sum of scores that never overflows (SUM would fail the query): summed as
// a float and held within the integer range.
#define SUM_SCORES(expr) "CAST(MAX(MIN(TOTAL(" expr "), 9.2e18), -9.2e18) AS INTEGER)"
// SQL for the triggers that count every change of a table's rows, by whichever connection
// makes it, so that what is kept between requests can be checked against the count:
// count(row) is the statement that counts a change of the row NEW or OLD.
#define CHANGE_COUNTING_TRIGGERS(table, count)                                                       \
  "CREATE TRIGGER IF NOT EXISTS " table "_added AFTER INSERT ON " table " BEGIN " count("NEW") " END; " \
  "CREATE TRIGGER IF NOT EXISTS " table "_changed AFTER UPDATE ON " table " BEGIN " count("OLD")        \
      count("NEW") " END; "                                                                           \
  "CREATE TRIGGER IF NOT EXISTS " table "_removed AFTER DELETE ON " table " BEGIN " count("OLD") " END;"
std::optional<std::int64_t> scoreValue(const Json& v);

// Player records.
bool userExists(State& s, std::int64_t userId);
Json loadRecord(State& s, std::int64_t userId);
void saveRecord(State& s, std::int64_t userId, const Json& record);
std::int64_t createUserRecord(State& s, const Json& gameData);
// The whole user state that the client merges: the record with the server clock, the
// period ends, the daily-bonus offer and the unread tournament results.
Json userState(State& s, std::int64_t userId);
void mergeGameData(Json& record, const Json& gameData);
void mergeProfile(Json& record, const Json& profile);
std::string userIdText(std::int64_t id);

bool grantTapjoyAward(State& s, const std::string& userId, std::int64_t amount);

// Daily bonus and tournaments.
Reply claimDailyBonus(State& s, std::int64_t userId);
// Awards the ended periods not yet settled; with the lock held exclusively.
void settleTournaments(State& s);
// Whether a period has ended since the last settlement; with the lock held either way.
bool settlementDue(State& s);
// The settlement's progress as the database holds it; once, before the server serves.
void loadSettledPeriods(State& s);
// A score was posted at ts (with the lock held exclusively).
void scorePostedAt(State& s, std::int64_t ts);
Reply collectTournamentResult(State& s, std::int64_t userId, const std::string& resultId);

// Leaderboards.
void postScore(State& s, const std::string& board, std::int64_t userId, std::int64_t score, bool cumulative);
// As `posts` cumulative posts of score at once (for load tests).
void postScores(State& s, const std::string& board, std::int64_t userId, std::int64_t score, std::int64_t posts);
// The reply text of a board read (a JSON array of boards).
std::string readBoards(State& s, const std::string& names, const std::string& periods, std::int64_t userId,
                       const std::vector<std::int64_t>* onlyUsers, std::int64_t pageSize);
// (user, score) best first, ties by the older player first.
// The period's start is periodStart(period, t) for some time t.
std::vector<std::pair<std::int64_t, std::int64_t>> ranking(State& s, const std::string& board,
                                                           const std::string& period, std::int64_t start);
std::int64_t periodStart(const std::string& period, std::int64_t t);
std::int64_t periodEnd(const std::string& period, std::int64_t t);

// The social token is valid and belongs to the social id (asked of the stand-in); the
// account then counts as installed for its friends.
bool verifiedSocialLink(State& s, const std::string& facebookId, const std::string& socialToken);

// Stored records of the features this game never opens (crews, turn games, logs, ...).
std::int64_t putObject(State& s, const std::string& kind, std::int64_t owner, const Json& body);
std::optional<Json> getObject(State& s, const std::string& kind, std::int64_t id);
void updateObject(State& s, std::int64_t id, const Json& body);
std::vector<Json> listObjects(State& s, const std::string& kind, std::optional<std::int64_t> owner);
void deleteObject(State& s, const std::string& kind, std::int64_t id);
std::optional<std::int64_t> objectOwner(State& s, const std::string& kind, std::int64_t id);

// Calls that both the REST API and the older form calls offer.
Reply storeGift(State& s, std::int64_t sender, const Json& gift, const std::string& toUser);
Reply likePlayer(State& s, std::int64_t liker, const std::string& target);
Json publicPlayer(State& s, std::int64_t userId);
// The same, as kept between reads (shared, never changed), as of the player's count of
// changes (userVersion).
std::shared_ptr<const Json> keptPublicPlayer(State& s, std::int64_t userId, std::int64_t version);
std::int64_t userVersion(State& s, std::int64_t userId);
// Crews: {clan_id, name, description, type, image, min_level, members}.
Json clanList(State& s, const std::string& query);
std::optional<Json> setClanMembership(State& s, const std::string& clanId, std::int64_t userId, bool join);
Json createClan(State& s, std::int64_t owner, const Json& fields);
std::string sha256Hex(const std::string& text);
std::string randomHex(size_t bytes);

// Small text helpers.
std::vector<std::string> split(const std::string& text, char sep);
std::string percentDecode(const std::string& text, bool plusIsSpace);
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body);
std::optional<std::vector<unsigned char>> base64Decode(const std::string& text);
// A decimal version text as a number, as the client compares them.
std::optional<double> versionNumber(const Json& v);

}  // namespace devserver
