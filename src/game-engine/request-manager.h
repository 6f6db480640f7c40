#pragma once
// The HTTP transport of the maker's calls. Each operation builds the URL, the query or
// the body and the headers, hands the request to the platform's HTTP client, and sorts
// the completion into exactly one of two callbacks by one rule (classifyReply). No state
// between requests: no queue, no retry, no cache.
//
// Credentials (the "Session" header and the session parameter) go only to the maker's
// URLs and only over https or to a loopback host; a plain-http maker's URL is moved to
// the secure root of the same server when one is named, else sent without them. Query
// and form keys and values are percent-encoded. Nothing that holds a token, a body or a
// query reaches the log.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/object.h"
#include "platform/system/http.h"

namespace engine {

using platform::Value;
using ReplyCallback = std::function<void(const Value& reply)>;

inline constexpr const char* NO_CONNECTION_ERROR = "You must be connected to the internet to play";
inline constexpr const char* PARSE_ERROR = "error parsing response from server";

class RequestManager {
 public:
  // --- the thirteen operations ---
  static void sendPostRequest(const std::string& url, Value params, ReplyCallback success, ReplyCallback failure);
  static void sendDeleteRequest(const std::string& url, Value params, ReplyCallback success, ReplyCallback failure);
  static void sendGetRequest(const std::string& url, Value params, ReplyCallback success, ReplyCallback failure);
  static void sendPostWithUrl(const std::string& url, Value params, ReplyCallback success, ReplyCallback failure);
  static void sendPost(const std::string& call, Value params, ReplyCallback success, ReplyCallback failure);
  static void sendPost2(const std::string& call, Value params, ReplyCallback success, ReplyCallback failure);
  static void sendPostSynchronous(const std::string& call, Value params, ReplyCallback success,
                                  ReplyCallback failure, const platform::Handle<platform::Group>& group);
  static void sendGet(const std::string& call, Value params, ReplyCallback success, ReplyCallback failure);
  static void sendGet2(const std::string& call, Value params, ReplyCallback success, ReplyCallback failure);
  static void sendGetWithUrl(const std::string& url, Value params, ReplyCallback success, ReplyCallback failure,
                             const platform::Handle<platform::Group>& group = {});
  static void sendGetWithUrlSynchronous(const std::string& url, ReplyCallback success, ReplyCallback failure,
                                        const platform::Handle<platform::Group>& group);
  static void sendGetWithUrlAndParamsSynchronous(const std::string& url, Value params, ReplyCallback success,
                                                 ReplyCallback failure, const platform::Handle<platform::Group>& group);
  static void sendGetSynchronous(const std::string& call, Value params, ReplyCallback success,
                                 ReplyCallback failure, const platform::Handle<platform::Group>& group);

  // --- the reply convention ---
  struct Outcome {
    bool success = false;
    Value value;
  };
  static Outcome classifyReply(int status, const std::string& body);
  // The HTTP status of the reply whose callback is running: 0 for none (no reply came,
  // or outside a reply's callback).
  static int replyStatus() { return replyStatus_; }

  // --- encodings ---
  // application/x-www-form-urlencoded: unreserved bytes stay, space is "+", the rest %XX.
  static std::string formEncode(std::string_view text);
  // A path segment: unreserved bytes stay, the rest (space, "/", "?" ...) %XX.
  static std::string pathSegment(std::string_view text);
  // key=value&... of an object's entries; nested values are written as JSON text.
  static std::string queryString(const Value& params, bool dropFalse = false);

  // --- the maker's servers ---
  // Scheme and host equal to those of one of the five server roots.
  static bool isMakersUrl(const std::string& url);
  // https, or http to a loopback host.
  static bool isSafeForCredentials(const std::string& url);
  struct Target {
    std::string url;        // possibly moved to the secure root
    bool makers = false;    // gets the "App-ID" header
    bool credentials = false;  // gets "Session" and the session parameter
  };
  static Target targetFor(const std::string& url);
  // The headers of a request to the target (the picture downloads use them too).
  static platform::http::Headers headersFor(const Target& target);

  // --- what the application wires in ---
  // The stored session token (user default "KORVANEL_SESSION_TOKEN"), read afresh.
  static std::function<std::optional<std::string>()> sessionToken;
  // A server root by its global name: HOST_NAME, SERVER_ROOT, SERVER_ROOT_NON_SECURE,
  // FILE_SERVER_ROOT_NON_SECURE, STATIC_CONTENT_ROOT.
  static std::function<std::string(std::string_view)> serverRoot;
  // KORVANEL_APP_ID.
  static std::function<std::string()> appId;
  // The modal spinner of the spinner variants: shows it in the group and returns what
  // removes it.
  static std::function<std::function<void()>(const platform::Handle<platform::Group>& group, const std::string& text)> showSpinner;

  static std::string root(std::string_view name) { return serverRoot ? serverRoot(name) : std::string(); }

 private:
  enum class Body { Json, Form, Query, None };
  struct Send {
    Send(const char* name, platform::http::Method method, std::string url, Value params, Body body, bool addToken)
        : name(name), method(method), url(std::move(url)), params(std::move(params)), body(body), addToken(addToken) {}
    const char* name;
    platform::http::Method method;
    std::string url;
    Value params;
    Body body;
    bool addToken;
    bool dropFalse = false;
    bool alwaysQuestionMark = false;
    const char* spinnerText = nullptr;
    platform::Handle<platform::Group> group;
  };
  static void send(Send s, ReplyCallback success, ReplyCallback failure);
  static void sendLegacyPost(const char* name, const std::string& url, Value params, ReplyCallback success,
                             ReplyCallback failure, const char* spinnerText, const platform::Handle<platform::Group>& group);
  static inline int replyStatus_ = 0;
};

// Loads the module's defaults: the wiring back to the settings and no spinner.
void loadRequestManagerModule();
extern const Module kRequestManagerModule;

}  // namespace engine
