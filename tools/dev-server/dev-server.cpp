// The server's frame: binding, the loopback check, fault injection, the admin calls
// and the route wrapper that every call goes through.
#include "dev-server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

#include "game-engine/config-keys.h"
#include "server-state.h"

namespace devserver {

namespace {

// Set while a request is answered by a fault, so the error handler leaves its bytes alone.
thread_local bool answeredByFault = false;

// Compares the address as text: the IPv4 127.x.x.x range, the IPv6 loopback, and IPv4 loopback
// written as an IPv6-mapped address.
bool isLoopback(const std::string& addr) {
  return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

// Gives the port in host byte order, to compare with the request's ports. Any other address family
// gives -1, which matches no real port.
int portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

// The HTTP library hands handlers no socket, so the connection of this request is
// found by its two ports and shut down: the client gets no byte of a reply.
void dropConnection(const httplib::Request& req) {
  // The cap keeps the scan short where the process may open a huge number of descriptors.
  long maxFd = std::min(sysconf(_SC_OPEN_MAX), 65536L);
  for (int fd = 0; fd < maxFd; ++fd) {
    sockaddr_storage peer{}, local{};
    socklen_t n = sizeof peer;
    // This call fails for descriptors that are not connected sockets, such as files and the
    // listening socket, so the scan passes over them.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n) != 0 || portOf(peer) != req.remote_port)
      continue;
    // getpeername wrote the length of the peer's address into n, so it must hold the full buffer
    // size again before the next call.
    n = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0 || portOf(local) != req.local_port)
      continue;
    // Shuts the connection down but leaves the descriptor open: the HTTP library still owns it and
    // closes it itself. Closing it here could let the number be reused while the library still
    // holds it.
    shutdown(fd, SHUT_RDWR);
    return;
  }
}

bool faultMatches(const Fault& f, const httplib::Request& req) {
  if (!f.method.empty() && f.method != req.method) return false;
  if (!f.path.empty() && f.path.back() == '*')
    return req.path.compare(0, f.path.size() - 1, f.path, 0, f.path.size() - 1) == 0;
  return req.path == f.path;
}

// Picks the first match in the order the faults were added and uses up one of its turns. With a
// count of 2 it answers two requests and is then removed; a count of zero or less stays until the
// faults are cleared.
std::optional<Fault> takeFault(State& s, const httplib::Request& req) {
  std::lock_guard lock(s.faultMutex);
  for (auto it = s.faults.begin(); it != s.faults.end(); ++it) {
    if (!faultMatches(*it, req)) continue;
    // Copied before the count changes, because the erase below makes the iterator invalid and the
    // caller uses the fault after the lock is released.
    Fault f = *it;
    if (it->count > 0 && --it->count == 0) s.faults.erase(it);
    return f;
  }
  return std::nullopt;
}

// Turns a fault into the reply. Handled ends the request here, so the route never runs; Unhandled
// lets it go on to its route.
httplib::Server::HandlerResponse applyFault(const Fault& f, const httplib::Request& req, httplib::Response& res) {
  using R = httplib::Server::HandlerResponse;
  // Set for every kind up front, because the error handler would otherwise fill the bodies that
  // are meant to stay empty, as in Error500Empty.
  answeredByFault = true;
  switch (f.kind) {
    case FaultKind::Empty200:
      res.status = 200;
      return R::Handled;
    case FaultKind::Html200:
      res.status = 200;
      res.set_content(kFaultHtmlBody, "text/html");
      return R::Handled;
    case FaultKind::Error500Json:
      res.status = 500;
      res.set_content(kFaultErrorBody, "application/json");
      return R::Handled;
    case FaultKind::Error500Empty:
      res.status = 500;
      return R::Handled;
    case FaultKind::Reply:
      res.status = f.status;
      if (!f.body.empty()) res.set_content(f.body, "application/json");
      return R::Handled;
    case FaultKind::Drop:
      dropConnection(req);
      res.status = 500;
      return R::Handled;
    case FaultKind::Delay:
      // The route still gives the real answer after a delay, so an error from it should get its
      // usual body. The sleep holds this worker but not the fault mutex, which takeFault has
      // already released.
      answeredByFault = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));
      return R::Unhandled;
  }
  return R::Unhandled;
}

