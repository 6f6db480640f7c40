#pragma once
// The betting-partner link (only behind BETABLE_ENABLED; this game leaves it off): the
// partner's log-in through its SDK, the access token the SDK holds, and the reads of the
// player's account, wallet and profile from the partner's web API under BETABLE_ROOT.
// The instance holds no state of its own.
#include <memory>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/request-manager.h"

namespace engine {

extern const Module kBetableManagerModule;

// The partner's web API root, a deployment setting ("" by default); paths are appended
// to it directly.
extern std::string BETABLE_ROOT;

class BetableManager {
 public:
  // Starts the partner's SDK; none of the three values reaches the log.
  void init(const std::string& clientId, const std::string& clientSecret, const std::string& redirectUri);
  // The callbacks hear the SDK's logged-in and not-logged-in events as they come.
  void authorize(ReplyCallback success, ReplyCallback failure);
  std::string getToken();
  void setToken(const std::string& token);
  // GETs with the access token as the only query key, sorted by the shared reply rule.
  // Without a token, or to a root that is neither https nor loopback, nothing is sent
  // and the failure hears so on the next frame.
  void getAccount(ReplyCallback success, ReplyCallback failure);
  void getWallet(ReplyCallback success, ReplyCallback failure);
  void getProfile(ReplyCallback success, ReplyCallback failure);

 private:
  void read(const std::string& path, ReplyCallback success, ReplyCallback failure);
};

extern std::unique_ptr<BetableManager> betableManager;

}  // namespace engine
