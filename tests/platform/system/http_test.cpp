/*
 * Runs the HTTP client against a real server on the loopback address, then checks the scripted
 * transport that can stand in for it. A request passes to the current transport, which answers
 * later through the loop, so a completion never runs inside send and the tests must run frames to
 * see it. A failure of any kind tested here ends in a Response with noReply set, not in an
 * exception. The server handles requests on other threads, so what it records is written under a
 * mutex.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/http.h"

using namespace platform;
using namespace platform::http;

namespace {

// A loopback server on its own thread; what it received is kept for the test.
class TestServer {
 public:
  TestServer() {
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.status = 201;
      res.set_content("hi there", "text/plain");
    });
    // Shared by three routes: stores the request for the test to inspect and answers with a small
    // JSON body.
    auto keep = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex);
      seenHeaders = req.headers;
      seenBody = req.body;
      seenMethod = req.method;
      res.set_content("{}", "application/json");
    };
    server.Post("/echo", keep);
    server.Delete("/echo", keep);
    server.Get("/echo", keep);
    server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mutex);
      // Holds the reply back until the destructor sets release, or for ten seconds at most, which
      // outlasts the client's time limits.
      released.wait_for(lock, std::chrono::seconds(10), [this] { return release; });
      res.set_content("late", "text/plain");
    });
    // Just over the reply cap, announced or streamed without a length.
    server.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
      if (req.has_param("sized")) {
        res.set_content(std::string(kMaxReplyBytes + 1, 'x'), "text/plain");
        return;
      }
      // Sends 1 MiB chunks until the total has passed the cap, so the client cannot learn the size
      // beforehand and must count as it reads. The lambda is mutable because it carries that total
      // from call to call.
      res.set_chunked_content_provider("text/plain", [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
        std::string chunk(1 << 20, 'x');
        if (sent > kMaxReplyBytes) {
          sink.done();
          return true;
        }
        sent += chunk.size();
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // The port is bound before the thread starts, so url() has a valid port from the beginning.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  // Wakes a handler still waiting in /hang before stopping; otherwise the join could last until
  // that handler's ten seconds are over.
  ~TestServer() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set under the lock, so a handler between its check and its wait cannot miss the wake-up.
      release = true;
    }
    released.notify_all();
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  bool sawHeader(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    // httplib compares header names without regard to case.
    return seenHeaders.find(name) != seenHeaders.end();
  }

  httplib::Server server;
  int port = 0;
  std::thread thread;
  // Guards release and the seen fields, which the handler threads write.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  httplib::Headers seenHeaders;
  std::string seenBody, seenMethod;
};

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    loop().reset();
    CurlTransport::Options o;
    o.connectTimeoutMs = 2000;
    o.totalTimeoutMs = 5000;
    setTransport(std::make_unique<CurlTransport>(o));
    LogCapture::setQuiet(true);
  }
  void TearDown() override {
    // Removes the transport while the server member still exists, since members are destroyed
    // after TearDown.
    setTransport(nullptr);
    LogCapture::setQuiet(false);
  }
  // Sends and runs the loop until the completion came.
  Response run(Request r) {
    // The completion writes to this local by reference, so the loop is run here until it has come.
    std::optional<Response> got;
    transport().send(std::move(r), [&](const Response& resp) { got = resp; });
    EXPECT_FALSE(got.has_value()) << "completion ran inside send";
    EXPECT_TRUE(loop().runUntil([&] { return got.has_value(); }, 60000, 20000));
    // An absent completion has already failed the expectation above; the empty Response lets the
    // test go on without reading an empty optional.
    return got.value_or(Response{});
  }
  TestServer server;
  LogCapture capture;
};

TEST_F(Http, StatusAndBodyArriveOnTheLoop) {
  Response r = run({Method::Get, server.url("/hello"), {}, "", 0, ""});
  EXPECT_FALSE(r.noReply);
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, "hi there");
  EXPECT_EQ(transport().inFlight(), 0u);
}

TEST_F(Http, AReplyBeyondTheCapIsNoReply) {
  // The first path streams without a length, the second announces one; both must end the same way.
  for (const char* path : {"/big", "/big?sized=1"}) {
    Response r = run({Method::Get, server.url(path), {}, "", 0, ""});
    EXPECT_TRUE(r.noReply) << path;
    EXPECT_EQ(r.error, "reply too large") << path;
    // What had arrived before the cap was passed is dropped, not handed over as a partial body.
    EXPECT_TRUE(r.body.empty()) << path;
  }
}

TEST_F(Http, SendsOnlyTheHeadersTheCallerSet) {
  // A body over 1 KiB is where curl would add "Expect: 100-continue".
  std::string body(4000, 'x');
  Response r = run({Method::Post, server.url("/echo"), {{"App-ID", "quintarels"}}, body, 0, ""});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(server.seenBody, body);
  EXPECT_TRUE(server.sawHeader("App-ID"));
  // Headers an HTTP library tends to add by itself; the server must not see any the request did
  // not name.
  for (const char* unasked : {"Accept", "Expect", "Content-Type", "User-Agent", "Accept-Encoding"})
    EXPECT_FALSE(server.sawHeader(unasked)) << unasked;

  // DELETE carries a body too, and the last field of the request becomes the User-Agent header.
  r = run({Method::Delete, server.url("/echo"), {{"Content-Type", "application/json"}}, "{\"a\":1}", 0, "tester/1"});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(server.seenMethod, "DELETE");
  EXPECT_EQ(server.seenBody, "{\"a\":1}");
  EXPECT_TRUE(server.sawHeader("Content-Type"));
  EXPECT_EQ(server.seenHeaders.find("User-Agent")->second, "tester/1");
}

TEST_F(Http, TimeOutEndsInACompletion) {
  // The limit of 0.3 seconds belongs to this request and runs out long before /hang answers.
  Response r = run({Method::Get, server.url("/hang"), {}, "", 0.3, ""});
  EXPECT_TRUE(r.noReply);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, 0);
}

TEST_F(Http, UnreachableHostIsNoReply) {
  // A port that was free a moment ago and where nothing listens.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks a free one. getsockname then reads it back, and
  // closing the socket leaves nobody listening there.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  int closedPort = ntohs(addr.sin_port);
  Response r = run({Method::Get, "http://127.0.0.1:" + std::to_string(closedPort) + "/x", {}, "", 0, ""});
  EXPECT_TRUE(r.noReply);
  EXPECT_EQ(r.status, 0);
}

TEST_F(Http, UrlWithoutServerEndsAsNoReplyOnTheNextFrame) {
  // An empty URL, two without a scheme and server, and two schemes other than HTTP.
  for (std::string url : {"", "users/1", "/v1/users", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
    bool called = false;
    Response got;
    post(url, {}, "{}", [&](const Response& r) {
      called = true;
      got = r;
    });
    // Even a URL that can be refused at once is answered through the loop, so callers see one
    // order of events for success and failure.
    EXPECT_FALSE(called) << url;
    loop().runFrame(0);
    EXPECT_TRUE(called) << url;
    EXPECT_TRUE(got.noReply) << url;
  }
}

TEST_F(Http, CancelledOwnerGetsNoCompletion) {
  OwnerId owner = newOwner();
  bool called = false;
  get(server.url("/hello"), {}, [&](const Response&) { called = true; }, owner);
  loop().cancelOwner(owner);
  // Waits until the transport is idle, then runs one more frame, so a completion that was still
  // posted would have had its chance to run.
  loop().runUntil([&] { return transport().inFlight() == 0; }, 60000, 20000);
  loop().runFrame(0);
  EXPECT_FALSE(called);
}

TEST_F(Http, BlockingGetReturnsTheReply) {
  // The reply is the return value, so no frame has to run.
  Response r = getBlocking(server.url("/echo?x=1"), {{"Session", "t"}}, 5);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  EXPECT_TRUE(server.sawHeader("Session"));
  EXPECT_TRUE(getBlocking("", {}, 1).noReply);
}

TEST(FakeTransport, AnswersFromTheScriptAndRecords) {
  loop().reset();
  FakeTransport fake;
  // The longest matching prefix wins: /users/1 fits both entries and gets "users", /config gets
  // "root", and the other host matches nothing and gets no reply.
  fake.answer("http://a/", FakeTransport::reply(200, "root"));
  fake.answer("http://a/users", FakeTransport::reply(404, "users"));
  std::vector<std::string> bodies;
  auto keep = [&](const Response& r) { bodies.push_back(r.noReply ? "none" : r.body); };
  fake.send({Method::Get, "http://a/users/1", {{"Session", "s"}}, "", 0, ""}, keep);
  fake.send({Method::Get, "http://a/config", {}, "", 0, ""}, keep);
  fake.send({Method::Get, "http://b/", {}, "", 0, ""}, keep);
  // A queued reply is used before the prefixes, so the POST to /users gets "queued".
  fake.queue(FakeTransport::reply(500, "queued"));
  fake.send({Method::Post, "http://a/users", {}, "{}", 0, ""}, keep);
  EXPECT_TRUE(bodies.empty());
  loop().runFrame(0);
  EXPECT_EQ(bodies, (std::vector<std::string>{"users", "root", "none", "queued"}));
  ASSERT_EQ(fake.sent().size(), 4u);
  EXPECT_EQ(fake.sent()[0].request.headers[0].second, "s");
  EXPECT_EQ(fake.last()->request.method, Method::Post);

  // While holding, a request stays in flight across frames until the test answers it by its id;
  // that answer too is delivered in the next frame.
  fake.hold(true);
  RequestId held = fake.send({Method::Get, "http://a/x", {}, "", 0, ""}, keep);
  loop().runFrame(0);
  EXPECT_EQ(fake.inFlight(), 1u);
  fake.reply(held, FakeTransport::reply(200, "late"));
  loop().runFrame(0);
  EXPECT_EQ(bodies.back(), "late");
}

}  // namespace
