#pragma once
// The development stand-in for the maker's servers: the REST API under "/v1/", the
// older form-encoded calls under "/api/", the level board "/leaderboard.php", "/ping"
// and the player pictures, all on 127.0.0.1, with SQLite storage and fault injection.
// It is a test and development tool, not part of the game; it runs its own threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver {

// What an injected fault does to the requests it matches.
enum class FaultKind {
  Empty200,      // status 200, empty body
  Html200,       // status 200, kFaultHtmlBody
  Error500Json,  // status 500, kFaultErrorBody
  Error500Empty, // status 500, empty body
  Drop,          // the connection closes before any byte of a reply
  Delay,         // waits delayMs, then the request is served as usual
  Reply,         // status and body as given
};

inline constexpr char kFaultHtmlBody[] = "<html><body><h1>Service Unavailable</h1></body></html>";
inline constexpr char kFaultErrorBody[] = "{\"error\":\"Internal Server Error\"}";

struct Fault {
  FaultKind kind = FaultKind::Error500Json;
  // The request path it matches: exactly, or as a prefix when it ends in "*".
  std::string path;
  std::string method;  // empty: any method
  int delayMs = 0;
  int status = 500;
  std::string body;
  int count = -1;  // requests it still applies to; -1 until cleared
};

// The admin call's JSON form: {"path", "fault": "empty_200" | "html_200" |
// "error_500_json" | "error_500_empty" | "drop" | "delay" | "reply", "method",
// "delay_ms", "status", "body", "count"}. Nothing when it is not one.
std::optional<Fault> faultFromJson(const nlohmann::ordered_json& j);

struct Options {
  std::string dbPath = ":memory:";
  std::string configPath;  // the served configuration; empty serves an empty one
  int port = 0;            // 0 takes a free port
  std::int64_t clockOffset = 0;  // seconds added to the wall clock
  // Oldest app version that may create a player; unset: the configuration's minimum.
  std::optional<std::string> minAppVersion;
  std::int64_t startingCoins = 1000;
  // The social network's stand-in on 127.0.0.2: its port (0 takes a free one), its
  // fixture of accounts, friends and requests (empty: none) and its tokens' lifetime.
  int socialPort = 0;
  std::string socialFixturePath;
  std::int64_t socialTokenSeconds = 2 * 3600;
};

class DevServer {
 public:
  explicit DevServer(Options options = {});
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds 127.0.0.1 and the social stand-in's 127.0.0.2 and serves on threads of
  // their own. False when a port is taken or the configuration or fixture cannot be read.
  bool start();
  int port() const;
  int socialPort() const;
  // A social access token for a fixture account, as its log-in dialog would issue it.
  std::optional<std::string> socialLogin(const std::string& accountId);
  void stop();

  // The server clock, in seconds; tests move it instead of sleeping.
  std::int64_t now() const;
  void advanceClock(std::int64_t seconds);

  void setFault(Fault fault);
  void clearFaults();
  void setMinAppVersion(std::string version);
  // Offer-wall coins granted to a player, delivered with the next user reply.
  bool grantTapjoyAward(const std::string& userId, std::int64_t amount);
  // The offer-wall coins the server holds for the player and the player's coins (0 for
  // an unknown player), for tests that count what was granted and credited.
  std::int64_t heldTapjoyAward(const std::string& userId);
  double coinsOf(const std::string& userId);
  // Another player of that name who scored on a cumulative board now; their user id.
  std::string addBoardPlayer(const std::string& displayName, const std::string& board, std::int64_t score);
  // For load tests: `players` new players, each with `posts` posts of score on the
  // cumulative board now, made in one transaction; their user ids.
  std::vector<std::string> addBoardPlayers(int players, const std::string& board, int posts, std::int64_t score);
  // A featured puzzle's picture, served at "/api/ID/get_file".
  void addFeaturedPicture(const std::string& id, const std::string& bytes);

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace devserver