bool readConfig(const std::string& path, Json& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "dev-server: cannot open configuration " << path << "\n";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  Json j = parseJsonText(text.str());
  if (!j.is_object()) {
    std::cerr << "dev-server: configuration " << path << " is not a JSON object\n";
    return false;
  }
  // The target changes only here, so a file that cannot be opened or is not an object leaves the
  // old configuration in place.
  out = std::move(j);
  return true;
}

void registerAdminRoutes(State& s) {
  addRoute(s, "POST", "/admin/faults", [](State& st, const httplib::Request&, const Json& body) {
    auto f = faultFromJson(body);
    if (!f) return errorReply(400, "not a fault");
    std::lock_guard lock(st.faultMutex);
    // Goes to the end of the list, so an earlier fault that matches the same request is used up
    // first.
    st.faults.push_back(*f);
    return Reply{200, {{"ok", true}}};
  });
  addRoute(s, "DELETE", "/admin/faults", [](State& st, const httplib::Request&, const Json&) {
    std::lock_guard lock(st.faultMutex);
    st.faults.clear();
    return Reply{200, {{"ok", true}}};
  });
  addRoute(s, "POST", "/admin/clock", [](State& st, const httplib::Request&, const Json& body) {
    // Advances add up: 60 sent twice moves the clock by 120 seconds, and a negative number moves
    // it back. Without a whole number nothing moves, and the reply just tells the current time.
    if (body.contains("advance") && body["advance"].is_number_integer())
      st.clockOffset += body["advance"].get<std::int64_t>();
    return Reply{200, {{"server_time", st.now()}}};
  });
  addRoute(s, "POST", "/admin/min_version", [](State& st, const httplib::Request&, const Json& body) {
    if (!body.contains("min_version") || !versionNumber(body["min_version"])) return errorReply(400, "bad version");
    std::lock_guard lock(st.versionMutex);
    // The version is kept as text, so one sent as the JSON number 2 is stored as "2".
    st.minAppVersion = body["min_version"].is_string() ? body["min_version"].get<std::string>()
                                                       : body["min_version"].dump();
    return Reply{200, {{"ok", true}}};
  });
  addRoute(s, "POST", "/admin/tapjoy", [](State& st, const httplib::Request&, const Json& body) {
    // The order matters: the kinds are checked before the values are read, and the grant runs only
    // when every check has passed.
    bool ok = body.contains("user_id") && body["user_id"].is_string() && body.contains("amount") &&
              body["amount"].is_number_integer() &&
              grantTapjoyAward(st, body["user_id"].get<std::string>(), body["amount"].get<std::int64_t>());
    return ok ? Reply{200, {{"ok", true}}} : errorReply(400, "needs a known user_id and an amount");
  });
}

}  // namespace

Reply errorReply(int status, const std::string& message) { return Reply{status, {{"error", message}}}; }

// All server time comes from the system clock plus an offset, so tests can move time without
// waiting. The result is in whole seconds since the epoch.
std::int64_t State::now() const {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + clockOffset.load();
}

