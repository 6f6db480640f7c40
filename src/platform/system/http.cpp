/*
 * Sends HTTP requests through one replaceable transport, either curl or a scripted fake. send()
 * returns an id and the reply comes later through the loop; sendBlocking() returns the reply
 * itself. Curl transfers sent with send() live in a map and move on only when the loop runs
 * drive(), which takes finished ones out and posts their completions. Both transports hook into
 * the loop's cancelling, so an owner that goes away gets no reply to a request still open. The
 * hooks point into the transport and are removed before it is destroyed.
 */
#include "platform/system/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/reset.h"
#include "platform/system/settings.h"

namespace platform::http {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Why a request cannot be sent at all, or "" when it can.
std::string refusal(const Request& r) {
  if (!isHttpUrl(r.url)) return r.url.empty() ? "empty url" : "not an http url";
  for (auto& [name, value] : r.headers)
    if (name.empty() || hasLineBreak(name) || hasLineBreak(value)) return "bad header";
  if (hasLineBreak(r.userAgent)) return "bad user agent";
  return "";
}

Response refusedResponse(const Request& r, const std::string& why) {
  log("http request not sent", methodName(r.method), withoutQuery(r.url), why);
  Response resp;
  resp.error = why;
  return resp;
}

// The completion is posted with its owner and not called here, so even a refused request hands
// back its id first. An empty one is dropped.
void postCompletion(Completion done, Response r, OwnerId owner) {
  if (!done) return;
  loop().post([done = std::move(done), r = std::move(r)] { done(r); }, owner);
}

// curl takes a return value other than size * n as a write error, which responseOf reports as a
// reply too large. Counting the bytes as they come also covers replies that announce no length.
std::size_t appendBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<std::string*>(user);
  if (sink->size() + size * n > kMaxReplyBytes) return 0;  // curl ends the transfer
  sink->append(data, size * n);
  return size * n;
}

void globalInit() {
  static bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

}  // namespace

