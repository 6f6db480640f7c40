// The development server's routes, called in-process: the first byte picks the route
// (the server's, then the social stand-in's), the second whether the request carries a
// valid session and the player's own id as its first path piece. The rest is the path's
// pieces ("/"-separated) on the first line, the query on the second, the body after.
// A handler that fails with anything but a bad request is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "server-state.h"

using namespace devserver;

namespace {

struct Server {
  State state{Options{":memory:", TP_SOURCE_DIR "/data/config.json"}};
  std::vector<const Route*> routes;
  std::vector<std::regex> patterns;
  std::string token;
  std::string socialToken;

  Server() {
    if (!prepareState(state)) std::abort();
    state.social = std::make_unique<SocialNetworkStandIn>([this] { return state.now(); }, 3600);
    if (!state.social->load(TP_SOURCE_DIR "/data/social-network.json")) std::abort();
    for (const Route& r : state.routes) routes.push_back(&r);
    for (const Route& r : state.social->routes()) routes.push_back(&r);
    for (const Route* r : routes) patterns.emplace_back(r->pattern);
    socialToken = state.social->issueToken("100001").value_or("");
    std::lock_guard lock(state.dbMutex);
    std::int64_t id = createUserRecord(state, Json::object());
    token = issueSession(state, id);
  }
};

// The pattern with each group replaced by the next piece and its escapes undone.
std::string fillPattern(const std::string& pattern, const std::vector<std::string>& pieces) {
  std::string path;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      path += pattern[++i];
    } else if (c == '(') {
      int depth = 1;
      while (depth > 0 && ++i < pattern.size()) depth += pattern[i] == '(' ? 1 : pattern[i] == ')' ? -1 : 0;
      path += next < pieces.size() ? pieces[next++] : "1";
    } else {
      path += c;
    }
  }
  return path;
}

std::vector<std::string> splitOn(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(sep, start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  out.push_back(text.substr(start));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fresh server now and then: what the inputs stored makes every later call slower.
  static std::unique_ptr<Server> fresh;
  static int served = 0;
  if (!fresh || ++served % 500 == 0) fresh = std::make_unique<Server>();
  Server& server = *fresh;
  if (size < 2) return 0;
  std::size_t index = data[0] % server.routes.size();
  const Route& route = *server.routes[index];
  bool own = data[1] & 1;
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t l1 = rest.find('\n');
  std::size_t l2 = l1 == std::string::npos ? std::string::npos : rest.find('\n', l1 + 1);
  std::vector<std::string> pieces = splitOn(rest.substr(0, l1), '/');
  if (own) pieces.insert(pieces.begin(), "1");

  httplib::Request req;
  req.method = route.method;
  req.path = fillPattern(route.pattern, pieces);
  if (l1 != std::string::npos) httplib::detail::parse_query_text(rest.substr(l1 + 1, l2 - l1 - 1), req.params);
  if (l2 != std::string::npos) req.body = rest.substr(l2 + 1);
  req.remote_addr = "127.0.0.1";
  if (own) {
    req.headers.emplace("Session", server.token);
    req.params.emplace("session", server.token);
    req.params.emplace("access_token", server.socialToken);
  }
  if (!std::regex_match(req.path, req.matches, server.patterns[index])) return 0;
  httplib::Response res;
  route.handler(req, res);
  if (res.status == 500 && res.body.find("server error") != std::string::npos) std::abort();
  return 0;
}
