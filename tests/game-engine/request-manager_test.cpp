/*
 * Checks how calls to the request manager become HTTP requests and how replies become callbacks,
 * with no network behind them. The main fixture plugs in a fake transport, a table of server roots
 * and a session token; a test sends through the engine's functions, reads the last request the
 * transport recorded, and runs loop frames to let the callbacks come. The engine asks for roots
 * and token through hooks that read the fixture's members at each call, so a test can change both
 * between sends. Tests on connection state and on the wiring done by loading the engine start from
 * a fresh process state instead of that fixture.
 */
#include "game-engine/request-manager.h"

#include <gtest/gtest.h>

#include <map>

#include "app-config.h"
#include "fresh-start.h"
#include "game-engine/game-engine.h"
#include "game-engine/smartfox-manager.h"
#include "game-engine/user-defaults.h"
#include "game-engine/reachability.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/display/display-api.h"
#include "platform/system/device.h"
#include "platform/system/http.h"

using engine::Value;
namespace http = platform::http;

namespace {

// The game server has a plain and an https root on the same host, while the file server has only a
// plain one. The token test depends on that difference.
const std::map<std::string, std::string, std::less<>> kRemoteRoots = {
    {"HOST_NAME", "https://api.maker.test/v1/"},
    {"SERVER_ROOT", "https://game.maker.test"},
    {"SERVER_ROOT_NON_SECURE", "http://game.maker.test"},
    {"FILE_SERVER_ROOT_NON_SECURE", "http://files.maker.test"},
    {"STATIC_CONTENT_ROOT", "https://game.maker.test/brevlomo"}};

// Has the same name as the engine's class, so tests write engine::RequestManager in full. TearDown
// resets the process state, because the hooks set here hold a pointer to the fixture.
class RequestManager : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetProcessState();
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kRequestManagerModule);
    auto fake = std::make_unique<http::FakeTransport>();
    transport = fake.get();
    http::setTransport(std::move(fake));
    roots = kRemoteRoots;
    engine::RequestManager::serverRoot = [this](std::string_view name) {
      auto it = roots.find(name);
      // An unknown root name gives an empty text, as for the development tables below that leave
      // out some of the names.
      return it == roots.end() ? std::string() : it->second;
    };
    engine::RequestManager::sessionToken = [this] { return token; };
  }
  void TearDown() override { testsupport::resetProcessState(); }

  // Runs frames until every request sent so far has completed.
  void settle() {
    // Callbacks come from the loop and not from inside the send, so nothing can be checked about a
    // reply before these frames have run.
    for (int i = 0; i < 5; ++i) platform::loop().runFrame(16);
  }
  // Something must have been sent before, since the transport's last request is used without a
  // check.
  const http::Request& last() { return transport->last()->request; }

  http::FakeTransport* transport = nullptr;
  std::map<std::string, std::string, std::less<>> roots;
  // Empty stands for a player without a session. The log test searches for this exact text.
  std::optional<std::string> token = "tok-SENTINEL";
};

// Gives nothing for an absent header, which the token tests must tell apart from an empty one. The
// name is compared exactly, including upper and lower case.
std::optional<std::string> header(const http::Request& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return std::nullopt;
}

// The value of a key in a "k=v&k=v" text, or nothing.
std::optional<std::string> formValue(const std::string& text, const std::string& key) {
  // Walks the items between the "&" signs. For the key "session" in "k=v&session=tok", the first
  // item does not start with "session=", the second does, and "tok" is returned. The value stays
  // percent-encoded, so callers compare it with texts that need no encoding.
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto end = text.find('&', pos);
    std::string item = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Matching from the start of the item and including the "=" keeps a longer key that merely
    // ends or begins with the wanted one from counting.
    if (item.rfind(key + "=", 0) == 0) return item.substr(key.size() + 1);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return std::nullopt;
}

// A URL without a "?" gives an empty text, in which formValue() then finds no key.
std::string queryOf(const std::string& url) {
  auto q = url.find('?');
  return q == std::string::npos ? std::string() : url.substr(q + 1);
}

// ---------------------------------------------------------------- the reply convention