const char* methodName(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

// Works byte by byte, so each UTF-8 byte gets its own escape: 0xC3 gives C from c >> 4 and 3 from
// c & 15, hence %C3. The unsigned char keeps both indexes within 0 to 15.
std::string percentEncode(std::string_view text, bool spaceAsPlus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool isHttpUrl(const std::string& url) {
  std::size_t rest;
  if (url.size() > 7 && iequals(std::string_view(url).substr(0, 7), "http://")) rest = 7;
  else if (url.size() > 8 && iequals(std::string_view(url).substr(0, 8), "https://")) rest = 8;
  else return false;
  char c = url[rest];
  return c != '/' && c != '?' && c != '#' && !std::isspace(static_cast<unsigned char>(c));
}

// ---- curl ----

struct CurlTransport::Impl {
  // One request under way. curl holds a pointer to response, so a Transfer must keep its address;
  // the unique_ptr in the map sees to that.
  struct Transfer {
    RequestId id;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string response;
    Request request;
    Completion done;
    OwnerId owner;
  };

  Options opt;
  CURLM* multi = nullptr;
  std::map<CURL*, std::unique_ptr<Transfer>> transfers;
  ListenerId phase = 0, busy = 0, cancelHook = 0;
  RequestId nextId = 1;

  // The handle leaves the multi before its cleanup, and the header list goes last because curl
  // uses it without copying. The map entry is left to the caller.
  void release(Transfer& t) {
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    curl_slist_free_all(t.headers);
  }

  // A request whose owner went away is stopped; it completes for no one.
  void cancelOwner(OwnerId owner) {
    if (owner == kNoOwner) return;
    // Destroyed (their completions with them) once the map is consistent again.
    std::vector<decltype(transfers)::node_type> gone;
    for (auto it = transfers.begin(); it != transfers.end();) {
      auto next = std::next(it);
      if (it->second->owner == owner) {
        release(*it->second);
        gone.push_back(transfers.extract(it));
      }
      it = next;
    }
  }

  // Everything both kinds of request share. The header list is returned for freeing.
  curl_slist* configure(CURL* easy, const Request& r, std::string* sink, long totalMs) {
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, since curl's default is left as it is; a 302 reaches the caller
    // as status 302.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Connecting never gets more time than the whole request: with 10000 ms to connect and 3000 in
    // total, 3000 is used.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::min(opt.connectTimeoutMs, totalMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    if (!r.userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, r.userAgent.c_str());
    switch (r.method) {
      case Method::Get:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
      case Method::Post:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The size must be set before COPYPOSTFIELDS, which copies at once; without it curl would
        // stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
        break;
      case Method::Delete:
        // Replaces only the method word; when there is a body, the post fields below would
        // otherwise make it a POST.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
        if (!r.body.empty()) {
          curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
          curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
        }
        break;
    }
    curl_slist* list = nullptr;
    auto callerSet = [&](std::string_view name) {
      return std::any_of(r.headers.begin(), r.headers.end(), [&](auto& h) { return iequals(h.first, name); });
    };
    // For an empty value curl needs the form "name;" because "name:" with nothing after it removes
    // a header. The defaults below are removed that way.
    for (auto& [name, value] : r.headers)
      list = curl_slist_append(list, (value.empty() ? name + ";" : name + ": " + value).c_str());
    // curl's own defaults, which the caller did not ask for.
    for (const char* name : {"Accept", "Expect", "Content-Type"})
      if (!callerSet(name)) list = curl_slist_append(list, (std::string(name) + ":").c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return list;
  }

  // 2.5 seconds become 2500 ms, or 1000 under a cap of 1000. Tiny values are raised to 1 because
  // curl reads 0 as no limit. Without a timeout in the request, def applies, also capped.
  long totalMsFor(const Request& r, long def) const {
    long ms = r.timeoutSeconds > 0 ? std::max(1L, static_cast<long>(r.timeoutSeconds * 1000.0)) : def;
    return opt.capMs > 0 ? std::min(ms, opt.capMs) : ms;
  }

  // The body is handed over only on success, so a partial reply never reaches the caller. An HTTP
  // error such as 404 is still CURLE_OK and shows in status alone.
  static Response responseOf(CURL* easy, CURLcode res, std::string body) {
    Response resp;
    if (res == CURLE_OK) {
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      resp.status = static_cast<int>(code);
      resp.noReply = code == 0;
      resp.body = std::move(body);
    } else if (res == CURLE_WRITE_ERROR || res == CURLE_FILESIZE_EXCEEDED) {
      resp.error = "reply too large";
    } else {
      resp.error = curl_easy_strerror(res);
      resp.timedOut = res == CURLE_OPERATION_TIMEDOUT;
    }
    return resp;
  }

  void drive() {
    if (transfers.empty()) return;
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    // curl's message and handle are usable only until release(), so the result is read first. The
    // transfer leaves the map before its completion is posted, so inFlight() no longer counts it
    // when the callback runs.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = transfers.find(msg->easy_handle);
      if (it == transfers.end()) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      transfers.erase(it);
      Response resp = responseOf(t->easy, msg->data.result, std::move(t->response));
      if (resp.noReply)
        log("http no reply", methodName(t->request.method), withoutQuery(t->request.url), resp.error);
      release(*t);
      postCompletion(std::move(t->done), std::move(resp), t->owner);
    }
  }
};

CurlTransport::CurlTransport() : CurlTransport(Options{}) {}

CurlTransport::CurlTransport(Options options) : impl_(std::make_unique<Impl>()) {
  globalInit();
  impl_->opt = options;
  impl_->multi = curl_multi_init();
  Impl* impl = impl_.get();
  impl->phase = loop().addPhaseHandler(Phase::Input, [impl](double) { impl->drive(); });
  impl->busy = loop().addBusySource([impl] { return !impl->transfers.empty(); },
                                    [impl](int ms) {
                                      // Waits up to ms but wakes early on network activity, then
                                      // handles what came in at once.
                                      curl_multi_poll(impl->multi, nullptr, 0, ms, nullptr);
                                      impl->drive();
                                    });
  impl->cancelHook = loop().addCancelHook([impl](OwnerId owner) { impl->cancelOwner(owner); });
}

// The hooks go first, as the loop must not call into a freed Impl. Each easy handle leaves the
// multi before that is cleaned up. Completions of open transfers are dropped uncalled.
CurlTransport::~CurlTransport() {
  loop().removePhaseHandler(impl_->phase);
  loop().removeBusySource(impl_->busy);
  loop().removeCancelHook(impl_->cancelHook);
  for (auto& [easy, t] : impl_->transfers) impl_->release(*t);
  curl_multi_cleanup(impl_->multi);
}

RequestId CurlTransport::send(Request request, Completion done, OwnerId owner) {
  RequestId id = impl_->nextId++;
  if (auto why = refusal(request); !why.empty()) {
    postCompletion(std::move(done), refusedResponse(request, why), owner);
    return id;
  }
  auto t = std::make_unique<Impl::Transfer>();
  t->id = id;
  t->easy = curl_easy_init();
  t->request = std::move(request);
  t->done = std::move(done);
  t->owner = owner;
  if (!t->easy) {
    postCompletion(std::move(t->done), refusedResponse(t->request, "no curl handle"), owner);
    return id;
  }
  t->headers = impl_->configure(t->easy, t->request, &t->response, impl_->totalMsFor(t->request, impl_->opt.totalTimeoutMs));
  curl_multi_add_handle(impl_->multi, t->easy);
  CURL* key = t->easy;
  impl_->transfers.emplace(key, std::move(t));
  return id;
}

// Runs outside the multi and the map: it holds up the calling thread, inFlight() does not count it
// and cancelling an owner cannot stop it.
Response CurlTransport::sendBlocking(Request request) {
  if (auto why = refusal(request); !why.empty()) return refusedResponse(request, why);
  CURL* easy = curl_easy_init();
  if (!easy) return refusedResponse(request, "no curl handle");
  std::string body;
  curl_slist* headers =
      impl_->configure(easy, request, &body, impl_->totalMsFor(request, impl_->opt.blockingTimeoutMs));
  CURLcode res = curl_easy_perform(easy);
  Response resp = Impl::responseOf(easy, res, std::move(body));
  if (resp.noReply) log("http no reply", methodName(request.method), withoutQuery(request.url), resp.error);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  return resp;
}

std::size_t CurlTransport::inFlight() const { return impl_->transfers.size(); }

// ---- the transport in use ----

namespace {
std::unique_ptr<Transport>& current() {
  static auto* holder = [] {
    // A fresh start has no connections kept alive and no fake installed.
    addReset("http", [] { setTransport(nullptr); });
    return new std::unique_ptr<Transport>();  // never destroyed, as the loop
  }();
  return *holder;
}
}  // namespace

// Created on first use, so settings are read then; a later change of http_timeout counts only
// after setTransport(nullptr).
Transport& transport() {
  auto& t = current();
  if (!t) t = std::make_unique<CurlTransport>(optionsFromSettings());
  return *t;
}

CurlTransport::Options optionsFromSettings() {
  // Tests of slow replies wait the setting's time, not the default half minute.
  CurlTransport::Options o;
  if (double s = settings::getNumber("http_timeout", 0); s > 0) {
    long ms = std::max(1L, static_cast<long>(s * 1000.0));
    o.connectTimeoutMs = std::min(o.connectTimeoutMs, ms);
    o.totalTimeoutMs = std::min(o.totalTimeoutMs, ms);
    o.blockingTimeoutMs = std::min(o.blockingTimeoutMs, ms);
    // The cap also holds for requests that bring their own timeout, which the lowered defaults do
    // not touch. A setting of 0.5 makes all four values at most 500 ms.
    o.capMs = ms;
  }
  return o;
}

// Null brings the curl transport back at the next use.
void setTransport(std::unique_ptr<Transport> t) {
  // The old one goes after the slot holds the new one: its completions may send again.
  auto old = std::exchange(current(), std::move(t));
}

RequestId get(const std::string& url, Headers headers, Completion done, OwnerId owner) {
  return transport().send({Method::Get, url, std::move(headers), "", 0, ""}, std::move(done), owner);
}
RequestId post(const std::string& url, Headers headers, std::string body, Completion done, OwnerId owner) {
  return transport().send({Method::Post, url, std::move(headers), std::move(body), 0, ""}, std::move(done), owner);
}
RequestId del(const std::string& url, Headers headers, std::string body, Completion done, OwnerId owner) {
  return transport().send({Method::Delete, url, std::move(headers), std::move(body), 0, ""}, std::move(done), owner);
}
Response getBlocking(const std::string& url, Headers headers, double timeoutSeconds) {
  return transport().sendBlocking({Method::Get, url, std::move(headers), "", timeoutSeconds, ""});
}

// ---- the fake ----

FakeTransport::FakeTransport() {
  // Only held requests can be cancelled here. They are marked completed so that inFlight() drops,
  // though their completions never run.
  cancelHook_ = loop().addCancelHook([this](OwnerId owner) {
    if (owner == kNoOwner) return;
    std::vector<Pending> gone;  // destroyed once pending_ is consistent again
    moveOutIf(pending_, gone, [&](const Pending& p) { return p.owner == owner; });
    for (auto& p : gone)
      for (auto& s : sent_)
        if (s.id == p.id) s.completed = true;
  });
}

FakeTransport::~FakeTransport() { loop().removeCancelHook(cancelHook_); }

Response FakeTransport::reply(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.noReply = false;
  return r;
}

Response FakeTransport::noReply() { return Response{}; }

void FakeTransport::answer(const std::string& urlPrefix, Response r) {
  for (auto& p : prefixes_)
    if (p.first == urlPrefix) {
      p.second = std::move(r);
      return;
    }
  prefixes_.emplace_back(urlPrefix, std::move(r));
}

// A refused request gets no reply and uses up nothing. Otherwise queued replies go first, each
// once and in order; then the longest matching prefix wins, as often as asked. With /a and /a/b
// scripted, /a/b/c gets the reply of /a/b.
Response FakeTransport::scripted(const Request& request) {
  if (!refusal(request).empty()) return noReply();
  if (!queued_.empty()) {
    Response r = std::move(queued_.front());
    queued_.erase(queued_.begin());
    return r;
  }
  const std::pair<std::string, Response>* best = nullptr;
  for (auto& p : prefixes_)
    if (request.url.compare(0, p.first.size(), p.first) == 0 && (!best || p.first.size() > best->first.size()))
      best = &p;
  return best ? best->second : noReply();
}

void FakeTransport::finish(RequestId id, Completion done, OwnerId owner, Response r) {
  for (auto& s : sent_)
    if (s.id == id) s.completed = true;
  postCompletion(std::move(done), std::move(r), owner);
}

RequestId FakeTransport::send(Request request, Completion done, OwnerId owner) {
  RequestId id = nextId_++;
  sent_.push_back({id, request, false});
  // A refused request is answered at once even while holding, as it would never have gone out.
  if (holding_ && refusal(request).empty()) {
    pending_.push_back({id, std::move(done), owner});
    return id;
  }
  finish(id, std::move(done), owner, scripted(request));
  return id;
}

// Never held back, because the caller waits for the value; it is recorded as completed from the
// start.
Response FakeTransport::sendBlocking(Request request) {
  RequestId id = nextId_++;
  sent_.push_back({id, request, true});
  return scripted(request);
}

std::size_t FakeTransport::inFlight() const {
  return std::count_if(sent_.begin(), sent_.end(), [](auto& s) { return !s.completed; });
}

void FakeTransport::reply(RequestId id, Response r) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [id](auto& p) { return p.id == id; });
  if (it == pending_.end()) return;
  Pending p = std::move(*it);
  pending_.erase(it);
  finish(p.id, std::move(p.done), p.owner, std::move(r));
}

// Replies are picked now and not at send(), so answers scripted in between count. holding_ stays
// as it is: later requests are still held if it is set.
void FakeTransport::releaseAll() {
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& p : pending) {
    const Request* req = nullptr;
    for (auto& s : sent_)
      if (s.id == p.id) req = &s.request;
    finish(p.id, std::move(p.done), p.owner, req ? scripted(*req) : noReply());
  }
}

// Held completions are dropped uncalled, and only at the end, when every list is already empty,
// since destroying them may run other code. nextId_ goes on, so old ids do not come back.
void FakeTransport::clear() {
  auto pending = std::move(pending_);
  pending_.clear();
  sent_.clear();
  queued_.clear();
  prefixes_.clear();
  holding_ = false;
}

}  // namespace platform::http
