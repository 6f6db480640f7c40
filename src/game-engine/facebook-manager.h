#pragma once
// The social-network manager: what start-up needs of it (starting the bridge with a
// saved access token). The social log-in work completes it.
#include "game-engine/modules.h"

namespace engine {

extern const Module kFacebookManagerModule;

class FacebookManager {
 public:
  // Starts the social network's SDK and hands it the saved token and expiry.
  static void init();
  static bool sessionValid();
};

}  // namespace engine