// Wraps a handler with body parsing, locking, a transaction and error replies, then registers it.
// Access picks the path: None runs with no database lock or transaction, Read shares the lock with
// other readers, and the rest run alone in a write transaction. The wrapper refers to the state by
// reference, so the state must outlive the routes and not move.
void addRoute(State& s, const char* method, const std::string& pattern, Handler h, Access access) {
  // Decided once, at registration. A Read route on a database without concurrent reads falls back
  // to the exclusive write path.
  bool reads = access == Access::Read && s.db.concurrentReads(), none = access == Access::None;
  auto fn = [&s, h, reads, none](const httplib::Request& req, httplib::Response& res) {
    // A missing, unreadable or non-object body reaches the handler as an empty object, so handlers
    // can look up members without checking the kind of the body first.
    Json body = Json::object();
    if (!req.body.empty()) {
      Json j = parseJsonText(req.body);
      if (j.is_object()) body = std::move(j);
    }
    Reply r;
    try {
      // Tournaments are settled by the first request after a period ends, so that the
      // reads that follow it write nothing.
      if (none) {
        r = h(s, req, body);
      } else if (reads) {
        std::shared_lock lock(s.dbMutex);
        if (settlementDue(s)) {
          // A shared lock cannot be turned into an exclusive one, and asking for the second while
          // holding the first would block this thread on itself. So it is released, the settlement
          // runs alone and commits, and the shared lock is taken again for the read.
          lock.unlock();
          {
            std::lock_guard settling(s.dbMutex);
            Transaction t(s.db, Transaction::Write);
            settleTournaments(s);
            t.commit();
          }
          lock.lock();
        }
        Transaction t(s.db, Transaction::Read);
        r = h(s, req, body);
        // Reached whenever the handler returns, even with an error reply; only an exception skips
        // the commit.
        t.commit();
      } else {
        // Settlement and handler share one write transaction here, so if the handler throws,
        // neither is committed.
        std::lock_guard lock(s.dbMutex);
        Transaction t(s.db, Transaction::Write);
        settleTournaments(s);
        r = h(s, req, body);
        t.commit();
      }
    } catch (const Json::exception&) {
      // A member of the wrong kind in what was sent.
      r = errorReply(400, "bad request");
    } catch (const std::exception& e) {
      // The JSON exceptions also derive from std::exception, so their handler has to stay above
      // this one, or malformed input would be answered with 500 instead of 400. The details go to
      // the log only.
      std::cerr << "dev-server: " << req.method << " " << req.path << ": " << e.what() << "\n";
      r = errorReply(500, "server error");
    }
    res.status = r.status;
    // A reply with a content type carries raw bytes, sent as they are; one without is sent as
    // JSON.
    if (!r.contentType.empty()) {
      res.set_content(r.raw, r.contentType);
    } else {
      // Invalid UTF-8 in a string is written as the replacement character. By default the dump
      // would throw, and this line is outside the try block.
      res.set_content(r.body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
    }
  };
  std::string m = method;
  s.routes.push_back({m, pattern, fn});
  if (m == "GET") s.http.Get(pattern, fn);
  else if (m == "POST") s.http.Post(pattern, fn);
  else if (m == "DELETE") s.http.Delete(pattern, fn);
}

// Only "path" and a known "fault" name are required. An optional member of the wrong kind is
// ignored and leaves the default of Fault, so a "count" sent as text does not reject the fault.
std::optional<Fault> faultFromJson(const Json& j) {
  if (!j.is_object() || !j.contains("path") || !j["path"].is_string() || !j.contains("fault") ||
      !j["fault"].is_string())
    return std::nullopt;
  static const std::pair<const char*, FaultKind> kinds[] = {
      {"empty_200", FaultKind::Empty200},         {"html_200", FaultKind::Html200},
      {"error_500_json", FaultKind::Error500Json}, {"error_500_empty", FaultKind::Error500Empty},
      {"drop", FaultKind::Drop},                  {"delay", FaultKind::Delay},
      {"reply", FaultKind::Reply}};
  Fault f;
  bool known = false;
  for (const auto& [name, kind] : kinds)
    if (j["fault"] == name) f.kind = kind, known = true;
  if (!known) return std::nullopt;
  f.path = j["path"];
  if (j.contains("method") && j["method"].is_string()) f.method = j["method"];
  if (j.contains("delay_ms") && j["delay_ms"].is_number_integer()) f.delayMs = j["delay_ms"];
  if (j.contains("status") && j["status"].is_number_integer()) f.status = j["status"];
  // A string is used as the reply text itself; any other JSON value is written out, so an object
  // can be sent without escaping it.
  if (j.contains("body")) f.body = j["body"].is_string() ? j["body"].get<std::string>() : j["body"].dump();
  if (j.contains("count") && j["count"].is_number_integer()) f.count = j["count"];
  return f;
}

// Prepares everything that needs no socket. The configuration comes first because the minimum
// version may be read from it, and the schema comes before the settled periods, which are loaded
// from the database. A false return stops the start.
bool prepareState(State& s) {
  if (!s.opt.configPath.empty() && !readConfig(s.opt.configPath, s.config)) return false;
  try {
    createSchema(s.db.here());
    loadSettledPeriods(s);
  } catch (const StorageError& e) {
    std::cerr << "dev-server: " << e.what() << "\n";
    return false;
  }
  // The option wins over the configuration. With neither, the version keeps the value it already
  // has.
  if (s.opt.minAppVersion) {
    s.minAppVersion = *s.opt.minAppVersion;
  } else if (s.config.contains(MIN_VERSION_CONFIG)) {
    const Json& v = s.config[MIN_VERSION_CONFIG];
    s.minAppVersion = v.is_string() ? v.get<std::string>() : v.dump();
  }
  registerAdminRoutes(s);
  registerRestRoutes(s);
  registerFileRoutes(s);
  registerFormRoutes(s);
  return true;
}

// Only builds the state; no file is read and no port is bound until start().
DevServer::DevServer(Options options) : s_(std::make_unique<State>(std::move(options))) {}

// The serving thread uses the state, so it must be joined before the state goes. Destroying a
// thread that is still joinable would also end the process.
DevServer::~DevServer() { stop(); }

bool DevServer::start() {
  if (s_->thread.joinable()) return true;
  // A client that hangs up mid-reply must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (!prepareState(*s_)) return false;

  auto& http = s_->http;
  State& s = *s_;
  // Far above any body the game sends (a profile picture is the largest).
  http.set_payload_max_length(kMaxRequestBytes);
  // A reply's headers and body are two writes: with Nagle's algorithm the body waits for
  // the client's delayed acknowledgement of the headers (about 40 ms on loopback).
  http.set_tcp_nodelay(true);
  // A kept-alive connection holds its worker until it closes: the default pool (a worker
  // a core, less one) left some of the clients of a busy test or benchmark queued.
  http.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    // The flag belongs to the worker thread, which serves many requests, so the last one's value
    // must be cleared.
    answeredByFault = false;
    if (!isLoopback(req.remote_addr)) {
      res.status = 403;
      res.set_content("{\"error\":\"loopback only\"}", "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Admin calls skip the faults. Otherwise a fault on "*" would also catch the DELETE that is
    // meant to clear it.
    if (req.path.rfind("/admin/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
    auto f = takeFault(s, req);
    return f ? applyFault(*f, req, res) : httplib::Server::HandlerResponse::Unhandled;
  });
  // Gives errors without a body, such as an unknown path, a JSON one. Bodies already written by a
  // route or by the loopback check stay.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (answeredByFault || !res.body.empty()) return;
    res.set_content(res.status == 404 ? "{\"error\":\"not found\"}" : "{\"error\":\"bad request\"}",
                    "application/json");
  });

  // Port 0 lets the system choose a free port. Binding happens here and not in the thread, so a
  // failure can be returned and the port is known before anyone connects.
  int port = s_->opt.port == 0 ? http.bind_to_any_port("127.0.0.1")
                               : (http.bind_to_port("127.0.0.1", s_->opt.port) ? s_->opt.port : -1);
  if (port <= 0) {
    std::cerr << "dev-server: cannot bind 127.0.0.1:" << s_->opt.port << "\n";
    return false;
  }
  s_->port = port;
  s_->social = std::make_unique<SocialNetworkStandIn>([&s] { return s.now(); }, s_->opt.socialTokenSeconds);
  // The injected faults reach the social stand-in's paths too ("/me/friends", "/dialog/oauth").
  auto faults = [&s](const httplib::Request& req, httplib::Response& res) {
    answeredByFault = false;
    auto f = takeFault(s, req);
    return f ? applyFault(*f, req, res) : httplib::Server::HandlerResponse::Unhandled;
  };
  if (!s_->social->load(s_->opt.socialFixturePath) || !s_->social->start(s_->opt.socialPort, faults)) {
    // Dropped on failure, so socialPort() gives 0 and socialLogin() gives nothing.
    s_->social.reset();
    return false;
  }
  // Shared by this function and the thread, so it stays valid for whichever finishes last. It ends
  // the wait below when listening fails at once and the server never counts as running.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  s_->thread = std::thread([&http, ended] {
    http.listen_after_bind();
    *ended = true;
  });
  // A stop before the accept loop runs would be lost: wait until it runs.
  while (!http.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !*ended;
}

