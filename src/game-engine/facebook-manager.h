#pragma once
// The social-network manager: starting the bridge with a saved access token, the
// session check, the achievement and score posts, and the log-out of the token. The
// social log-in work completes it.
#include <string>

#include "game-engine/modules.h"

namespace engine {

extern const Module kFacebookManagerModule;

class FacebookManager {
 public:
  // Starts the social network's SDK and hands it the saved token and expiry.
  static void init();
  static bool sessionValid();
  // Posted with the player's access token to the player's social id (to the current
  // social user when no id is stored); the reply is only logged.
  static void postAchievement(const std::string& achievementUrl);
  static void postScoreToOpenGraph(double score);
  // Forgets the access token in the defaults and in the SDK; the stored expiry stays.
  static void logoutFacebook();
};

}  // namespace engine
