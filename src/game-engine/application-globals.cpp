/*
 * Defines the engine's shared mutable settings and gives them their values in separate passes. At
 * program start most are empty, zero or unset, with the stored file names already filled in. One
 * table function then sets the file names and the session state, and another sets image paths,
 * sizes and colours; each overwrites what it assigns, so an application's own choice for one of
 * those values has to come after the call. The reset function returns the session state and a
 * chosen set of settings to their start values, so that a second run in the same process does not
 * inherit them. All of it is plain global state with no locking.
 */
#include "game-engine/application-globals.h"

namespace engine {

// The test looks at position 0 only, so "assets/" further inside a path does not count.
// "spinner.png" becomes "engine-images/engine/spinner.png", while "assets/x.png" comes back
// unchanged. The result does not itself start with "assets/", so passing it through a second time
// would add the prefix twice. An empty path yields the bare folder, not an empty string.
std::string engineImage(const std::string& path) {
  return path.rfind("assets/", 0) == 0 ? path : "engine-images/engine/" + path;
}

// Neither table function assigns this one, so a value set by the application survives both of them
// and goes only in resetApplicationGlobals.
std::string ANDROID_REMOTE_NOTIF_ACCOUNT;
// These five names carry their values from the definition on, so stored files can be found before
// initGlobalsTable has run. The same literals are repeated there, and the two places must be
// changed together, or the name would switch once the table is applied.
std::string USER_DEFAULTS_FILENAME = "defaults.dat";
// The connect sequence looks for the player record under this name and copies it to
// "replaced-user-1.dat" or the next free number before replacing it. Changing the name leaves
// records already on a device unfound.
std::string USER_DATA_FILENAME = "user.dat";
std::string CONFIG_DATA_FILENAME = "config.dat";
std::string FACEBOOK_FRIEND_DATA_FILENAME = "facebookfriends.dat";
std::string GIFT_CATALOG_DATA_FILENAME = "giftcatalog.dat";
// Stays 0 until initGlobalsTable raises it to 70.
int MAX_SCROLLING_FORCE = 0;
Value currentCard;
bool freeScratchMode = false;
int freeScratchCount = 0;
Value bonusGames;
bool transitionInProgress = false;
bool lobbyRefreshNeeded = false;
bool gameAreRetreivedFromServer = false;
bool userLoaded = false;
bool gameSavedToServer = false;
bool gameSavedToServerError = false;
bool playerLoginComplete = false;
bool playerLoadCanceled = false;
bool friendLoadCanceled = false;
Value friendListJson;
Value currentFeaturedPuzzle;
// Holds the room passed to lobbyJoinedSuccess, and an empty Value again after a failed join.
Value currentLobby;
Value currentJoinRoomTarget;

// From here to the daily bonus names, most strings are empty and most numbers 0 until
// initImageDefaultsTable runs, so a read before that gets an empty path or a zero size.
std::string LOADING_SPINNER_IMAGE;
std::string LOADING_SPINNER_BACKGROUND_IMAGE;
int AWARD_TIME_WAIT = 0;
int DAILY_BONUS_MAX = 0;
std::string DEFAULT_PROFILE_PICTURE_FILENAME;
std::string DEFAULT_PROFILE_PICTURE_SMALL_FILENAME;
std::string GREEN_BUTTON_BACKGROUND_LONG, WHITE_BUTTON_BACKGROUND_LONG;
std::string KORVANEL_PROFILE_BACKGROUND_FILE, KORVANEL_PROFILE_EDIT_BACKGROUND_FILE;
std::string KORVANEL_PROFILE_PROFILE_TAB_FILE, KORVANEL_PROFILE_STATS_TAB_FILE, KORVANEL_PROFILE_GIFTS_TAB_FILE;
std::string KORVANEL_PROFILE_GIFTS_BUTTON_FILE, KORVANEL_PROFILE_LIKE_BUTTON_FILE, KORVANEL_PROFILE_FRIEND_BUTTON_FILE,
    KORVANEL_PROFILE_JOIN_BUTTON_FILE, KORVANEL_PROFILE_REPORT_BUTTON_FILE;
std::string KORVANEL_PROFILE_EDIT_BUTTON_FILE, KORVANEL_PROFILE_REMOVE_BUTTON_FILE;
std::string KORVANEL_PROFILE_CLOSE_BUTTON_FILE;
std::string KORVANEL_PROFILE_CELL_LINE_FILE;
std::string KORVANEL_PROFILE_LEVEL_BAR_BACK_FILE, KORVANEL_PROFILE_LEVEL_BAR_FILL_FILE;
std::string KORVANEL_PROFILE_PHOTO_FRAME_FILE;
std::string KORVANEL_EDIT_DROPDOWN_LINE_FILE, KORVANEL_EDIT_DROPDOWN_BACK_FILE, KORVANEL_EDIT_DROPDOWN_BUTTON_FILE,
    KORVANEL_EDIT_FORM_FIELD_FILE;
std::string KORVANEL_PROFILE_CHAT_BUBBLE_NUB_FILE, KORVANEL_PROFILE_CHAT_BUBBLE_LEFT_FILE,
    KORVANEL_PROFILE_CHAT_BUBBLE_MIDDLE_FILE, KORVANEL_PROFILE_CHAT_BUBBLE_RIGHT_FILE;
std::string KORVANEL_PROFILE_FACEBOOK_BUTTON_FILE, KORVANEL_PROFILE_FACEBOOK_ICON_FILE;
// Unset is a state of its own here, distinct from an empty font name, and the image defaults put
// it back to unset.
std::optional<std::string> KORVANEL_PROFILE_FACEBOOK_BUTTON_FONT;
RgbColor KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_COLOR;
int KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_SIZE = 0;
std::string KORVANEL_PROFILE_GAMECENTER_BUTTON_FILE;
std::string KORVANEL_PROFILE_CREW_BUTTON_FILE, KORVANEL_PROFILE_CREW_VEIW_BUTTON_FILE;
int KORVANEL_PROFILE_STATUS_CHARACTER_WIDTH = 0;
int KORVANEL_PROFILE_TAB_BUTTON_TEXT_SIZE = 0;
RgbColor KORVANEL_PROFILE_TAB_BUTTON_TEXT_COLOR;
int KORVANEL_PROFILE_BUTTON_TEXT_SIZE = 0;
RgbColor KORVANEL_PROFILE_BUTTON_TEXT_COLOR;
int KORVANEL_PROFILE_LABEL_SIZE = 0;
std::string KORVANEL_PROFILE_CHIP_LOGO_FILE, KORVANEL_PROFILE_GOLD_LOGO_FILE;
int PROFILE_NO_GIFT_TAB_X_OFFSET = 0;
std::string GIFT_STORE_BACKGROUND_FILE, GIFT_STORE_GIFT_CELL_BACKGROUND_FILE, GIFT_STORE_GIFT_BUTTON_FILE,
    GIFT_STORE_GIVE_ROUND_BUTTON_FILE, GIFT_STORE_CLOSE_BUTTON_FILE;
int GIFT_STORE_CELL_HEIGHT = 0;
std::string GIFT_STORE_PREMIUM_CURRENCY_IMAGE_FILE, GIFT_STORE_GAME_CURRENCY_IMAGE_FILE;
std::string KORVANEL_CHAT_FORM_FIELD_FILE, KORVANEL_CHAT_CLOSE_BUTTON_FILE, KORVANEL_CHAT_BUTTON_FILE;
std::string KORVANEL_CLAN_BACKGROUND_FILE;
std::string KORVANEL_CLAN_RIGHT_SELECT_BUTTON, KORVANEL_CLAN_LEFT_SELECT_BUTTON, KORVANEL_CLAN_CREATE_BUTTON,
    KORVANEL_CLAN_ICON_CHANGE_BUTTON, KORVANEL_CLAN_LONG_EMPTY_CELL, KORVANEL_CLAN_LEVEL_STAR;
RgbColor KORVANEL_CLAN_VIEW_TEXT_COLOR;
std::string KORVANEL_CLAN_SEARCH_BUTTON, KORVANEL_CLAN_BACK_BUTTON, KORVANEL_CLAN_JOIN_BUTTON,
    KORVANEL_CLAN_LEAVE_BUTTON;
// Not assigned by initImageDefaultsTable: it stays empty unless the application supplies a path.
std::string SLOTS_BACKGROUND_IMAGE;
std::string KORVANEL_GIFT_CANCEL_BUTTON;
std::string KORVANEL_DAILY_BONUS_QUESTION, KORVANEL_DAILY_BONUS_UNOPENED, KORVANEL_DAILY_BONUS_OPENED;
std::string KORVANEL_DAILY_BONUS_LINE_BIG, KORVANEL_DAILY_BONUS_LINE_SMALL;
// Indexed from 0, and the loop that fills it has the same 7 written out, so both must change
// together.
std::string KORVANEL_DAILY_BONUS_DAY[7];
int KORVANEL_CLAN_DETAILS_LEVEL = 0;

// Being optional, these can tell "not chosen" from a real value: an offset of 0 is not the same as
// no offset. The image defaults leave them alone, so they may be set before or after that call.
std::optional<std::string> DEFAULT_APP_FONT, APP_MAIN_FONT, APP_SHADOW_FONT, DAILY_BONUS_POPUP_FONT;
std::optional<double> SPINNER_Y_OFFSET;
std::optional<int> fontSize;
// The prize and tournament images have no engine default; they stay empty until the application
// names them.
std::string KORVANEL_PRIZES_BACKGROUND_FILE, KORVANEL_PRIZE_CELL_FILE, KORVANEL_PRIZE_ICON_FILE;
std::string KORVANEL_TOURNAMENT_BACKGROUND_FILE, KORVANEL_TOURNAMENT_AWARD_ICON_FILE;

// The service identifiers and keys from here on start empty and are filled from outside this code.
// Both table functions leave them untouched, so the order between filling them and applying the
// tables does not matter.
std::string FACEBOOK_APP_ID, FACEBOOK_URL_SCHEME;
std::string CHARTBOOST_APP_ID, CHARTBOOST_APP_SIGNATURE, CHARTBOOST_LOCATION_MAIN_MENU;
std::string TAPJOY_APP_ID, TAPJOY_SECRET_KEY;
std::string FLURRY_APP_KEY;
std::string GROW_MOBILE_APP_KEY, GROW_MOBILE_APP_SECRET;
std::string AD_COLONY_APP_ID, AD_COLONY_REWARDED_VIDEO_ZONE;
std::string GOOGLE_PLAY_IAP_KEY;
std::string BETABLE_APP_ID, BETABLE_APP_SECRET, BETABLE_REDIRECT_URI;

// Also drops live state, such as the joined lobby and the loaded flags, so it belongs at the start
// of a run and not in the middle of one. Repeating it gives the same result, since each value is a
// constant.
void initGlobalsTable() {
  USER_DEFAULTS_FILENAME = "defaults.dat";
  USER_DATA_FILENAME = "user.dat";
  CONFIG_DATA_FILENAME = "config.dat";
  FACEBOOK_FRIEND_DATA_FILENAME = "facebookfriends.dat";
  GIFT_CATALOG_DATA_FILENAME = "giftcatalog.dat";
  MAX_SCROLLING_FORCE = 70;
  // Assigning a fresh Value discards whatever an earlier run left here.
  currentCard = Value();
  freeScratchMode = false;
  freeScratchCount = 0;
  bonusGames = Value();
  transitionInProgress = false;
  lobbyRefreshNeeded = false;
  gameAreRetreivedFromServer = false;
  userLoaded = false;
  gameSavedToServer = false;
  gameSavedToServerError = false;
  playerLoginComplete = false;
  playerLoadCanceled = false;
  friendLoadCanceled = false;
  friendListJson = Value();
  currentFeaturedPuzzle = Value();
  currentLobby = Value();
  currentJoinRoomTarget = Value();
}

// Fills in the engine's stock look. Every value comes from a literal, so a second call changes
// nothing except to undo overrides made since the first.
void initImageDefaultsTable() {
  const RgbColor white{255, 255, 255}, black{0, 0, 0};
  LOADING_SPINNER_IMAGE = engineImage("spinner.png");
  LOADING_SPINNER_BACKGROUND_IMAGE = engineImage("pop_small.png");
  AWARD_TIME_WAIT = 60;
  DAILY_BONUS_MAX = 100;
  DEFAULT_PROFILE_PICTURE_FILENAME = engineImage("placeholder-friend-image.png");
  DEFAULT_PROFILE_PICTURE_SMALL_FILENAME = engineImage("placeholder-friend-image-small.png");
  GREEN_BUTTON_BACKGROUND_LONG = engineImage("buttons/btn_long_green.png");
  WHITE_BUTTON_BACKGROUND_LONG = engineImage("buttons/btn_long_white.png");
  // Both names receive their own copy of the path, so replacing one later leaves the other as it
  // was.
  KORVANEL_PROFILE_BACKGROUND_FILE = KORVANEL_PROFILE_EDIT_BACKGROUND_FILE =
      engineImage("korvanel-profile-background.png");
  KORVANEL_PROFILE_PROFILE_TAB_FILE = engineImage("profile-tab.png");
  KORVANEL_PROFILE_STATS_TAB_FILE = engineImage("stats-tab.png");
  KORVANEL_PROFILE_GIFTS_TAB_FILE = engineImage("gifts-tab.png");
  KORVANEL_PROFILE_GIFTS_BUTTON_FILE = engineImage("gift-button.png");
  KORVANEL_PROFILE_LIKE_BUTTON_FILE = engineImage("like-button.png");
  KORVANEL_PROFILE_FRIEND_BUTTON_FILE = engineImage("friend-button.png");
  KORVANEL_PROFILE_JOIN_BUTTON_FILE = engineImage("join-button.png");
  KORVANEL_PROFILE_REPORT_BUTTON_FILE = engineImage("report-button.png");
  KORVANEL_PROFILE_EDIT_BUTTON_FILE = KORVANEL_PROFILE_REMOVE_BUTTON_FILE = engineImage("edit-button.png");
  KORVANEL_PROFILE_CLOSE_BUTTON_FILE = engineImage("buttons/close.png");
  KORVANEL_PROFILE_CELL_LINE_FILE = engineImage("pop_line.png");
  KORVANEL_PROFILE_LEVEL_BAR_BACK_FILE = engineImage("lvl_bar_back.png");
  KORVANEL_PROFILE_LEVEL_BAR_FILL_FILE = engineImage("lvl_bar_fill.png");
  KORVANEL_PROFILE_PHOTO_FRAME_FILE = engineImage("photo-straight-midsize.png");
  KORVANEL_EDIT_DROPDOWN_LINE_FILE = engineImage("selector_line.png");
  KORVANEL_EDIT_DROPDOWN_BACK_FILE = engineImage("selector_back.png");
  KORVANEL_EDIT_DROPDOWN_BUTTON_FILE = engineImage("btn_leaderboard_global.png");
  KORVANEL_EDIT_FORM_FIELD_FILE = engineImage("cell-space.png");
  KORVANEL_PROFILE_CHAT_BUBBLE_NUB_FILE = engineImage("chat_bubble_big/chatbubble_big_nub.png");
  KORVANEL_PROFILE_CHAT_BUBBLE_LEFT_FILE = engineImage("chat_bubble_big/chatbubble_big_left.png");
  KORVANEL_PROFILE_CHAT_BUBBLE_MIDDLE_FILE = engineImage("chat_bubble_big/chatbubble_big_middle.png");
  KORVANEL_PROFILE_CHAT_BUBBLE_RIGHT_FILE = engineImage("chat_bubble_big/chatbubble_big_right.png");
  KORVANEL_PROFILE_FACEBOOK_BUTTON_FILE = engineImage("buttons/btn_blue_big.png");
  KORVANEL_PROFILE_FACEBOOK_ICON_FILE = engineImage("facebook_icon.png");
  KORVANEL_PROFILE_FACEBOOK_BUTTON_FONT.reset();
  KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_COLOR = white;
  KORVANEL_PROFILE_FACEBOOK_BUTTON_TEXT_SIZE = 12;
  KORVANEL_PROFILE_GAMECENTER_BUTTON_FILE = engineImage("gamecenter-icon.png");
  KORVANEL_PROFILE_CREW_BUTTON_FILE = engineImage("crews/join-crew-button.png");
  KORVANEL_PROFILE_CREW_VEIW_BUTTON_FILE = engineImage("crews/view-crew-button.png");
  KORVANEL_PROFILE_STATUS_CHARACTER_WIDTH = 20;
  KORVANEL_PROFILE_TAB_BUTTON_TEXT_SIZE = 18;
  KORVANEL_PROFILE_TAB_BUTTON_TEXT_COLOR = black;
  KORVANEL_PROFILE_BUTTON_TEXT_SIZE = 18;
  KORVANEL_PROFILE_BUTTON_TEXT_COLOR = white;
  KORVANEL_PROFILE_LABEL_SIZE = 16;
  KORVANEL_PROFILE_CHIP_LOGO_FILE = engineImage("chips.png");
  KORVANEL_PROFILE_GOLD_LOGO_FILE = engineImage("gold.png");
  PROFILE_NO_GIFT_TAB_X_OFFSET = 120;
  GIFT_STORE_BACKGROUND_FILE = engineImage("korvanel-profile-background.png");
  GIFT_STORE_GIFT_CELL_BACKGROUND_FILE = engineImage("gift-cell-background.png");
  GIFT_STORE_GIFT_BUTTON_FILE = engineImage("give-gift-button.png");
  GIFT_STORE_GIVE_ROUND_BUTTON_FILE = engineImage("give-round-button.png");
  GIFT_STORE_CLOSE_BUTTON_FILE = engineImage("buttons/close.png");
  GIFT_STORE_CELL_HEIGHT = 78;
  // The two currency images are already full paths under "assets/", a form engineImage would
  // return unchanged, so they are assigned directly.
  GIFT_STORE_PREMIUM_CURRENCY_IMAGE_FILE = "assets/quintarels/engine/currency/coin.png";
  GIFT_STORE_GAME_CURRENCY_IMAGE_FILE = "assets/quintarels/engine/currency/gold.png";
  KORVANEL_CHAT_FORM_FIELD_FILE = engineImage("cell-space.png");
  KORVANEL_CHAT_CLOSE_BUTTON_FILE = engineImage("close.png");
  KORVANEL_CHAT_BUTTON_FILE = engineImage("chat-button.png");
  KORVANEL_CLAN_BACKGROUND_FILE = engineImage("crews/crew_pop_back.png");
  KORVANEL_CLAN_RIGHT_SELECT_BUTTON = engineImage("right-select-button.png");
  KORVANEL_CLAN_LEFT_SELECT_BUTTON = engineImage("left-select-button.png");
  KORVANEL_CLAN_CREATE_BUTTON = engineImage("create-button.png");
  KORVANEL_CLAN_ICON_CHANGE_BUTTON = engineImage("change-symbol-button.png");
  KORVANEL_CLAN_LONG_EMPTY_CELL = engineImage("cell-space.png");
  KORVANEL_CLAN_LEVEL_STAR = engineImage("yellow-star.png");
  KORVANEL_CLAN_VIEW_TEXT_COLOR = white;
  KORVANEL_CLAN_SEARCH_BUTTON = engineImage("search-button.png");
  KORVANEL_CLAN_BACK_BUTTON = engineImage("back-button.png");
  KORVANEL_CLAN_JOIN_BUTTON = engineImage("join-button.png");
  KORVANEL_CLAN_LEAVE_BUTTON = engineImage("leave-button.png");
  KORVANEL_GIFT_CANCEL_BUTTON = engineImage("cancel.png");
  KORVANEL_DAILY_BONUS_QUESTION = engineImage("daily-bonus/question_mark.png");
  KORVANEL_DAILY_BONUS_UNOPENED = engineImage("daily-bonus/prize_unopened.png");
  KORVANEL_DAILY_BONUS_OPENED = engineImage("daily-bonus/prize_open_win.png");
  KORVANEL_DAILY_BONUS_LINE_BIG = engineImage("daily-bonus/line_big.png");
  KORVANEL_DAILY_BONUS_LINE_SMALL = engineImage("daily-bonus/line_small.png");
  // There are six chip pictures for seven days, so the last one is used twice: d = 0 gives
  // chip_1.png, d = 5 gives chip_6.png, and d = 6 takes the fallback and gives chip_6.png again.
  for (int d = 0; d < 7; ++d)
    KORVANEL_DAILY_BONUS_DAY[d] = engineImage("daily-bonus/chip_" + std::to_string(d < 6 ? d + 1 : 6) + ".png");
}

void resetApplicationGlobals() {
  // A fresh load: the file names exist (stored files are reachable from the start),
  // everything else waits for initGlobals and initImageDefaults.
  ANDROID_REMOTE_NOTIF_ACCOUNT.clear();
  // The list holds pointers because a braced list of strings would hold copies, and clearing those
  // would leave the globals as they were. A key added above must be added here too, or its value
  // carries over into the next run.
  for (std::string* key : {&FACEBOOK_APP_ID, &FACEBOOK_URL_SCHEME, &CHARTBOOST_APP_ID, &CHARTBOOST_APP_SIGNATURE,
                           &CHARTBOOST_LOCATION_MAIN_MENU, &TAPJOY_APP_ID, &TAPJOY_SECRET_KEY, &FLURRY_APP_KEY,
                           &GROW_MOBILE_APP_KEY, &GROW_MOBILE_APP_SECRET, &AD_COLONY_APP_ID,
                           &AD_COLONY_REWARDED_VIDEO_ZONE, &GOOGLE_PLAY_IAP_KEY, &BETABLE_APP_ID, &BETABLE_APP_SECRET,
                           &BETABLE_REDIRECT_URI})
    key->clear();
  // Reused for the file names and the session state, which have the same values at load as in the
  // table.
  initGlobalsTable();
  // Has to follow initGlobalsTable, which has just set it to 70; the value at load is 0.
  MAX_SCROLLING_FORCE = 0;
  // The prize and tournament names matter most in this list: initImageDefaultsTable never assigns
  // them, so without this an earlier run's pictures would stay in place.
  for (std::string* s : {&LOADING_SPINNER_IMAGE, &LOADING_SPINNER_BACKGROUND_IMAGE, &KORVANEL_PROFILE_CLOSE_BUTTON_FILE,
                         &KORVANEL_PRIZES_BACKGROUND_FILE, &KORVANEL_PRIZE_CELL_FILE, &KORVANEL_PRIZE_ICON_FILE,
                         &KORVANEL_TOURNAMENT_BACKGROUND_FILE, &KORVANEL_TOURNAMENT_AWARD_ICON_FILE})
    s->clear();
  // Back to unset rather than to an empty name or 0, matching the state at load.
  DEFAULT_APP_FONT.reset();
  APP_MAIN_FONT.reset();
  APP_SHADOW_FONT.reset();
  DAILY_BONUS_POPUP_FONT.reset();
  SPINNER_Y_OFFSET.reset();
  fontSize.reset();
  // This level and the slots background are likewise outside the image defaults, so they are put
  // back by hand.
  KORVANEL_CLAN_DETAILS_LEVEL = 0;
  SLOTS_BACKGROUND_IMAGE.clear();
}

}  // namespace engine