int DevServer::port() const { return s_->port; }
int DevServer::socialPort() const { return s_->social ? s_->social->port() : 0; }

std::optional<std::string> DevServer::socialLogin(const std::string& accountId) {
  return s_->social ? s_->social->issueToken(accountId) : std::nullopt;
}

void DevServer::stop() {
  if (s_->social) s_->social->stop();
  if (!s_->thread.joinable()) return;
  s_->http.stop();
  s_->thread.join();
}

std::int64_t DevServer::now() const { return s_->now(); }
void DevServer::advanceClock(std::int64_t seconds) { s_->clockOffset += seconds; }

// Adds to the same list as the admin route, so faults from both are matched in the order they
// came.
void DevServer::setFault(Fault fault) {
  std::lock_guard lock(s_->faultMutex);
  s_->faults.push_back(std::move(fault));
}

void DevServer::clearFaults() {
  std::lock_guard lock(s_->faultMutex);
  s_->faults.clear();
}

void DevServer::setMinAppVersion(std::string version) {
  std::lock_guard lock(s_->versionMutex);
  s_->minAppVersion = std::move(version);
}

bool DevServer::grantTapjoyAward(const std::string& userId, std::int64_t amount) {
  std::lock_guard lock(s_->dbMutex);
  // The namespace is needed: the member function of the same name hides the free one inside this
  // class.
  return devserver::grantTapjoyAward(*s_, userId, amount);
}

