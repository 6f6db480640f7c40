/*
 * Fills the engine's build setting globals from the deployment settings in a single load function,
 * which the module record at the end names. Order matters inside it: PRODUCTION_SERVERS and
 * SERVER_ROOT are set before the static content root, which is derived from them.
 */
#include "app-config.h"

#include "platform/core/log.h"
#include "platform/system/device.h"
#include "platform/system/settings.h"

namespace {

// Removes all slashes at the end, so a path with its own leading slash can be appended: "host//"
// becomes "host", and "/" becomes empty.
std::string withoutTrailingSlash(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

void load() {
  namespace settings = platform::settings;
  PRODUCTION_SERVERS = settings::productionServers();
  KINDLE = platform::device::isKindle();
  APP_DEBUG_ENABLED = settings::getBool("APP_DEBUG_ENABLED", false);
  TEXT_DEBUG_ENABLED = settings::getBool("TEXT_DEBUG_ENABLED", false);
  // Each switch is written through its pointer, and one without a setting ends up off.
  for (auto [flag, name] : {std::pair{&CONNECT_TO_SMARTFOX, "CONNECT_TO_SMARTFOX"}, {&OFFLINE_ENABLED, "OFFLINE_ENABLED"},
                            {&CLANS_ENABLED, "CLANS_ENABLED"}, {&BETABLE_ENABLED, "BETABLE_ENABLED"},
                            {&DISABLE_GAMECENTER, "DISABLE_GAMECENTER"}, {&USER_LOGIN_REQUIRED, "USER_LOGIN_REQUIRED"}})
    *flag = settings::getBool(name, false);

  KORVANEL_APP_ID = APP_ID_QUINTARELS;
  platform::log("assign appId", KORVANEL_APP_ID);
  CONFIG_VERSION = CONFIG_VERSION_2;

  if (PRODUCTION_SERVERS)
    platform::log("*************************** ON PRODUCTION *********************************");
  SERVER_ROOT = withoutTrailingSlash(settings::serverRoot("SERVER_ROOT"));
  SERVER_ROOT_NON_SECURE = withoutTrailingSlash(settings::serverRoot("SERVER_ROOT_NON_SECURE"));
  FILE_SERVER_ROOT_NON_SECURE = withoutTrailingSlash(settings::serverRoot("FILE_SERVER_ROOT_NON_SECURE"));
  // Production serves static content from the game server itself.
  if (PRODUCTION_SERVERS)
    STATIC_CONTENT_ROOT = SERVER_ROOT.empty() ? "" : SERVER_ROOT + "/brevlomo";
  else
    STATIC_CONTENT_ROOT = withoutTrailingSlash(settings::serverRoot("STATIC_CONTENT_ROOT"));
  // Unlike the other roots this one ends in exactly one slash; an empty one stays empty instead of
  // becoming "/".
  HOST_NAME = withoutTrailingSlash(settings::serverRoot("HOST_NAME"));
  if (!HOST_NAME.empty()) HOST_NAME += '/';
}

}  // namespace

constinit const engine::Module kAppConfigModule{"app-config", {&engine::kKorvanelApiModule}, &load};
