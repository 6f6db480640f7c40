/*
 * Defines the engine's build settings with their starting values: production servers on, the other
 * switches off, and the texts empty until they are set.
 */
#include "game-engine/build-settings.h"

bool PRODUCTION_SERVERS = true;
bool KINDLE = false;
bool APP_DEBUG_ENABLED = false;
bool TEXT_DEBUG_ENABLED = false;
std::string KORVANEL_APP_ID;
std::string CONFIG_VERSION;
std::string SERVER_ROOT;
std::string SERVER_ROOT_NON_SECURE;
std::string FILE_SERVER_ROOT_NON_SECURE;
std::string STATIC_CONTENT_ROOT;
std::string HOST_NAME;
bool CONNECT_TO_SMARTFOX = false;
bool OFFLINE_ENABLED = false;
bool CLANS_ENABLED = false;
bool BETABLE_ENABLED = false;
bool DISABLE_GAMECENTER = false;
bool USER_LOGIN_REQUIRED = false;
