#pragma once
// The shared globals that application start-up sets (initGlobals, initImageDefaults),
// owned by the application module. Their load step gives them the values a fresh start
// has; start-up sets them again in its order.
#include <optional>
#include <string>

#include "platform/core/value.h"

namespace engine {

using platform::Value;

struct RgbColor {
  int r = 0, g = 0, b = 0;
  bool operator==(const RgbColor&) const = default;
};

// An engine image: paths that do not begin with "assets/" live under "engine-images/engine/".
std::string engineImage(const std::string& path);

// initGlobals
extern std::string ANDROID_REMOTE_NOTIF_ACCOUNT;
extern std::string USER_DEFAULTS_FILENAME;
extern std::string USER_DATA_FILENAME;
extern std::string CONFIG_DATA_FILENAME;
extern std::string FACEBOOK_FRIEND_DATA_FILENAME;
extern std::string GIFT_CATALOG_DATA_FILENAME;
extern int MAX_SCROLLING_FORCE;
extern Value currentCard;
extern bool freeScratchMode;
extern int freeScratchCount;
extern Value bonusGames;
extern bool transitionInProgress;
extern bool lobbyRefreshNeeded;
extern bool gameAreRetreivedFromServer;
extern bool userLoaded;
extern bool gameSavedToServer;
extern bool gameSavedToServerError;
extern bool playerLoginComplete;
extern bool playerLoadCanceled;
extern bool friendLoadCanceled;
extern Value friendListJson;
extern Value currentFeaturedPuzzle;
extern Value currentLobby;
extern Value currentJoinRoomTarget;

// initImageDefaults
extern std::string LOADING_SPINNER_IMAGE;
extern std::string LOADING_SPINNER_BACKGROUND_IMAGE;
extern int AWARD_TIME_WAIT;
extern int DAILY_BONUS_MAX;
extern std::string DEFAULT_PROFILE_PICTURE_FILENAME;
extern std::string DEFAULT_PROFILE_PICTURE_SMALL_FILENAME;
extern std::string GREEN_BUTTON_BACKGROUND_LONG, WHITE_BUTTON_BACKGROUND_LONG;
extern std::string KORVANEL_PROFILE_BACKGROUND_FILE, KORVANEL_PROFILE_EDIT_BACKGROUND_FILE;
extern std::string KORVANEL_PROFILE_PROFILE_TAB_FILE, KORVANEL_PROFILE_STATS_TAB_FILE, KORVANEL_PROFILE_GIFTS_TAB_FILE;
extern std::string KORVANEL_PROFILE_GIFTS_BUTTON_FILE, KORVANEL_PROFILE_LIKE_BUTTON_FILE,
    KORVANEL_PROFILE_FRIEND_BUTTON_FILE, KORVANEL_PROFILE_JOIN_BUTTON_FILE, KORVANEL_PROFILE_REPORT_BUTTON_FILE;
extern std::string KORVANEL_PROFILE_EDIT_BUTTON_FILE, KORVANEL_PROFILE_REMOVE_BUTTON_FILE;
extern std::string KORVANEL_PROFILE_CLOSE_BUTTON_FILE;
extern std::string KORVANEL_PROFILE_CELL_LINE_FILE;
extern std::string KORVANEL_PROFILE_LEVEL_BAR_BACK_FILE, KORVANEL_PROFILE_LEVEL_BAR_FILL_FILE;
extern std::string KORVANEL_PROFILE_PHOTO_FRAME_FILE;
extern std::string KORVANEL_EDIT_DROPDOWN_LINE_FILE, KORVANEL_EDIT_DROPDOWN_BACK_FILE,
    KORVANEL_EDIT_DROPDOWN_BUTTON_FILE, KORVANEL_EDIT_FORM_FIELD_FILE;
extern std::string KORVANEL_PROFILE_CHAT_BUBBLE_NUB_FILE, KORVANEL_PROFILE_CHAT_BUBBLE_LEFT_FILE,
    KORVANEL_PROFILE_CHAT_BUBBLE_MIDDLE_FILE, KORVANEL_PROFILE_CHAT_BUBBLE_RIGHT_FILE;
extern std::string KORVANEL_PROFILE_FACEBOOK_BUTTON_FILE, KORVANEL_PROFILE_FACEBOOK_ICON_FILE;
extern std::optional<std::string> KORVANEL_PROFILE_FACEBOOK_BUTTON_FONT;
extern RgbColor KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_COLOR;
extern int KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_SIZE;
extern std::string KORVANEL_PROFILE_GAMECENTER_BUTTON_FILE;
// The profile's crew button: "Join Crew", and "View Crew" for a player in a crew.
extern std::string KORVANEL_PROFILE_CREW_BUTTON_FILE, KORVANEL_PROFILE_CREW_VEIW_BUTTON_FILE;
extern int KORVANEL_PROFILE_STATUS_CHARACTER_WIDTH;
extern int KORVANEL_PROFILE_TAB_BUTTON_TEXT_SIZE;
extern RgbColor KORVANEL_PROFILE_TAB_BUTTON_TEXT_COLOR;
extern int KORVANEL_PROFILE_BUTTON_TEXT_SIZE;
extern RgbColor KORVANEL_PROFILE_BUTTON_TEXT_COLOR;
extern int KORVANEL_PROFILE_LABEL_SIZE;
extern std::string KORVANEL_PROFILE_CHIP_LOGO_FILE, KORVANEL_PROFILE_GOLD_LOGO_FILE;
extern int PROFILE_NO_GIFT_TAB_X_OFFSET;
extern std::string GIFT_STORE_BACKGROUND_FILE, GIFT_STORE_GIFT_CELL_BACKGROUND_FILE, GIFT_STORE_GIFT_BUTTON_FILE,
    GIFT_STORE_GIVE_ROUND_BUTTON_FILE, GIFT_STORE_CLOSE_BUTTON_FILE;
extern int GIFT_STORE_CELL_HEIGHT;
extern std::string GIFT_STORE_PREMIUM_CURRENCY_IMAGE_FILE, GIFT_STORE_GAME_CURRENCY_IMAGE_FILE;
extern std::string KORVANEL_CHAT_FORM_FIELD_FILE, KORVANEL_CHAT_CLOSE_BUTTON_FILE, KORVANEL_CHAT_BUTTON_FILE;
extern std::string KORVANEL_CLAN_BACKGROUND_FILE;
extern std::string KORVANEL_CLAN_RIGHT_SELECT_BUTTON, KORVANEL_CLAN_LEFT_SELECT_BUTTON, KORVANEL_CLAN_CREATE_BUTTON,
    KORVANEL_CLAN_ICON_CHANGE_BUTTON, KORVANEL_CLAN_LONG_EMPTY_CELL, KORVANEL_CLAN_LEVEL_STAR;
extern RgbColor KORVANEL_CLAN_VIEW_TEXT_COLOR;
extern std::string KORVANEL_CLAN_SEARCH_BUTTON, KORVANEL_CLAN_BACK_BUTTON, KORVANEL_CLAN_JOIN_BUTTON,
    KORVANEL_CLAN_LEAVE_BUTTON;
// The background of the log-in wait scene, set by a game that shows it.
extern std::string SLOTS_BACKGROUND_IMAGE;
extern std::string KORVANEL_GIFT_CANCEL_BUTTON;
extern std::string KORVANEL_DAILY_BONUS_QUESTION, KORVANEL_DAILY_BONUS_UNOPENED, KORVANEL_DAILY_BONUS_OPENED;
extern std::string KORVANEL_DAILY_BONUS_LINE_BIG, KORVANEL_DAILY_BONUS_LINE_SMALL;
// Days 1 to 7 at [0] to [6].
extern std::string KORVANEL_DAILY_BONUS_DAY[7];

// initLevels
extern int KORVANEL_CLAN_DETAILS_LEVEL;

// Set by the game (fonts, device images, spinner offset); unset until then.
extern std::optional<std::string> DEFAULT_APP_FONT, APP_MAIN_FONT, APP_SHADOW_FONT, DAILY_BONUS_POPUP_FONT;
extern std::optional<double> SPINNER_Y_OFFSET;
extern std::optional<int> fontSize;
extern std::string KORVANEL_PRIZES_BACKGROUND_FILE, KORVANEL_PRIZE_CELL_FILE, KORVANEL_PRIZE_ICON_FILE;
extern std::string KORVANEL_TOURNAMENT_BACKGROUND_FILE, KORVANEL_TOURNAMENT_AWARD_ICON_FILE;

// Partner settings of the running system, set by the game before start-up (deployment
// settings; empty by default). Never written to the log.
extern std::string FACEBOOK_APP_ID, FACEBOOK_URL_SCHEME;
extern std::string CHARTBOOST_APP_ID, CHARTBOOST_APP_SIGNATURE, CHARTBOOST_LOCATION_MAIN_MENU;
extern std::string TAPJOY_APP_ID, TAPJOY_SECRET_KEY;
extern std::string FLURRY_APP_KEY;
extern std::string GROW_MOBILE_APP_KEY, GROW_MOBILE_APP_SECRET;
extern std::string AD_COLONY_APP_ID, AD_COLONY_REWARDED_VIDEO_ZONE;
extern std::string GOOGLE_PLAY_IAP_KEY;
extern std::string BETABLE_APP_ID, BETABLE_APP_SECRET, BETABLE_REDIRECT_URI;

// Sets the two tables to the engine's values.
void initGlobalsTable();
void initImageDefaultsTable();
// Everything above back to the unset state of a fresh load.
void resetApplicationGlobals();

}  // namespace engine
