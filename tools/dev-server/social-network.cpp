// The social network's stand-in (see social-network.h).
#include "social-network.h"

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include "server-state.h"

namespace devserver {

namespace {

using Json = SocialNetworkStandIn::Json;

// The body nests as {"error": {"message", "type", "code"}}. The HTTP status and the code inside
// the body are separate values: a caller that gives no code sends 100, while token refusals pass
// 190 or 2500.
std::pair<int, Json> graphError(int status, const std::string& message, int code = 100) {
  return {status, {{"error", {{"message", message}, {"type", "OAuthException"}, {"code", code}}}}};
}

// Lets a fixture write an id as text or as a number: 42 and "42" both give "42". Null, booleans,
// arrays and objects give empty text, which load() takes as no id.
std::string textOf(const Json& v) { return v.is_string() ? v.get<std::string>() : v.is_number() ? v.dump() : ""; }

// ---------------------------------------------------------------- pictures

std::uint32_t crc32(const std::string& bytes) {
  // The table is built once, at the first call, and is kept for every later picture. Initialising
  // a function-local static is synchronised by the language, which matters because the picture
  // route draws without holding mutex_.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // One step per bit, lowest bit first, so the polynomial is the bit-reversed form of CRC-32
      // that PNG uses.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// PNG integers and the zlib checksum go highest byte first: 100 becomes 00 00 00 64.
void putBig32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data. An empty
// chunk such as IEND therefore still has a length of 0 and a checksum of its four type letters.
void chunk(std::string& png, const char* type, const std::string& data) {
  putBig32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type) + data;
  png += body;
  putBig32(png, crc32(body));
}

// A small profile picture: a head and shoulders in a colour of the account's own, as
// an uncompressed PNG (stored deflate blocks need no compressor).
std::string profilePng(const std::string& id) {
  constexpr int kSide = 100;
  // FNV-1a over the id, so an account gets the same colour on every request without anything being
  // stored.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : id) h = (h ^ c) * 16777619u;
  // Each channel takes seven bits of the hash and lies in 60 to 187, so the figure, drawn at 235,
  // stands out against every background.
  unsigned char bg[3] = {static_cast<unsigned char>(60 + (h & 0x7F)), static_cast<unsigned char>(60 + ((h >> 8) & 0x7F)),
                         static_cast<unsigned char>(60 + ((h >> 16) & 0x7F))};
  // Each row is one filter byte and 100 pixels of three bytes, so raw ends up at 100 * 301 = 30100
  // bytes.
  std::string raw;
  for (int y = 0; y < kSide; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < kSide; ++x) {
      int dx = x - 50, headY = y - 38, bodyY = y - 100;
      // The head is a circle of radius 18 around (50, 38). The shoulders are a circle of radius 40
      // centred on the line just below the last row, cut off at y > 62 so that they stay apart
      // from the head.
      bool person = dx * dx + headY * headY < 18 * 18 || (dx * dx + bodyY * bodyY < 40 * 40 && y > 62);
      for (int c = 0; c < 3; ++c) raw += static_cast<char>(person ? 235 : bg[c]);
    }
  }
  std::string z = "\x78\x01";
  // A stored block holds at most 65535 bytes because its length field has 16 bits. The 30100 bytes
  // here fit in one block; a larger kSide would need several, and only the last may carry the
  // final flag 1.
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z += static_cast<char>(at + n == raw.size() ? 1 : 0);
    // The length goes low byte first, followed by its complement, which decoders check. For 30100
    // (0x7594) the bytes are 94 75 and then 6B 8A.
    z += static_cast<char>(n & 0xFF), z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF), z += static_cast<char>((~n >> 8) & 0xFF);
    z += raw.substr(at, n);
  }
  // Adler-32 of the uncompressed bytes, which closes a zlib stream. b must add the a just updated;
  // the comma operator guarantees that order.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  putBig32(z, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  putBig32(ihdr, kSide);
  putBig32(ihdr, kSide);
  // The explicit length 5 keeps the zero bytes: built from the literal alone, the string would
  // stop after two bytes and IHDR would fall short of its 13.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace

// Time is read only through now, so the caller's clock decides when tokens expire.
SocialNetworkStandIn::SocialNetworkStandIn(std::function<std::int64_t()> now, std::int64_t tokenSeconds)
    : now_(std::move(now)), tokenSeconds_(tokenSeconds) {}

// The serving thread uses this object, so it has to be joined before the members go.
SocialNetworkStandIn::~SocialNetworkStandIn() { stop(); }

