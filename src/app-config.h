#pragma once
// The build settings: the switches, this game's identifier at the maker's servers, the
// configuration version, and the five server roots. Set once while the module loads;
// the roots and switches come from the deployment settings (empty without a settings
// file, so a bare run contacts no host).
#include <string>

#include "game-engine/modules.h"

extern bool PRODUCTION_SERVERS;
extern bool KINDLE;
extern bool APP_DEBUG_ENABLED;
extern bool TEXT_DEBUG_ENABLED;
extern std::string KORVANEL_APP_ID;
// This game's identifier on the maker's servers: KORVANEL_APP_ID's value, and what the
// development server serves.
inline constexpr char APP_ID_QUINTARELS[] = "quintarels";
extern std::string CONFIG_VERSION;

extern std::string SERVER_ROOT;
extern std::string SERVER_ROOT_NON_SECURE;
extern std::string FILE_SERVER_ROOT_NON_SECURE;
extern std::string STATIC_CONTENT_ROOT;
// The only root that ends in a slash: REST paths are appended directly.
extern std::string HOST_NAME;

// Switches of features this game does not turn on (deployment settings, off by default).
extern bool CONNECT_TO_SMARTFOX;
extern bool OFFLINE_ENABLED;
extern bool CLANS_ENABLED;
extern bool BETABLE_ENABLED;
extern bool DISABLE_GAMECENTER;
extern bool USER_LOGIN_REQUIRED;

extern const engine::Module kAppConfigModule;
extern const engine::Module kKorvanelApiModule;
