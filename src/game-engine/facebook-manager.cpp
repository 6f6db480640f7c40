#include "game-engine/facebook-manager.h"

#include "game-engine/application.h"
#include "game-engine/friend-manager.h"
#include "game-engine/user-defaults.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "services/registry.h"
#include "services/social-network.h"

namespace engine {

namespace {
// Loaded first; it holds no state of its own yet.
constinit const Module kLoadingPlayerScene{"game-engine/loading-player-scene", {}, nullptr};
}  // namespace

constinit const Module kFacebookManagerModule{
    "game-engine/facebook-manager", {&kLoadingPlayerScene, &kFriendManagerModule, &kApplicationModule, &kUserDefaultsModule},
    nullptr};

void FacebookManager::init() {
  auto* sdk = services::get<services::SocialNetwork>();
  if (!sdk) return;
  std::optional<std::string> scheme;
  if (platform::device::isIOS() && !FACEBOOK_URL_SCHEME.empty()) scheme = FACEBOOK_URL_SCHEME;
  sdk->init(FACEBOOK_APP_ID, scheme);
  if (UserDefaults::exists(UserDefaults::FACEBOOK_TOKEN_KEY)) {
    platform::Value token = UserDefaults::getValue(UserDefaults::FACEBOOK_TOKEN_KEY);
    if (token.is_string()) sdk->setAccessToken(token.get<std::string>());
    platform::Value expiry = UserDefaults::getValue("FACEBOOK_EXPIRATION_DATE");
    if (!expiry.is_null()) sdk->setExpirationDate(expiry);
    platform::log("FacebookManager:init - saved session handed back");
  }
}

bool FacebookManager::sessionValid() {
  auto* sdk = services::get<services::SocialNetwork>();
  return sdk && sdk->sessionValid();
}

}  // namespace engine