// Fills accounts_ and requests_ without taking mutex_, so it has to finish before start() lets
// requests in.
bool SocialNetworkStandIn::load(const std::string& fixturePath) {
  // No fixture is a valid setup: the network then runs with no accounts.
  if (fixturePath.empty()) return true;
  std::ifstream in(fixturePath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions gives a discarded value for bad JSON, which the object test below
  // turns into a failure.
  Json fixture = Json::parse(text.str(), nullptr, false);
  if (!in || !fixture.is_object()) {
    std::cerr << "dev-server: cannot read the social fixture " << fixturePath << "\n";
    return false;
  }
  for (const Json& a : fixture.value("accounts", Json::array())) {
    std::string id = textOf(a.value("id", Json()));
    // The first account with an id wins; a later duplicate, or an entry without a usable id, is
    // dropped.
    if (id.empty() || accounts_.count(id)) continue;
    Account account;
    account.record = {{"id", id}};
    for (const char* k : {"name", "email", "gender"})
      if (a.contains(k) && a[k].is_string()) account.record[k] = a[k];
    account.installed = a.value("installed", false);
    account.chooser = a.value("chooser", false);
    // The chooser's proof, kept only as its hash: no route serves it.
    if (a.contains("secret") && a["secret"].is_string() && !a["secret"].get<std::string>().empty())
      account.secretHash = sha256Hex(a["secret"].get<std::string>());
    // Friends are kept as written, even when no account has that id, since the friend may come
    // later in the fixture. Routes that list friends or send them requests skip the unknown ones.
    for (const Json& f : a.value("friends", Json::array())) account.friends.push_back(textOf(f));
    accounts_[id] = std::move(account);
    // Remembers the fixture's order for the chooser's list.
    accountOrder_.push_back(id);
  }
  // Read after all the accounts, so that both ends can be checked. Later code looks up a stored
  // request's sender without checking again.
  for (const Json& r : fixture.value("requests", Json::array())) {
    std::string to = textOf(r.value("to", Json())), from = textOf(r.value("from", Json()));
    if (!accounts_.count(to) || !accounts_.count(from)) continue;
    // A request without an id gets one from the counter and its receiver: with nextId_ at 7 and
    // receiver 42 it is "7_42". The counter moves only when an id is made.
    Json stored = {{"id", r.contains("id") ? textOf(r["id"]) : std::to_string(nextId_++) + "_" + to},
                   {"from", from},
                   {"to", to},
                   {"message", r.value("message", Json(""))}};
    if (r.contains("data")) stored["data"] = r["data"];
    requests_.push_back(std::move(stored));
  }
  return true;
}

// Called with mutex_ held. Only the token's hash is stored, so the plain token exists nowhere but
// in the returned text.
std::string SocialNetworkStandIn::newToken(const std::string& accountId) {
  std::string token = randomHex(24);
  // Expiry is exclusive: a token issued at 1000 for 60 seconds works through 1059 and is refused
  // at 1060.
  tokens_[sha256Hex(token)] = {accountId, now_() + tokenSeconds_};
  return token;
}

// For callers outside the routes, as it takes mutex_ itself; a route handler already holds the
// lock and calls newToken instead. Unknown accounts and those the chooser does not offer get
// nothing.
std::optional<std::string> SocialNetworkStandIn::issueToken(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(accountId);
  if (it == accounts_.end() || !it->second.chooser) return std::nullopt;
  return newToken(accountId);
}

// Empty, unknown and expired tokens all give nullopt, without telling the caller which;
// authenticate() is the one that words the difference.
std::optional<std::string> SocialNetworkStandIn::accountForToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(sha256Hex(token));
  if (token.empty() || it == tokens_.end() || it->second.expires <= now_()) return std::nullopt;
  return it->second.account;
}

// Returns a copy, so the caller can use it after the lock is released. An unknown account gives
// nullopt, one without friends an empty list.
std::optional<std::vector<std::string>> SocialNetworkStandIn::friendsOf(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(accountId);
  if (it == accounts_.end()) return std::nullopt;
  return it->second.friends;
}

// From here on the account's friends see it marked as installed in their friend lists. Unknown ids
// are ignored and repeating the call changes nothing.
void SocialNetworkStandIn::noteInstalled(const std::string& accountId) {
  std::lock_guard lock(mutex_);
  if (auto it = accounts_.find(accountId); it != accounts_.end()) it->second.installed = true;
}