TEST_F(RequestManager, ReplyConventionCallsExactlyOneCallback) {
  struct Case {
    int status;
    const char* body;
    bool noReply;
    bool success;
    Value expected;  // the object the callback gets
  } cases[] = {
      {200, R"({"a":1})", false, true, {{"a", 1}}},
      {200, "[1,2]", false, true, {1, 2}},
      {200, R"({"error":false,"a":1})", false, true, {{"error", false}, {"a", 1}}},
      {200, R"({"error":"refused"})", false, false, {{"error", "refused"}}},
      {200, "", false, false, {{"error", engine::PARSE_ERROR}}},
      {200, "<html>oops</html>", false, false, {{"error", engine::PARSE_ERROR}}},
      {200, "5", false, false, {{"error", engine::PARSE_ERROR}}},
      {500, "", false, false, {{"error", engine::NO_CONNECTION_ERROR}}},
      {500, R"({"error":"old","upgrade_url":"store://x"})", false, false, {{"error", "old"}, {"upgrade_url", "store://x"}}},
      {403, R"({"error":"no session"})", false, false, {{"error", "no session"}}},
      {404, R"({"a":1})", false, false, {{"error", engine::NO_CONNECTION_ERROR}}},
      {500, R"({"error":false})", false, false, {{"error", engine::NO_CONNECTION_ERROR}}},
      {0, "", true, false, {{"error", engine::NO_CONNECTION_ERROR}}},
  };
  // The rule behind the table: success needs status 200 and a JSON object or array whose error is
  // absent or false. A server's own error text is handed on whole, whatever the status, so extra
  // fields such as upgrade_url arrive too. Otherwise a 200 that does not read as such gives
  // PARSE_ERROR, and another status or no reply gives NO_CONNECTION_ERROR.
  for (const auto& c : cases) {
    transport->queue(c.noReply ? http::FakeTransport::noReply() : http::FakeTransport::reply(c.status, c.body));
    int successes = 0, failures = 0;
    Value got;
    engine::RequestManager::sendGetRequest(
        roots["HOST_NAME"] + "users/1", Value::object(), [&](const Value& v) { ++successes, got = v; },
        [&](const Value& v) { ++failures, got = v; });
    // Callers may rely on the send returning before either callback runs, even when the reply is
    // already waiting.
    EXPECT_EQ(successes + failures, 0) << "no callback inside the call";
    settle();
    EXPECT_EQ(successes, c.success ? 1 : 0) << c.status << " " << c.body;
    EXPECT_EQ(failures, c.success ? 0 : 1) << c.status << " " << c.body;
    EXPECT_EQ(got, c.expected) << c.status << " " << c.body;
  }
}

// ---------------------------------------------------------------- token placement

enum class Place { JsonBody, Query, Form, LegacyForm, Nowhere };

// One send function with the place its token belongs, so the token test can run the same checks
// over all of them.
struct Operation {
  const char* name;
  Place place;  // where the transport puts the stored token
  // Sends to base (a root) with one parameter.
  std::function<void(const std::string& base)> send;
};

std::vector<Operation> operations() {
  // The lambdas below copy these locals, since they are called after this function has returned.
  // The group is an empty handle: these sends do not need one to show a spinner on.
  auto ok = [](const Value&) {};
  platform::Handle<platform::Group> group;
  Value p = {{"k", "v"}};
  return {
      {"sendPostRequest", Place::JsonBody, [=](auto& b) { engine::RequestManager::sendPostRequest(b + "/x", p, ok, ok); }},
      {"sendDeleteRequest", Place::JsonBody, [=](auto& b) { engine::RequestManager::sendDeleteRequest(b + "/x", p, ok, ok); }},
      {"sendGetRequest", Place::Query, [=](auto& b) { engine::RequestManager::sendGetRequest(b + "/x", p, ok, ok); }},
      {"sendPostWithUrl", Place::Form, [=](auto& b) { engine::RequestManager::sendPostWithUrl(b + "/x", p, ok, ok); }},
      {"sendGetWithUrl", Place::Nowhere, [=](auto& b) { engine::RequestManager::sendGetWithUrl(b + "/x", p, ok, ok); }},
      {"sendGetWithUrlSynchronous", Place::Nowhere,
       [=](auto& b) { engine::RequestManager::sendGetWithUrlSynchronous(b + "/x", ok, ok, group); }},
      {"sendGetWithUrlAndParamsSynchronous", Place::Nowhere,
       [=](auto& b) { engine::RequestManager::sendGetWithUrlAndParamsSynchronous(b + "/x", p, ok, ok, group); }},
  };
}

// The older calls go to SERVER_ROOT whatever base says; they are checked apart.
std::vector<Operation> legacyOperations() {
  // These functions take a call name instead of a URL, so the lambdas ignore the base they are
  // given.
  auto ok = [](const Value&) {};
  platform::Handle<platform::Group> group;
  Value p = {{"k", "v"}};
  return {
      {"sendPost", Place::LegacyForm, [=](auto&) { engine::RequestManager::sendPost("call", p, ok, ok); }},
      {"sendPost2", Place::LegacyForm, [=](auto&) { engine::RequestManager::sendPost2("call", p, ok, ok); }},
      {"sendPostSynchronous", Place::LegacyForm,
       [=](auto&) { engine::RequestManager::sendPostSynchronous("call", p, ok, ok, group); }},
      {"sendGet", Place::Query, [=](auto&) { engine::RequestManager::sendGet("call", p, ok, ok); }},
      {"sendGet2", Place::Query, [=](auto&) { engine::RequestManager::sendGet2("call", p, ok, ok); }},
      {"sendGetSynchronous", Place::Nowhere,
       [=](auto&) { engine::RequestManager::sendGetSynchronous("call", p, ok, ok, group); }},
  };
}

// Looks for the token where the operation should put it. For Nowhere both the query and the body
// are searched, so a token that turned up in either would be found and fail the test.
std::optional<std::string> sessionParam(const http::Request& r, Place place) {
  switch (place) {
    case Place::JsonBody: {
      Value body = platform::parseJson(r.body);
      if (body.contains("session")) return body["session"].get<std::string>();
      return std::nullopt;
    }
    // Query shares this search, so a token found in the body alone would also be returned.
    case Place::Query:
    case Place::Nowhere:
      if (auto v = formValue(queryOf(r.url), "session")) return v;
      return formValue(r.body, "session");
    case Place::Form:
    case Place::LegacyForm:
      return formValue(r.body, "session");
  }
  return std::nullopt;
}

TEST_F(RequestManager, TokenGoesOnlyToTheMakersServersAndOnlyWhereItIsSafe) {
  // makers decides whether the App-ID header is expected, credentials whether the token is. They
  // differ for a server of the maker's that is reached over plain http on a remote host: it gets
  // the app's name but no token.
  struct Host {
    const char* name;
    std::string base;
    bool makers;
    bool credentials;    // with a stored token
    std::string sentTo;  // the start of the URL actually requested
  };
  struct Deployment {
    const char* name;
    std::map<std::string, std::string, std::less<>> roots;
    std::vector<Host> hosts;
    bool legacyCredentials;  // the older calls, to SERVER_ROOT
  };
  // Foreign hosts get neither the App-ID nor the token, in each deployment.
  const Host foreign = {"foreign https", "https://graph.social.test", false, false, "https://graph.social.test/x"};
  // In production a plain URL whose host also has an https root is sent to that https root, token
  // included; the file server has no such twin, so it is asked over plain http without a token.
  // The same host name on another port does not count as the maker's. In development plain http
  // carries the token to a loopback host but not to a remote one.
  const std::vector<Deployment> deployments = {
      {"production",
       kRemoteRoots,
       {{"rest https", "https://api.maker.test/v1", true, true, "https://api.maker.test/v1/x"},
        {"plain http moved to its https twin", "http://game.maker.test", true, true, "https://game.maker.test/x"},
        {"plain http without a secure twin", "http://files.maker.test", true, false, "http://files.maker.test/x"},
        {"maker host on another port", "https://api.maker.test:444", false, false, "https://api.maker.test:444/x"},
        foreign},
       true},
      {"development on loopback",
       {{"HOST_NAME", "http://127.0.0.1:8080/v1/"},
        {"SERVER_ROOT", "http://localhost:8080"},
        {"SERVER_ROOT_NON_SECURE", "http://localhost:8080"}},
       {{"rest", "http://127.0.0.1:8080/v1", true, true, "http://127.0.0.1:8080/v1/x"},
        {"game server", "http://localhost:8080", true, true, "http://localhost:8080/x"},
        foreign},
       true},
      {"development on a remote host",
       {{"HOST_NAME", "http://dev.maker.test/v1/"},
        {"SERVER_ROOT", "http://dev.maker.test"},
        {"SERVER_ROOT_NON_SECURE", "http://dev.maker.test"}},
       {{"rest", "http://dev.maker.test/v1", true, false, "http://dev.maker.test/v1/x"}, foreign},
       false},
  };
  for (const auto& d : deployments) {
    roots = d.roots;
    // The run without a stored token shows that the App-ID does not depend on one and that no
    // empty session is sent in its place.
    for (bool stored : {true, false}) {
      token = stored ? std::optional<std::string>("tok-SENTINEL") : std::nullopt;
      // The Session header follows the host alone, while the session parameter also depends on the
      // operation: those marked Nowhere send the header without the parameter.
      auto check = [&](const Operation& op, bool makers, bool safe, const std::string& what) {
        const http::Request& r = last();
        bool credentials = safe && stored;
        EXPECT_EQ(header(r, "App-ID"), makers ? std::optional<std::string>("quintarels") : std::nullopt) << what;
        EXPECT_EQ(header(r, "Session"), credentials ? token : std::nullopt) << what;
        bool param = credentials && op.place != Place::Nowhere;
        EXPECT_EQ(sessionParam(r, op.place), param ? token : std::nullopt) << what;
      };
      std::string tag = std::string(" in ") + d.name + (stored ? " with token" : " without token");
      for (const auto& h : d.hosts)
        for (const auto& op : operations()) {
          op.send(h.base);
          std::string what = std::string(op.name) + " to " + h.name + tag;
          // rfind with position 0 is a prefix test, needed because query parameters may follow the
          // expected start.
          EXPECT_EQ(last().url.rfind(h.sentTo, 0), 0u) << what << ": " << last().url;
          check(op, h.makers, h.credentials, what);
        }
      // The older calls go to SERVER_ROOT in each deployment, so one flag per deployment is enough
      // and the hosts are not looped over.
      for (const auto& op : legacyOperations()) {
        op.send("");
        std::string what = std::string(op.name) + tag;
        EXPECT_EQ(last().url.rfind(d.roots.at("SERVER_ROOT") + "/api", 0), 0u) << what << ": " << last().url;
        check(op, true, d.legacyCredentials, what);
      }
    }
  }
}

TEST_F(RequestManager, PlainHttpIsSafeOnlyForALoopbackHost) {
  // The whole 127 block, localhost and the IPv6 loopback address count as loopback. The last entry
  // is no loopback host at all and passes because of its https scheme alone.
  for (const char* url : {"http://127.0.0.1:8080/v1", "http://127.255.0.9/x", "http://localhost/x", "http://[::1]:80/x",
                          "https://127.evil.example/x"})
    EXPECT_TRUE(engine::RequestManager::isSafeForCredentials(url)) << url;
  // A host name that only begins like a loopback one is a remote host, and so is one that follows
  // a user name and "@". The address has to be read as a whole, not by its first characters.
  for (const char* url : {"http://127.evil.example/x", "http://127.0.0.1.evil.example/x", "http://localhost.evil.example/x",
                          "http://128.0.0.1/x", "http://[::2]/x", "http://user@127.evil.example/x"})
    EXPECT_FALSE(engine::RequestManager::isSafeForCredentials(url)) << url;
}

TEST_F(RequestManager, CallersSessionIsReplacedOrRemoved) {
  engine::RequestManager::sendPostRequest("https://api.maker.test/v1/users", {{"session", "caller's"}}, nullptr, nullptr);
  // The stored token wins over the session the caller put in its parameters.
  EXPECT_EQ(platform::parseJson(last().body)["session"], *token);
  token.reset();
  engine::RequestManager::sendPostRequest("https://api.maker.test/v1/users", {{"session", "caller's"}}, nullptr, nullptr);
  // With no stored token the caller's value is taken out rather than passed on.
  EXPECT_FALSE(platform::parseJson(last().body).contains("session"));
  EXPECT_TRUE(header(last(), "App-ID"));  // the first creation still names the app
}

TEST_F(RequestManager, CallersOwnSessionSurvivesOnlyWhereItIsSafe) {
  Value p = {{"session", "theirs"}};
  // This operation adds no session parameter of its own, so the caller's can stay on an https URL.
  // The next send goes over plain http to a remote server of the maker's and loses it.
  engine::RequestManager::sendGetWithUrlAndParamsSynchronous("https://api.maker.test/v1/leaderboards", p, nullptr, nullptr, {});
  EXPECT_EQ(formValue(queryOf(last().url), "session"), std::optional<std::string>("theirs"));
  engine::RequestManager::sendGetWithUrlAndParamsSynchronous("http://files.maker.test/l", p, nullptr, nullptr, {});
  EXPECT_FALSE(formValue(queryOf(last().url), "session"));
  // A foreign host gets exactly what its caller gave.
  engine::RequestManager::sendGetRequest("https://graph.social.test/me", p, nullptr, nullptr);
  EXPECT_EQ(formValue(queryOf(last().url), "session"), std::optional<std::string>("theirs"));
}

// ---------------------------------------------------------------- URLs and encodings

TEST_F(RequestManager, QuestionMarkOnlyWhereTheOperationSaysSo) {
  // With no token there is no session parameter, so the expected URLs hold only what each case
  // passes in.
  token.reset();
  auto ok = [](const Value&) {};
  // sendGet, sendGetSynchronous, sendGet2 and the params variant end in "?" even with nothing to
  // add. sendGetRequest and sendGetWithUrl add it only before a first parameter, and
  // sendGetRequest continues an existing query with "&". sendGetWithUrl also leaves out parameters
  // that are false, so a map holding only a false one counts as empty.
  struct Case {
    const char* name;
    std::function<void()> send;
    std::string url;
  } cases[] = {
      {"sendGetRequest, empty", [&] { engine::RequestManager::sendGetRequest("https://api.maker.test/v1/u", {}, ok, ok); },
       "https://api.maker.test/v1/u"},
      {"sendGet, empty", [&] { engine::RequestManager::sendGet("c", {}, ok, ok); }, "https://game.maker.test/api/c?"},
      {"sendGetSynchronous, empty", [&] { engine::RequestManager::sendGetSynchronous("c", {}, ok, ok, {}); },
       "https://game.maker.test/api/c?"},
      {"sendGet2, empty", [&] { engine::RequestManager::sendGet2("c", {}, ok, ok); }, "https://game.maker.test/api/v2/c?"},
      {"params synchronous, empty",
       [&] { engine::RequestManager::sendGetWithUrlAndParamsSynchronous("https://graph.social.test/l", {}, ok, ok, {}); },
       "https://graph.social.test/l?"},
      {"sendGetWithUrl, only false", [&] { engine::RequestManager::sendGetWithUrl("https://x.test/t", {{"a", false}}, ok, ok); },
       "https://x.test/t"},
      {"sendGetWithUrl, false left out",
       [&] { engine::RequestManager::sendGetWithUrl("https://x.test/t", {{"a", false}, {"b", true}}, ok, ok); },
       "https://x.test/t?b=true"},
      {"own query, empty map", [&] { engine::RequestManager::sendGetRequest("https://graph.social.test/me?f=1", {}, ok, ok); },
       "https://graph.social.test/me?f=1"},
      {"own query, one more",
       [&] { engine::RequestManager::sendGetRequest("https://graph.social.test/me?f=1", {{"g", 2}}, ok, ok); },
       "https://graph.social.test/me?f=1&g=2"},
      {"synchronous URL unchanged", [&] { engine::RequestManager::sendGetWithUrlSynchronous("https://x.test/r?a=b", ok, ok, {}); },
       "https://x.test/r?a=b"},
  };
  for (const auto& c : cases) {
    c.send();
    EXPECT_EQ(last().url, c.url) << c.name;
  }
}

TEST_F(RequestManager, KeysAndValuesArePercentEncoded) {
  // In a form a space becomes "+", so a real plus must become %2B or it would be read back as a
  // space. A path segment writes the space as %20 instead.
  EXPECT_EQ(engine::RequestManager::formEncode("a b&c=d+e%f"), "a+b%26c%3Dd%2Be%25f");
  // Encoding works on the UTF-8 bytes, so this one letter gives two escapes.
  EXPECT_EQ(engine::RequestManager::formEncode("é"), "%C3%A9");
  EXPECT_EQ(engine::RequestManager::pathSegment("a b/c?d%"), "a%20b%2Fc%3Fd%25");
  // Here false is written out, unlike in sendGetWithUrl, and the keys keep the order they were
  // given in.
  EXPECT_EQ(engine::RequestManager::queryString({{"t", true}, {"f", false}, {"n", 10}, {"x", 2.5}, {"k y", "v&w"}}),
            "t=true&f=false&n=10&x=2.5&k+y=v%26w");
  // A whole number held as a floating-point value is sent without a decimal part once it is
  // normalized: 10.0 gives 10.
  EXPECT_EQ(engine::RequestManager::queryString(platform::normalized(Value{{"n", 10.0}})), "n=10");

  token.reset();
  engine::RequestManager::sendPost("call", {{"a", "x&y=z"}}, nullptr, nullptr);
  // The older post packs all its parameters into one JSON text under the key q, so the "&" and "="
  // inside must be escaped to stay within that value. The newer post sends the JSON as the body
  // itself.
  EXPECT_EQ(last().body, "q=" + engine::RequestManager::formEncode(R"({"a":"x&y=z"})"));
  EXPECT_EQ(header(last(), "Content-Type"), std::optional<std::string>("application/x-www-form-urlencoded"));
  engine::RequestManager::sendPostRequest("https://api.maker.test/v1/u", {{"a", 1}}, nullptr, nullptr);
  EXPECT_EQ(last().body, R"({"a":1})");
  EXPECT_EQ(header(last(), "Content-Type"), std::optional<std::string>("application/json"));
}

TEST_F(RequestManager, SpinnerGoesBeforeTheCallback) {
  std::vector<std::string> events;
  // The hook returns the function that takes the spinner away again, and both ends are recorded to
  // check their order against the callbacks.
  engine::RequestManager::showSpinner = [&](const platform::Handle<platform::Group>&, const std::string& text) {
    events.push_back("show " + text);
    return [&] { events.push_back("remove"); };
  };
  auto record = [&](const char* what) { return [&events, what](const Value&) { events.push_back(what); }; };
  transport->queue(http::FakeTransport::reply(500, ""));
  engine::RequestManager::sendGetWithUrlSynchronous("https://x.test/r", record("success"), record("failure"), {});
  transport->queue(http::FakeTransport::reply(200, "{}"));
  engine::RequestManager::sendPostSynchronous("name", {}, record("success"), record("failure"), {});
  // A plain request shows no spinner, so it adds only its callback to the list.
  engine::RequestManager::sendGetRequest("https://x.test/plain", {}, record("success"), record("failure"));
  settle();
  // Both spinners appear during the sends, before any reply is handled. After that each one is
  // removed just before its own callback, so a callback can already draw on a clear screen, on
  // failure as well as on success.
  EXPECT_EQ(events, (std::vector<std::string>{"show Loading", "show Updating", "remove", "failure", "remove", "success",
                                              "failure"}));
}

TEST_F(RequestManager, TheSpinnerVariantsCoverTheCallersGroupUntilTheReply) {
  platform::Display::instance().reset();
  auto group = platform::display::newGroup();
  // Holding the reply back keeps the request open, so the spinner can be seen in the group before
  // it is taken away.
  transport->hold(true);
  // Both callbacks set the flag, because the test asks only that the wait ends, not how.
  bool called = false;
  engine::RequestManager::sendGetWithUrlSynchronous("https://x.test/r", [&](const Value&) { called = true; },
                                                    [&](const Value&) { called = true; }, group);
  EXPECT_GT(group.lock()->numChildren(), 0u);
  transport->releaseAll();
  settle();
  EXPECT_TRUE(called);
  EXPECT_EQ(group.lock()->numChildren(), 0u);
  platform::Display::instance().reset();
}

TEST_F(RequestManager, NoTokenBodyOrQueryReachesTheLog) {
  // The capture starts before the sends, so it covers the request lines as well as those for the
  // replies.
  platform::LogCapture log;
  transport->queue(http::FakeTransport::reply(200, R"({"secret":"REPLY-SENTINEL"})"));
  engine::RequestManager::sendGetRequest("https://api.maker.test/v1/u", {{"q", "QUERY-SENTINEL"}}, nullptr, nullptr);
  engine::RequestManager::sendPost("call", {{"b", "BODY-SENTINEL"}}, nullptr, nullptr);
  settle();
  // The logged URL stops before the query. The checks below look for the token, the reply, the
  // query value and the body value in all the captured text.
  EXPECT_TRUE(log.contains("RequestManager:sendGetRequest\thttps://api.maker.test/v1/u"));
  EXPECT_TRUE(log.contains("responseCode"));
  for (const char* secret : {"tok-SENTINEL", "REPLY-SENTINEL", "QUERY-SENTINEL", "BODY-SENTINEL"})
    EXPECT_FALSE(log.contains(secret)) << secret;
}

// ---------------------------------------------------------------- reachability

class Reachability : public enginetest::FreshStart {};

TEST_F(Reachability, IsConnectedByTypeAndModel) {
  using T = platform::reachability::ConnectionType;
  // Wifi and mobile count as connected and None does not. For an Unknown type the model decides:
  // exactly "iPhone" or "iPad" means not connected, while any other model, such as "iPhone 5s", is
  // taken to be connected.
  struct Case {
    T type;
    const char* model;
    bool connected;
  } cases[] = {
      {T::Wifi, "iPhone", true},       {T::Mobile, "iPad", true},         {T::None, "Desktop", false},
      {T::Unknown, "iPhone", false},   {T::Unknown, "iPad", false},       {T::Unknown, "iPhone 5s", true},
      {T::Unknown, "iPad mini", true}, {T::Unknown, "Desktop", true},
  };
  for (const auto& c : cases) {
    platform::reachability::setOverride(c.type);
    platform::device::mutableFacts().model = c.model;
    EXPECT_EQ(engine::Reachability::isConnected(), c.connected) << platform::reachability::name(c.type) << " " << c.model;
  }
}

TEST_F(Reachability, ChangeNoticeStoresTheType) {
  // The override comes before the module is loaded, because loading stores the type found at that
  // moment.
  platform::reachability::setOverride(platform::reachability::ConnectionType::Wifi);
  engine::requireModule(engine::kReachabilityModule);
  EXPECT_EQ(engine::connectivityCode, platform::reachability::ConnectionType::Wifi);
  platform::LogCapture log;
  platform::reachability::setOverride(platform::reachability::ConnectionType::None);
  // The poll and the loop frame after it bring the change to the module, which replaces its stored
  // type and logs the loss.
  platform::reachability::poll();
  platform::loop().runFrame(16);
  EXPECT_EQ(engine::connectivityCode, platform::reachability::ConnectionType::None);
  EXPECT_TRUE(log.contains("connectivity lost"));
}

}  // namespace

