#pragma once
// The build settings the engine reads: the switches, this game's identifier at the maker's
// servers, the configuration version and the five server roots. The engine holds them with
// their defaults; the game's build-settings module, which loads before the engine, sets
// them once from the deployment settings.
#include <string>

extern bool PRODUCTION_SERVERS;
extern bool KINDLE;
extern bool APP_DEBUG_ENABLED;
extern bool TEXT_DEBUG_ENABLED;
// This game's identifier on the maker's servers; empty until the game sets it.
extern std::string KORVANEL_APP_ID;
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
