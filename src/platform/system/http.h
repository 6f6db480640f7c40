#pragma once
// The HTTP client. Requests run on libcurl's multi interface, driven by the run loop;
// every request ends in exactly one completion, posted on the loop (never run inside
// the call that started it), also when no reply came (connect and total time-outs make
// sure it does). Only http and https; TLS is verified. No header is sent that the caller
// did not set (no default content type, no "Expect", no "Accept", no user agent).
// Bodies, queries and header values are never logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/loop.h"

namespace platform::http {

// A reply body beyond this ends the request as no reply ("reply too large"), before
// it is buffered whole: nothing the game fetches comes near it.
inline constexpr std::size_t kMaxReplyBytes = 32u << 20;

enum class Method { Get, Post, Delete };
const char* methodName(Method m);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  Method method = Method::Get;
  std::string url;
  Headers headers;
  std::string body;
  double timeoutSeconds = 0;  // total time; 0 takes the transport's default
  std::string userAgent;      // sent only when set
};

struct Response {
  int status = 0;         // 0 when no HTTP reply came
  std::string body;
  bool noReply = true;    // refused, unreachable, timed out, cut off
  std::string error;      // a short reason for the log (never the URL or the body)
  bool timedOut = false;
};

using Completion = std::function<void(const Response&)>;
using RequestId = std::uint64_t;

// The URL without its query or fragment, for log lines.
std::string withoutQuery(const std::string& url);
// Unreserved bytes stay, the rest %XX (a space as "+" in form encoding).
std::string percentEncode(std::string_view text, bool spaceAsPlus);
// True for an http:// or https:// URL with a host.
bool isHttpUrl(const std::string& url);

class Transport {
 public:
  virtual ~Transport() = default;
  // Starts the request; the completion is posted on the loop (Completions phase) for
  // `owner`: cancelling the owner stops the request and drops its completion. A URL that is not http(s) with a host
  // (an empty server root, say) completes as "no reply" on the next frame.
  virtual RequestId send(Request request, Completion done, OwnerId owner = kNoOwner) = 0;
  // Blocks until the reply or the time-out (seconds; 0 takes a short default).
  virtual Response sendBlocking(Request request) = 0;
  // Requests sent and not yet completed.
  virtual std::size_t inFlight() const = 0;
};

// The transport in use: the curl one unless a test installed another.
Transport& transport();
void setTransport(std::unique_ptr<Transport> t);  // nullptr: back to the curl one

// Shorthands over transport().
RequestId get(const std::string& url, Headers headers, Completion done, OwnerId owner = kNoOwner);
RequestId post(const std::string& url, Headers headers, std::string body, Completion done, OwnerId owner = kNoOwner);
RequestId del(const std::string& url, Headers headers, std::string body, Completion done, OwnerId owner = kNoOwner);
Response getBlocking(const std::string& url, Headers headers = {}, double timeoutSeconds = 5);

class CurlTransport : public Transport {
 public:
  struct Options {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    long blockingTimeoutMs = 5000;
    long capMs = 0;  // when set, no request waits longer, whatever it asks
  };
  CurlTransport();
  explicit CurlTransport(Options options);
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  RequestId send(Request request, Completion done, OwnerId owner = kNoOwner) override;
  Response sendBlocking(Request request) override;
  std::size_t inFlight() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The curl transport's time-outs as the settings ask ("http_timeout", in seconds, caps
// every request's connect and total time).
CurlTransport::Options optionsFromSettings();

// Records every request and answers from a script: queued replies in order first, then
// the reply of the longest matching URL prefix, else "no reply". Replies come on the
// next frame, or wait for reply() while holding.
class FakeTransport : public Transport {
 public:
  struct Sent {
    RequestId id;
    Request request;
    bool completed = false;
  };
  FakeTransport();
  ~FakeTransport() override;
  FakeTransport(const FakeTransport&) = delete;
  FakeTransport& operator=(const FakeTransport&) = delete;

  RequestId send(Request request, Completion done, OwnerId owner = kNoOwner) override;
  Response sendBlocking(Request request) override;
  std::size_t inFlight() const override;

  void queue(Response r) { queued_.push_back(std::move(r)); }
  void answer(const std::string& urlPrefix, Response r);
  static Response reply(int status, std::string body);
  static Response noReply();

  // While holding, requests wait until reply(id, ...) or releaseAll().
  void hold(bool on) { holding_ = on; }
  void reply(RequestId id, Response r);
  void releaseAll();

  const std::vector<Sent>& sent() const { return sent_; }
  const Sent* last() const { return sent_.empty() ? nullptr : &sent_.back(); }
  void clear();

 private:
  struct Pending {
    RequestId id;
    Completion done;
    OwnerId owner;
  };
  Response scripted(const Request& request);
  void finish(RequestId id, Completion done, OwnerId owner, Response r);

  std::vector<Sent> sent_;
  std::vector<Response> queued_;
  std::vector<std::pair<std::string, Response>> prefixes_;
  std::vector<Pending> pending_;
  bool holding_ = false;
  RequestId nextId_ = 1;
  ListenerId cancelHook_ = 0;
};

}  // namespace platform::http
