/*
 * Passes log-in and token calls to the betting partner registered with the services, and reads the
 * player's account data from the partner's web API. The three getters differ only in the path they
 * hand to read, which fetches the token, checks the target and sends the request. The token stays
 * with the partner's SDK, so a read works only after authorize or setToken has given the SDK one.
 */
#include "game-engine/betable-manager.h"

#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/http.h"
#include "services/betting-partner.h"
#include "services/registry.h"

namespace engine {

namespace http = platform::http;

std::unique_ptr<BetableManager> betableManager;
std::string BETABLE_ROOT;

namespace {
void load() {
  betableManager.reset();
  BETABLE_ROOT.clear();
}

// Looked up afresh on each call and null when no partner is registered, so callers test it first.
services::BettingPartner* partner() { return services::get<services::BettingPartner>(); }

// Posts the failure to the loop, so the caller's code finishes before its callback runs. The error
// is held as a bare pointer until then, so it must be text that outlives the call, such as a
// literal.
void failLater(ReplyCallback failure, const char* error) {
  if (!failure) return;
  platform::loop().post([failure = std::move(failure), error] { failure({{"error", error}}); });
}
}  // namespace

constinit const Module kBetableManagerModule{"game-engine/betable-manager", {&kRequestManagerModule}, &load};

void BetableManager::init(const std::string& clientId, const std::string& clientSecret,
                          const std::string& redirectUri) {
  if (auto* p = partner()) p->init(clientId, clientSecret, redirectUri);
}

void BetableManager::authorize(ReplyCallback success, ReplyCallback failure) {
  auto* p = partner();
  if (!p) return failLater(std::move(failure), "betting partner missing");
  // The listeners are set before authorize, so an event raised during that call already finds
  // them.
  p->setLoginListeners([success](const Value& e) { if (success) success(e); },
                       [failure](const Value& e) { if (failure) failure(e); });
  p->authorize();
}

std::string BetableManager::getToken() {
  auto* p = partner();
  return p ? p->accessToken() : std::string();
}

void BetableManager::setToken(const std::string& token) {
  if (auto* p = partner()) p->setAccessToken(token);
}

void BetableManager::read(const std::string& path, ReplyCallback success, ReplyCallback failure) {
  std::string url = BETABLE_ROOT + path;
  std::string token = getToken();
  // An empty token also covers a missing partner, since getToken then returns an empty text.
  if (token.empty()) return failLater(std::move(failure), "not authorised");
  // The token rides in the query, so it goes only over https or to a loopback host.
  if (!RequestManager::isSafeForCredentials(url)) return failLater(std::move(failure), NO_CONNECTION_ERROR);
  // The partner's root is a deployment setting: only the resource goes to the log.
  platform::log("BetableManager:read", path);
  http::Request req;
  req.url = url + "?access_token=" + RequestManager::formEncode(token);
  // The reply handler captures the two callbacks and not this, so the manager may be replaced
  // while a request is under way.
  http::transport().send(std::move(req), [success = std::move(success), failure = std::move(failure)](
                                             const http::Response& r) {
    // A request that got no reply is classified as status 0.
    auto o = RequestManager::classifyReply(r.noReply ? 0 : r.status, r.body);
    if (const ReplyCallback& cb = o.success ? success : failure) cb(o.value);
  });
}

void BetableManager::getAccount(ReplyCallback success, ReplyCallback failure) {
  read("account", std::move(success), std::move(failure));
}
void BetableManager::getWallet(ReplyCallback success, ReplyCallback failure) {
  read("account/wallet", std::move(success), std::move(failure));
}
void BetableManager::getProfile(ReplyCallback success, ReplyCallback failure) {
  read("account/profile", std::move(success), std::move(failure));
}

}  // namespace engine