// Takes no lock: the routes call it with mutex_ held. On nullopt, refused holds the reply to send:
// 400 for a missing or empty token, 401 for an unknown or expired one.
std::optional<std::string> SocialNetworkStandIn::authenticate(const Params& p, std::pair<int, Json>& refused) {
  auto given = p.find("access_token");
  if (given == p.end() || given->second.empty()) {
    refused = graphError(400, "An active access token must be used to query information about the current user.", 2500);
    return std::nullopt;
  }
  auto it = tokens_.find(sha256Hex(given->second));
  if (it == tokens_.end()) {
    refused = graphError(401, "Invalid OAuth access token.", 190);
    return std::nullopt;
  }
  if (it->second.expires <= now_()) {
    refused = graphError(401, "Error validating access token: Session has expired.", 190);
    return std::nullopt;
  }
  return it->second.account;
}

// Needs port_, which start() sets once the socket is bound.
std::string SocialNetworkStandIn::pictureUrl(const std::string& id) const {
  return "http://" + std::string(kSocialHost) + ":" + std::to_string(port_) + "/pictures/" + id + ".png";
}

// The id must exist, since at() throws otherwise; callers check it first. Email and gender are
// left out because this is also what other accounts see; /me adds them for the token's own
// account.
Json SocialNetworkStandIn::publicProfile(const std::string& id) const {
  Json p = {{"id", id}};
  const Account& a = accounts_.at(id);
  if (a.record.contains("name")) p["name"] = a.record["name"];
  p["picture"] = {{"data", {{"url", pictureUrl(id)}, {"is_silhouette", false}}}};
  return p;
}