namespace {

// Uses the plain fresh start and not the fixture above, whose SetUp fills the very hooks this test
// expects the engine to set.
class RequestManagerStartUp : public enginetest::FreshStart {};

// Loading the engine wires the transport to the build settings, the stored token and the
// spinner, and the multiplayer client to the configuration.
TEST_F(RequestManagerStartUp, TheEngineLoadWiresTheTransport) {
  // The settings must be in place before the modules load. With production switched off, the roots
  // come from the development table.
  platform::settings::set("PRODUCTION_SERVERS", false);
  platform::settings::set("development", {{"HOST_NAME", "http://127.0.0.1:9/v1/"}, {"SERVER_ROOT", "http://127.0.0.1:9"}});
  engine::requireModule(kAppConfigModule);
  engine::requireModule(engine::kGameEngineModule);
  EXPECT_EQ(engine::RequestManager::root("HOST_NAME"), "http://127.0.0.1:9/v1/");
  EXPECT_EQ(engine::RequestManager::appId(), "quintarels");
  engine::UserDefaults::setValue(engine::UserDefaults::SESSION_TOKEN_KEY, "stored");
  // The value was stored after the load, so the hook must read it at each call and not keep what
  // it found at start-up.
  EXPECT_EQ(engine::RequestManager::sessionToken(), std::optional<std::string>("stored"));
  EXPECT_TRUE(engine::RequestManager::showSpinner);
  EXPECT_TRUE(engine::SmartFoxManager::configValue);
  // The test never asks for this module itself; loading the engine brings it in.
  EXPECT_TRUE(engine::isModuleLoaded("game-engine/reachability"));
}

}  // namespace