// These helpers call the database functions directly, without the route wrapper, so each has to
// take the database mutex itself. The new user starts from an empty object, then gets its display
// name and one score; the returned id is in its text form.
std::string DevServer::addBoardPlayer(const std::string& displayName, const std::string& board, std::int64_t score) {
  std::lock_guard lock(s_->dbMutex);
  std::int64_t id = createUserRecord(*s_, Json::object());
  Json record = loadRecord(*s_, id);
  record["profile"]["display_name"] = displayName;
  saveRecord(*s_, id, record);
  postScore(*s_, board, id, score, true);
  return userIdText(id);
}

std::vector<std::string> DevServer::addBoardPlayers(int players, const std::string& board, int posts,
                                                    std::int64_t score) {
  std::lock_guard lock(s_->dbMutex);
  std::vector<std::string> ids;
  // One transaction covers the whole batch, which saves a commit for each player. The commit comes
  // after the loop, so an exception midway commits none of them.
  Transaction t(s_->db, Transaction::Write);
  for (int i = 0; i < players; ++i) {
    std::int64_t id = createUserRecord(*s_, Json::object());
    postScores(*s_, board, id, score, posts);
    ids.push_back(userIdText(id));
  }
  t.commit();
  return ids;
}

// Creates a new user as founder, names it, and lets it create the clan, all in one transaction.
// The result is the clan's id, not the founder's.
std::string DevServer::addCrew(const std::string& name, const std::string& image, const std::string& founder,
                               const std::optional<std::string>& member) {
  std::lock_guard lock(s_->dbMutex);
  Transaction t(s_->db, Transaction::Write);
  std::int64_t owner = createUserRecord(*s_, Json::object());
  Json record = loadRecord(*s_, owner);
  record["profile"]["display_name"] = founder;
  saveRecord(*s_, owner, record);
  Json clan = createClan(*s_, owner,
                         {{"name", name}, {"description", ""}, {"type", "public"}, {"image", image}, {"min_level", 12}});
  std::string id = clan["clan_id"];
  // The member is optional: an id that does not parse or belongs to no user is passed over, and
  // the crew is still created with its founder alone.
  if (auto joiner = member ? parseUserId(*member) : std::nullopt; joiner && userExists(*s_, *joiner))
    setClanMembership(*s_, id, *joiner, true);
  t.commit();
  return id;
}

std::int64_t DevServer::heldTapjoyAward(const std::string& userId) {
  std::lock_guard lock(s_->dbMutex);
  auto id = parseUserId(userId);
  if (!id || !userExists(*s_, *id)) return 0;
  // The lookup returns a copy, which the reference keeps alive after the loaded record is gone.
  // The result is 0 for an unknown user, a missing award, or one that is not a number.
  const Json& award = loadRecord(*s_, *id)["game_data"].value("tapjoy_award", Json(0));
  return award.is_number() ? award.get<std::int64_t>() : 0;
}

// Like heldTapjoyAward, but the balance is read as a double, so a fractional amount is kept.
double DevServer::coinsOf(const std::string& userId) {
  std::lock_guard lock(s_->dbMutex);
  auto id = parseUserId(userId);
  if (!id || !userExists(*s_, *id)) return 0;
  const Json& coins = loadRecord(*s_, *id)["game_data"].value("premium_currency", Json(0));
  return coins.is_number() ? coins.get<double>() : 0;
}

}  // namespace devserver