// Wraps a handler with what every JSON route shares: merged parameters, the lock and the reply's
// encoding. A method other than GET or POST is registered as DELETE.
void SocialNetworkStandIn::route(const char* method, const std::string& pattern, Handler h) {
  auto fn = [this, h](const httplib::Request& req, httplib::Response& res) {
    Params params;
    // A repeated name keeps its last value, and a form field replaces a query parameter of the
    // same name because the body is read second.
    for (const auto& [k, v] : req.params) params[k] = v;
    // The dialogs and posts send forms.
    for (const auto& [k, v] : parseForm(req.body)) params[k] = v;
    std::pair<int, Json> reply;
    {
      // The whole handler runs under mutex_, so handlers may use accounts_, tokens_, requests_ and
      // nextId_ directly, but must not call the public methods that lock it again.
      std::lock_guard lock(mutex_);
      reply = h(req, params);
    }
    res.status = reply.first;
    // Text that is not valid UTF-8 is written with replacement characters; by default dump() would
    // throw on it.
    res.set_content(reply.second.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
  };
  routes_.push_back({method, pattern, fn});
  if (std::string(method) == "GET")
    http_.Get(pattern, fn);
  else if (std::string(method) == "POST")
    http_.Post(pattern, fn);
  else
    http_.Delete(pattern, fn);
}

// Order matters, because the HTTP library takes the first pattern that matches: /me has to come
// before the one-piece GET pattern, and the POST dialogs before the two-piece POST pattern.
void SocialNetworkStandIn::registerRoutes() {
  using R = std::pair<int, Json>;
  // --- what the SDK simulator's dialogs ask ---
  route("GET", "/dialog/accounts", [this](const httplib::Request&, const Params&) {
    Json data = Json::array();
    for (const auto& id : accountOrder_)
      if (accounts_[id].chooser) data.push_back({{"id", id}, {"name", accounts_[id].record.value("name", Json(id))}});
    return R{200, {{"data", data}}};
  });
  route("POST", "/dialog/oauth", [this](const httplib::Request&, const Params& p) {
    // Only an account the chooser offers, with the proof the chooser holds for it: an
    // account id alone would let any local client take over any linked player.
    auto id = p.find("account_id");
    auto account = id == p.end() ? accounts_.end() : accounts_.find(id->second);
    if (account == accounts_.end() || !account->second.chooser) return graphError(400, "Unknown account.");
    auto proof = p.find("proof");
    // An account loaded without a secret has an empty hash and is refused whatever proof is sent.
    if (account->second.secretHash.empty() || proof == p.end() || sha256Hex(proof->second) != account->second.secretHash)
      return graphError(401, "The log-in proof does not match the account.", 190);
    return R{200, {{"access_token", newToken(id->second)}, {"token_type", "bearer"}, {"expires_in", tokenSeconds_}}};
  });
  route("POST", "/dialog/apprequests", [this](const httplib::Request&, const Params& p) {
    R refused;
    auto me = authenticate(p, refused);
    if (!me) return refused;
    const auto& friends = accounts_[*me].friends;
    std::vector<std::string> to;
    if (auto t = p.find("to"); t != p.end()) {
      // Ids that are not friends are dropped silently: with friends 1 and 2, "2,9" sends to 2
      // alone. Only a list with no friend in it is an error, while leaving out "to" addresses all
      // friends.
      for (const auto& id : split(t->second, ','))
        if (std::find(friends.begin(), friends.end(), id) != friends.end()) to.push_back(id);
      if (to.empty()) return graphError(400, "Requests go to friends only.");
    } else {
      to = friends;
    }
    std::string message = p.count("message") ? p.at("message") : "";
    Json sent = Json::array();
    for (const auto& id : to) {
      // A friend without an account gets no request and is missing from the reply's "to", so every
      // stored request has a receiver that exists.
      if (!accounts_.count(id)) continue;
      requests_.push_back({{"id", std::to_string(nextId_++) + "_" + id}, {"from", *me}, {"to", id}, {"message", message}});
      sent.push_back(id);
    }
    return R{200, {{"request", std::to_string(nextId_)}, {"to", sent}}};
  });
  // Nothing is stored: a valid token just gets a fresh post id.
  route("POST", "/dialog/feed", [this](const httplib::Request&, const Params& p) {
    R refused;
    auto me = authenticate(p, refused);
    return me ? R{200, {{"post_id", *me + "_" + std::to_string(nextId_++)}}} : refused;
  });

  // --- the Graph reads ---
  route("GET", "/me", [this](const httplib::Request&, const Params& p) {
    R refused;
    auto me = authenticate(p, refused);
    if (!me) return refused;
    Json profile = publicProfile(*me);
    for (const char* k : {"email", "gender"})
      if (accounts_[*me].record.contains(k)) profile[k] = accounts_[*me].record[k];
    return R{200, profile};
  });
  route("GET", "/me/picture", [this](const httplib::Request&, const Params& p) {
    R refused;
    auto me = authenticate(p, refused);
    if (!me) return refused;
    // Only the exact text "false" is accepted, and the reply is the picture's address, not its
    // bytes.
    if (p.count("redirect") && p.at("redirect") == "false")
      return R{200, {{"data", {{"url", pictureUrl(*me)}, {"width", 100}, {"height", 100}, {"is_silhouette", false}}}}};
    return graphError(400, "This stand-in answers the picture only with redirect=false.");
  });
  auto friendList = [this](const std::string& me) {
    Json data = Json::array();
    for (const auto& id : accounts_[me].friends) {
      // Checked before accounts_[id] is used below, since indexing an unknown id would add an
      // empty account.
      if (!accounts_.count(id)) continue;
      Json f = publicProfile(id);
      // The field is present only when true; its absence means not installed.
      if (accounts_[id].installed) f["installed"] = true;
      data.push_back(std::move(f));
    }
    return data;
  };
  route("GET", "/me/friends", [this, friendList](const httplib::Request&, const Params& p) {
    R refused;
    auto me = authenticate(p, refused);
    return me ? R{200, {{"data", friendList(*me)}, {"paging", Json::object()}}} : refused;
  });
  route("GET", "/method/users.getInfo", [this, friendList](const httplib::Request&, const Params& p) {
    R refused;
    auto me = authenticate(p, refused);
    return me ? R{200, {{"data", friendList(*me)}}} : refused;
  });
  route("GET", "/me/apprequests", [this](const httplib::Request&, const Params& p) {
    R refused;
    auto me = authenticate(p, refused);
    if (!me) return refused;
    Json data = Json::array();
    for (const Json& r : requests_) {
      // Lists only what was sent to the token's account; its own sent requests do not appear.
      if (r["to"] != *me) continue;
      std::string from = r["from"];
      Json entry = {{"id", r["id"]},
                    {"application", {{"name", "Tinsel Park"}}},
                    {"to", {{"id", *me}, {"name", accounts_[*me].record.value("name", Json(""))}}},
                    {"from", {{"id", from}, {"name", accounts_[from].record.value("name", Json(""))}}},
                    {"message", r["message"]}};
      if (r.contains("data")) entry["data"] = r["data"];
      data.push_back(std::move(entry));
    }
    return R{200, {{"data", data}}};
  });
  // A request is deleted by its id (a GET with method=delete, or a DELETE); without
  // method=delete an id reads an account's public profile.
  auto byId = [this](const httplib::Request& req, const Params& p, bool deleting) {
    std::string id = req.matches[1].str();
    if (!deleting) {
      if (!accounts_.count(id)) return graphError(404, "Unsupported get request.");
      return R{200, publicProfile(id)};
    }
    R refused;
    auto me = authenticate(p, refused);
    if (!me) return refused;
    for (auto it = requests_.begin(); it != requests_.end(); ++it)
      if ((*it)["id"] == id) {
        // Only the receiver may delete a request; its sender gets this 403 as well.
        if ((*it)["to"] != *me) return graphError(403, "The request was sent to another user.", 200);
        // Erasing invalidates the iterator, so the loop must end here.
        requests_.erase(it);
        return R{200, {{"success", true}}};
      }
    return graphError(404, "Unsupported delete request.");
  };
  route("GET", R"(/([^/]+))", [byId](const httplib::Request& req, const Params& p) {
    return byId(req, p, p.count("method") && p.at("method") == "delete");
  });
  route("DELETE", R"(/([^/]+))", [byId](const httplib::Request& req, const Params& p) { return byId(req, p, true); });

  // --- posts: achievements, scores, feed, open-graph actions ---
  route("POST", R"(/([^/]+)/([^/]+))", [this](const httplib::Request& req, const Params& p) {
    R refused;
    auto me = authenticate(p, refused);
    if (!me) return refused;
    std::string owner = req.matches[1].str();
    if (owner != "me" && owner != *me) return graphError(403, "Posts go to the token's own user.", 200);
    return R{200, {{"id", *me + "_" + std::to_string(nextId_++)}, {"success", true}}};
  });
}

const std::vector<Route>& SocialNetworkStandIn::routes() {
  // Registration happens once, at the first call, so start() and callers that only want the list
  // can both come here without adding routes twice.
  if (!routes_.empty()) return routes_;
  registerRoutes();
  // The pictures are bytes, not JSON.
  const char* pictures = R"(/pictures/([^/]+)\.png)";
  // Registered without route(), which would encode the reply as JSON, so it takes mutex_ itself,
  // and only for the lookup: the drawing needs nothing but the id.
  httplib::Server::Handler picture = [this](const httplib::Request& req, httplib::Response& res) {
    std::string id = req.matches[1].str();
    bool known;
    {
      std::lock_guard lock(mutex_);
      known = accounts_.count(id) > 0;
    }
    if (!known) {
      res.status = 404;
      return;
    }
    res.set_content(profilePng(id), "image/png");
  };
  routes_.push_back({"GET", pictures, picture});
  http_.Get(pictures, picture);
  return routes_;
}

// Returns true only once the server accepts connections. When it is already started, the arguments
// are ignored.
bool SocialNetworkStandIn::start(int port, httplib::Server::HandlerWithResponse preRouting) {
  if (thread_.joinable()) return true;
  http_.set_tcp_nodelay(true);  // as the maker's stand-in: no reply held back by Nagle
  http_.set_pre_routing_handler([preRouting](const httplib::Request& req, httplib::Response& res) {
    if (req.remote_addr.rfind("127.", 0) != 0) {
      res.status = 403;
      res.set_content("{\"error\":{\"message\":\"loopback only\"}}", "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    return preRouting ? preRouting(req, res) : httplib::Server::HandlerResponse::Unhandled;
  });
  (void)routes();
  // Port 0 lets the system choose a free port, which the bind call returns. With a fixed port the
  // call only tells success, so the result is turned into the port or -1.
  int bound = port == 0 ? http_.bind_to_any_port(kSocialHost) : (http_.bind_to_port(kSocialHost, port) ? port : -1);
  if (bound <= 0) {
    std::cerr << "dev-server: cannot bind " << kSocialHost << ":" << port << "\n";
    return false;
  }
  // Set before the thread starts, so the first request already gets picture addresses with the
  // right port.
  port_ = bound;
  // Tells the wait below that listening ended before the server ever ran; without it that loop
  // would not finish. It is shared because the thread outlives this call.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    http_.listen_after_bind();
    *ended = true;
  });
  while (!http_.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !*ended;
}

// Does nothing when no thread was started. stop() makes the listening call return, and only then
// can the join complete.
void SocialNetworkStandIn::stop() {
  if (!thread_.joinable()) return;
  http_.stop();
  thread_.join();
}

bool verifiedSocialLink(State& s, const std::string& facebookId, const std::string& socialToken) {
  auto account = s.social ? s.social->accountForToken(socialToken) : std::nullopt;
  if (!account || *account != facebookId) return false;
  s.social->noteInstalled(facebookId);
  return true;
}

}  // namespace devserver
