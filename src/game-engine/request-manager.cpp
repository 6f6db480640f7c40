/*
 * Builds and sends the HTTP calls to the game's servers and sorts each reply into success or
 * failure. The public operations differ in URL, body form, token handling and spinner; they fill a
 * Send record and pass it to send(). That function picks the target, places the session token,
 * builds the request, and on completion classifies the reply and runs one callback. Server roots,
 * token, app id and spinner come from four static hooks, which loadRequestManagerModule() fills,
 * so the module must be loaded before calls can reach a server.
 */
#include "game-engine/request-manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "game-engine/build-settings.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/ui/spinner.h"
#include "game-engine/user-defaults.h"
#include "platform/core/log.h"

namespace engine {

namespace http = platform::http;
using platform::log;

// These hooks are empty until the module loads. Their users test for that: without them there is
// no token, the root and app id are empty strings, and no spinner appears.
std::function<std::optional<std::string>()> RequestManager::sessionToken;
std::function<std::string(std::string_view)> RequestManager::serverRoot;
std::function<std::string()> RequestManager::appId;
std::function<std::function<void()>(const platform::Handle<platform::Group>&, const std::string&)> RequestManager::showSpinner;

namespace {

// These names must match the ones the serverRoot hook compares. A name it does not know gives an
// empty root, which parseUrl rejects, so it matches no URL.
constexpr const char* kRootNames[] = {"HOST_NAME", "SERVER_ROOT", "SERVER_ROOT_NON_SECURE",
                                      "FILE_SERVER_ROOT_NON_SECURE", "STATIC_CONTENT_ROOT"};

struct UrlParts {
  std::string scheme;     // lower case
  std::string authority;  // host and port, lower case
  std::string host;       // without port or brackets
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Splits a URL just far enough to compare servers. Scheme "HTTP" with authority "u@Host:80" gives
// scheme "http", authority "host:80" and host "host". A missing "://", an empty scheme or an empty
// authority gives nullopt, which the callers treat as a foreign URL.
std::optional<UrlParts> parseUrl(const std::string& url) {
  auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return std::nullopt;
  UrlParts p;
  p.scheme = lower(url.substr(0, sep));
  auto start = sep + 3;
  // The authority ends at the first slash, question mark or hash, so an "@" or ":" in a path or
  // query cannot be taken for part of it.
  auto end = url.find_first_of("/?#", start);
  p.authority = lower(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
  // Login data before the last "@" is not part of the server name; left in, it would make the
  // comparison with the roots fail or mislead.
  if (auto at = p.authority.rfind('@'); at != std::string::npos) p.authority.erase(0, at + 1);
  if (p.authority.empty()) return std::nullopt;
  // An IPv6 host has colons of its own, so it is cut at the bracket and not at the first colon:
  // "[::1]:8080" has its closing bracket at index 4 and gives the three characters "::1".
  if (p.authority.front() == '[') {
    auto close = p.authority.find(']');
    p.host = p.authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    p.host = p.authority.substr(0, p.authority.find(':'));
  }
  return p;
}

// Decided on the parsed host: a name that merely starts with "127." is any host.
bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  in_addr v4{};
  // The address arrives in network byte order; after ntohl the first number of the dotted form is
  // the top byte, so the whole 127 block counts as loopback.
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

std::string appIdentifier() { return RequestManager::appId ? RequestManager::appId() : std::string(); }

// A missing hook, a missing token and an empty token all come out as nullopt, so callers need one
// test and do not send an empty session value.
std::optional<std::string> storedToken() {
  if (!RequestManager::sessionToken) return std::nullopt;
  auto t = RequestManager::sessionToken();
  if (t && t->empty()) return std::nullopt;
  return t;
}


std::string valueText(const Value& v) { return v.is_structured() ? v.dump() : platform::scalarText(v); }

// Calling an empty std::function throws, so this test lets callers leave out a callback they do
// not need.
void callOnce(const ReplyCallback& cb, const Value& v) {
  if (cb) cb(v);
}

}  // namespace

// ---------------------------------------------------------------- encodings

std::string RequestManager::formEncode(std::string_view text) { return platform::http::percentEncode(text, true); }
std::string RequestManager::pathSegment(std::string_view text) { return platform::http::percentEncode(text, false); }

// Gives an empty string for anything but an object. With dropFalse, {"a": "x y", "b": false}
// becomes "a=x+y".
std::string RequestManager::queryString(const Value& params, bool dropFalse) {
  std::string out;
  if (!params.is_object()) return out;
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (dropFalse && it.value().is_boolean() && !it.value().get<bool>()) continue;
    // Tests the text and not the position, so a dropped first entry leaves no leading "&".
    if (!out.empty()) out += '&';
    out += formEncode(it.key()) + "=" + formEncode(valueText(it.value()));
  }
  return out;
}

// ---------------------------------------------------------------- the maker's servers

bool RequestManager::isMakersUrl(const std::string& url) {
  // The port is part of the comparison and the path is not: the same host on another port is not
  // the maker's, while any path under a matching scheme and authority is.
  auto p = parseUrl(url);
  if (!p) return false;
  for (const char* name : kRootNames) {
    auto r = parseUrl(root(name));
    if (r && r->scheme == p->scheme && r->authority == p->authority) return true;
  }
  return false;
}

bool RequestManager::isSafeForCredentials(const std::string& url) {
  auto p = parseUrl(url);
  if (!p) return false;
  return p->scheme == "https" || (p->scheme == "http" && isLoopbackHost(p->host));
}

// Has three outcomes for the caller: a foreign URL stays as it is and gets nothing; a maker's URL
// that is secure or loopback gets credentials; a plain one is moved to the secure root or goes out
// without credentials.
RequestManager::Target RequestManager::targetFor(const std::string& url) {
  Target t{url, isMakersUrl(url), false};
  if (!t.makers) return t;
  if (isSafeForCredentials(url)) {
    t.credentials = true;
    return t;
  }
  // The same game server has a secure root: go there rather than send a token in clear.
  std::string plain = root("SERVER_ROOT_NON_SECURE");
  std::string secure = root("SERVER_ROOT");
  // The URL must begin with the exact text of the plain root, because that many characters are cut
  // off: root plus "/api/x" becomes the secure root plus "/api/x". The secure root is checked too,
  // since it comes from a hook and could itself be plain http.
  if (!plain.empty() && url.rfind(plain, 0) == 0 && isSafeForCredentials(secure)) {
    t.url = secure + url.substr(plain.size());
    t.credentials = true;
  }
  return t;
}

http::Headers RequestManager::headersFor(const Target& target) {
  http::Headers h;
  if (!target.makers) return h;
  if (target.credentials)
    if (auto token = storedToken()) h.emplace_back(HEADER_KEY_SESSION, *token);
  // The app id is no credential, so it goes to a maker's URL even when the token is held back.
  h.emplace_back(HEADER_KEY_APP_ID, appIdentifier());
  return h;
}

// ---------------------------------------------------------------- the reply convention

RequestManager::Outcome RequestManager::classifyReply(int status, const std::string& body) {
  Value parsed = platform::parseJson(body);
  // A bare JSON scalar such as 5 parses but counts as undecoded, since callers look up members in
  // the reply.
  bool decoded = !parsed.is_discarded() && parsed.is_structured();
  bool hasError = decoded && platform::isPresent(parsed, "error");
  // No other 2xx code counts as success: a 201 without an error entry ends as a connection error.
  if (status == 200) {
    if (!decoded) return {false, {{"error", PARSE_ERROR}}};
    return {!hasError, std::move(parsed)};
  }
  // Any other status fails; a server refusal reaches the caller unchanged.
  if (hasError) return {false, std::move(parsed)};
  return {false, {{"error", NO_CONNECTION_ERROR}}};
}

// ---------------------------------------------------------------- sending

void RequestManager::send(Send s, ReplyCallback success, ReplyCallback failure) {
  log(std::string("RequestManager:") + s.name, http::withoutQuery(s.url));
  Target target = targetFor(s.url);
  // The session handling below looks up and erases keys, which needs an object; null or other
  // parameters become an empty one.
  if (!s.params.is_object()) s.params = Value::object();
  if (target.makers) {
    // Under its name the token goes only where it is safe: the stored one for the
    // operations that add it, the caller's own for the others.
    Value callers = s.params.contains("session") ? s.params["session"] : Value();
    // Taken out first and put back below only for a target that may have credentials. A maker's
    // URL that stays plain http thus loses the parameter even when the caller supplied it.
    s.params.erase("session");
    if (target.credentials) {
      if (s.addToken) {
        // With no stored token the parameter stays absent; the caller's value is not used in its
        // place.
        if (auto token = storedToken()) s.params["session"] = *token;
      } else if (!callers.is_null()) {
        s.params["session"] = callers;
      }
    }
  }

  http::Request req;
  req.method = s.method;
  req.url = target.url;
  req.headers = headersFor(target);
  // The body is built after the session step, so the token, where allowed, is already among the
  // parameters.
  switch (s.body) {
    case Body::Json:
      req.body = s.params.dump();
      req.headers.emplace_back("Content-Type", "application/json");
      break;
    case Body::Form:
      req.body = queryString(s.params, s.dropFalse);
      req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
      break;
    case Body::Query: {
      std::string q = queryString(s.params, s.dropFalse);
      // For a URL ending in "/x", an empty query adds "?" if alwaysQuestionMark is set and nothing
      // otherwise. A URL that already has "?a=1" gets "&b=2" for the query "b=2", and stays
      // unchanged for an empty one.
      if (!q.empty() || s.alwaysQuestionMark)
        req.url += (req.url.find('?') == std::string::npos ? "?" : (q.empty() ? "" : "&")) + q;
      break;
    }
    case Body::None:
      break;
  }

  std::function<void()> removeSpinner;
  // The spinner appears before the request goes out, and its remover travels with the completion
  // callback, so success and failure both take it down.
  if (s.spinnerText && showSpinner) removeSpinner = showSpinner(s.group, s.spinnerText);

  // Copied now because the request is moved away in the next statement.
  std::string logUrl = http::withoutQuery(req.url);
  http::transport().send(std::move(req), [logUrl, removeSpinner = std::move(removeSpinner),
                                          success = std::move(success),
                                          failure = std::move(failure)](const http::Response& r) mutable {
    log("onRemoteCallFinish", logUrl);
    log("responseCode", r.status);
    if (removeSpinner) {
      log("remove spinner");
      // The remover is moved out and cleared before it runs, so a second run of this callback
      // could not remove the spinner again.
      auto remove = std::move(removeSpinner);
      removeSpinner = nullptr;
      remove();
    }
    // No reply counts as status 0, which classifyReply sorts as a failure.
    Outcome o = classifyReply(r.noReply ? 0 : r.status, r.body);
    // Set just for the length of the callback and then back to 0. A callback that puts work off
    // must copy replyStatus() first.
    replyStatus_ = r.noReply ? 0 : r.status;
    callOnce(o.success ? success : failure, o.value);
    replyStatus_ = 0;
  });
}

// JSON body, with the stored token added as "session" when the target may have it. The next three
// operations handle the token the same way.
void RequestManager::sendPostRequest(const std::string& url, Value params, ReplyCallback success,
                                     ReplyCallback failure) {
  send({"sendPostRequest", http::Method::Post, url, std::move(params), Body::Json, true}, std::move(success),
       std::move(failure));
}

void RequestManager::sendDeleteRequest(const std::string& url, Value params, ReplyCallback success,
                                       ReplyCallback failure) {
  send({"sendDeleteRequest", http::Method::Delete, url, std::move(params), Body::Json, true}, std::move(success),
       std::move(failure));
}

// Parameters go into the query; without any, the URL gets no trailing question mark, unlike in
// sendGet.
void RequestManager::sendGetRequest(const std::string& url, Value params, ReplyCallback success,
                                    ReplyCallback failure) {
  send({"sendGetRequest", http::Method::Get, url, std::move(params), Body::Query, true}, std::move(success),
       std::move(failure));
}

void RequestManager::sendPostWithUrl(const std::string& url, Value params, ReplyCallback success,
                                     ReplyCallback failure) {
  send({"sendPostWithUrl", http::Method::Post, url, std::move(params), Body::Form, true}, std::move(success),
       std::move(failure));
}

void RequestManager::sendLegacyPost(const char* name, const std::string& url, Value params, ReplyCallback success,
                                    ReplyCallback failure, const char* spinnerText, const platform::Handle<platform::Group>& group) {
  // The older calls carry the parameters as JSON text in q, the token as a field beside it.
  Value form = {{"q", (params.is_null() ? Value::object() : params).dump()}};
  // Computed from the same URL that send() gets, so both reach the same decision about
  // credentials.
  Target target = targetFor(url);
  if (target.makers && target.credentials)
    if (auto token = storedToken()) form["session"] = *token;
  // addToken is false because the token is already in the form: send() takes it out as the
  // caller's own value and puts it back if the target allows it.
  Send s{name, http::Method::Post, url, std::move(form), Body::Form, false};
  s.spinnerText = spinnerText;
  s.group = group;
  send(std::move(s), std::move(success), std::move(failure));
}

void RequestManager::sendPost(const std::string& call, Value params, ReplyCallback success,
                              ReplyCallback failure) {
  sendLegacyPost("sendPost", root("SERVER_ROOT") + "/api/" + call, std::move(params), std::move(success),
                 std::move(failure), nullptr, {});
}

// Differs from sendPost in the path: API_VERSION stands where "/api/" does, joined with no
// separator added.
void RequestManager::sendPost2(const std::string& call, Value params, ReplyCallback success,
                               ReplyCallback failure) {
  sendLegacyPost("sendPost2", root("SERVER_ROOT") + API_VERSION + call, std::move(params), std::move(success),
                 std::move(failure), nullptr, {});
}

// Despite the name, the result arrives through the callbacks as in the other operations; what sets
// it apart from sendPost is the modal spinner shown in the group meanwhile.
void RequestManager::sendPostSynchronous(const std::string& call, Value params, ReplyCallback success,
                                         ReplyCallback failure, const platform::Handle<platform::Group>& group) {
  sendLegacyPost("sendPostSynchronous", root("SERVER_ROOT") + "/api/" + call, std::move(params),
                 std::move(success), std::move(failure), "Updating", group);
}

// The query gets the stored token, and the URL ends in "?" even when there is nothing to put after
// it.
void RequestManager::sendGet(const std::string& call, Value params, ReplyCallback success, ReplyCallback failure) {
  Send s{"sendGet", http::Method::Get, root("SERVER_ROOT") + "/api/" + call, std::move(params), Body::Query, true};
  s.alwaysQuestionMark = true;
  send(std::move(s), std::move(success), std::move(failure));
}

void RequestManager::sendGet2(const std::string& call, Value params, ReplyCallback success, ReplyCallback failure) {
  Send s{"sendGet2", http::Method::Get, root("SERVER_ROOT") + API_VERSION + call, std::move(params), Body::Query,
         true};
  s.alwaysQuestionMark = true;
  send(std::move(s), std::move(success), std::move(failure));
}

// The stored token is not added to the query; a maker's URL gets it in the header. Entries that
// are false are left out, and the group is accepted but not used.
void RequestManager::sendGetWithUrl(const std::string& url, Value params, ReplyCallback success,
                                    ReplyCallback failure, const platform::Handle<platform::Group>&) {
  Send s{"sendGetWithUrl", http::Method::Get, url, std::move(params), Body::Query, false};
  s.dropFalse = true;
  send(std::move(s), std::move(success), std::move(failure));
}

// Body::None sends the URL exactly as targetFor returns it, with no parameters appended.
void RequestManager::sendGetWithUrlSynchronous(const std::string& url, ReplyCallback success,
                                               ReplyCallback failure, const platform::Handle<platform::Group>& group) {
  Send s{"sendGetWithUrlSynchronous", http::Method::Get, url, Value::object(), Body::None, false};
  s.spinnerText = "Loading";
  s.group = group;
  send(std::move(s), std::move(success), std::move(failure));
}

void RequestManager::sendGetWithUrlAndParamsSynchronous(const std::string& url, Value params,
                                                        ReplyCallback success, ReplyCallback failure,
                                                        const platform::Handle<platform::Group>& group) {
  Send s{"sendGetWithUrlAndParamsSynchronous", http::Method::Get, url, std::move(params), Body::Query, false};
  s.alwaysQuestionMark = true;
  s.spinnerText = "Loading";
  s.group = group;
  send(std::move(s), std::move(success), std::move(failure));
}

// Unlike sendGet, leaves the stored token out of the query; it travels in the session header.
void RequestManager::sendGetSynchronous(const std::string& call, Value params, ReplyCallback success,
                                        ReplyCallback failure, const platform::Handle<platform::Group>& group) {
  Send s{"sendGetSynchronous", http::Method::Get, root("SERVER_ROOT") + "/api/" + call, std::move(params),
         Body::Query, false};
  s.alwaysQuestionMark = true;
  s.spinnerText = "Updating";
  s.group = group;
  send(std::move(s), std::move(success), std::move(failure));
}

// The dependencies are the two modules the hooks call: user defaults for the token and the spinner
// for showSpinner.
constinit const Module kRequestManagerModule{"game-engine/request-manager",
                                             {&kUserDefaultsModule, &kSpinnerModule},
                                             &loadRequestManagerModule};

void loadRequestManagerModule() {
  // The lookup runs inside the hook and not at load time, so a token replaced after a password
  // change is used by the next request. A stored value that is not a string counts as no token.
  RequestManager::sessionToken = []() -> std::optional<std::string> {
    Value t = UserDefaults::getValue(UserDefaults::SESSION_TOKEN_KEY);
    if (t.is_string()) return t.get<std::string>();
    return std::nullopt;
  };
  RequestManager::serverRoot = [](std::string_view name) -> std::string {
    if (name == "HOST_NAME") return HOST_NAME;
    if (name == "SERVER_ROOT") return SERVER_ROOT;
    if (name == "SERVER_ROOT_NON_SECURE") return SERVER_ROOT_NON_SECURE;
    if (name == "FILE_SERVER_ROOT_NON_SECURE") return FILE_SERVER_ROOT_NON_SECURE;
    if (name == "STATIC_CONTENT_ROOT") return STATIC_CONTENT_ROOT;
    return {};
  };
  RequestManager::appId = [] { return KORVANEL_APP_ID; };
  // The modal spinner of the spinner variants, in the caller's display group.
  RequestManager::showSpinner = [](const platform::Handle<platform::Group>& group, const std::string& text) -> std::function<void()> {
    std::shared_ptr<Spinner> spinner = newSpinnerWithOptions(Value::object());
    spinner->start(text, group, 0.1, 45.0);
    // The returned function shares ownership, so the spinner object lives until send() has run and
    // dropped its remover.
    return [spinner] { spinner->remove(); };
  };
}

}  // namespace engine
