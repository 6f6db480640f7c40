#pragma once
// The social network's stand-in: the Graph reads, posts and deletes the game makes, and
// the dialog calls of the desktop SDK simulator (its account list, the log-in that
// issues a token, the request and feed dialogs), served on a listener of its own on
// 127.0.0.2, so the maker's headers and session never reach it. Accounts, friends and
// pending requests come from a fixture; tokens are random, expire on the server clock
// and are checked on every read. State lives in memory: a restart starts afresh.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace devserver {

inline constexpr char kSocialHost[] = "127.0.0.2";

// A route as registered with the HTTP library, kept so that a request can also be handed
// to its handler in-process (the fuzz target of the routes).
struct Route {
  std::string method;
  std::string pattern;
  httplib::Server::Handler handler;
};

class SocialNetworkStandIn {
 public:
  using Json = nlohmann::ordered_json;
  SocialNetworkStandIn(std::function<std::int64_t()> now, std::int64_t tokenSeconds);
  ~SocialNetworkStandIn();
  SocialNetworkStandIn(const SocialNetworkStandIn&) = delete;
  SocialNetworkStandIn& operator=(const SocialNetworkStandIn&) = delete;

  // The fixture: {"accounts": [{id, name, email, gender, installed, chooser, secret, friends}],
  // "requests": [{id, to, from, message, data}]}. An empty path: no accounts.
  bool load(const std::string& fixturePath);
  // Binds 127.0.0.2 (port 0: a free one) and serves on a thread of its own. The
  // pre-routing handler, when given, sees every request first (the server's faults).
  bool start(int port, httplib::Server::HandlerWithResponse preRouting = nullptr);
  int port() const { return port_; }
  void stop();
  // Every route, registered on first use (start registers them too).
  const std::vector<Route>& routes();

  // The account a token belongs to while it is valid.
  std::optional<std::string> accountForToken(const std::string& token);
  // A token for an account, as the log-in dialog issues it; nothing for one the chooser
  // does not offer.
  std::optional<std::string> issueToken(const std::string& accountId);
  // The account's friends as the fixture lists them; nothing for an unknown account.
  std::optional<std::vector<std::string>> friendsOf(const std::string& accountId);
  // A player of the game linked this account: its friends see it installed.
  void noteInstalled(const std::string& accountId);

 private:
  struct Account {
    Json record;  // id, name, email, gender
    bool installed = false;
    bool chooser = false;
    std::string secretHash;  // SHA-256 of the log-in proof; empty: no log-in
    std::vector<std::string> friends;
  };
  struct Token {
    std::string account;
    std::int64_t expires = 0;
  };
  using Params = std::map<std::string, std::string>;
  using Handler = std::function<std::pair<int, Json>(const httplib::Request&, const Params&)>;
  void route(const char* method, const std::string& pattern, Handler h);
  // A fresh token for the account; the caller holds the mutex.
  std::string newToken(const std::string& accountId);
  void registerRoutes();
  std::vector<Route> routes_;
  // The account of the request's access_token, or the Graph's error for a missing,
  // unknown or expired one.
  std::optional<std::string> authenticate(const Params& p, std::pair<int, Json>& refused);
  Json publicProfile(const std::string& id) const;
  std::string pictureUrl(const std::string& id) const;

  std::function<std::int64_t()> now_;
  std::int64_t tokenSeconds_;
  std::mutex mutex_;  // one request at a time touches the state below
  std::map<std::string, Account> accounts_;
  std::vector<std::string> accountOrder_;
  std::map<std::string, Token> tokens_;  // by the token's SHA-256
  std::vector<Json> requests_;           // pending app requests, oldest first
  std::int64_t nextId_ = 1;
  httplib::Server http_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace devserver
