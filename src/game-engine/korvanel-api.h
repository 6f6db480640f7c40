#pragma once
// The server vocabulary: the words that the client and the maker's servers share.
// Free of dependencies (the module record aside), so that the client modules and the
// development server (tools/dev-server) include the same text and cannot drift.
// Every value is a constant expression; nothing assigns these after start.

// This game's identifier on the maker's servers: the value the build settings give
// KORVANEL_APP_ID, and the application the development server serves.
inline constexpr char APP_ID_QUINTARELS[] = "quintarels";

// Query key and header names.
inline constexpr char QUERY_PARAM_APP_ID[] = "app_id";
inline constexpr char HEADER_KEY_APP_ID[] = "App-ID";
inline constexpr char HEADER_KEY_SESSION[] = "Session";

// REST path pieces, appended to HOST_NAME and joined by "/".
inline constexpr char USERS_PATH[] = "users";
inline constexpr char CONFIG_PATH[] = "configs";
inline constexpr char CLANS_PATH[] = "clans";
inline constexpr char EMAILS_PATH[] = "emails";
inline constexpr char PURCHASE_PATH[] = "purchases";
inline constexpr char LEADERBOARDS_PATH[] = "leaderboards";
inline constexpr char SCORES_CUMULATIVE_PATH[] = "scores/cumulative";
inline constexpr char SCORES_SOCIAL_PATH[] = "scores/social";
inline constexpr char SCORES_GLOBAL_PATH[] = "scores/global";
inline constexpr char DAILY_BONUS_PATH[] = "daily_bonus";
inline constexpr char MEMBERS_PATH[] = "members";
inline constexpr char TOURNAMENTS_PATH[] = "tournaments";
inline constexpr char RESULTS_PATH[] = "results";
inline constexpr char GAMES_PATH[] = "games";
inline constexpr char SLOTS_PATH[] = "slots";
inline constexpr char BLACKJACK_PATH[] = "blackjack";
inline constexpr char BET_PATH[] = "bet";
inline constexpr char OUTCOMES_PATH[] = "outcomes";
inline constexpr char FACEBOOK_PATH[] = "facebook";
inline constexpr char GAME_DATA_PATH[] = "game_data";
inline constexpr char GIFTS_PATH[] = "gifts";
inline constexpr char LIKES_PATH[] = "likes";
inline constexpr char PROFILE_PATH[] = "profile";
inline constexpr char DEVICE_PATH[] = "device";
inline constexpr char TOKEN_PATH[] = "token";
inline constexpr char KORVANEL_PATH[] = "korvanel";

// Version pieces. API_VERSION stands between SERVER_ROOT and the call name of the
// older calls' second form, so it carries its own slashes.
inline constexpr char API_VERSION[] = "/api/v2/";
inline constexpr char CONFIG_VERSION_2[] = "2";

// Names of the older form-encoded calls: SERVER_ROOT + "/api/" + name.
inline constexpr char KORVANEL_API_PROFILE_PIC[] = "picture";
inline constexpr char KORVANEL_API_LOG[] = "log";
inline constexpr char KORVANEL_API_ADD_FRIENDS[] = "add_friends";
inline constexpr char KORVANEL_API_REPORT_PLAYER[] = "report_player";
inline constexpr char KORVANEL_API_LIKE_PLAYER[] = "like_player";
inline constexpr char KORVANEL_API_SEND_GIFT[] = "send_gift";
inline constexpr char KORVANEL_API_GET_USER[] = "get_user";
inline constexpr char KORVANEL_API_UPDATE_GAME[] = "update_game";
inline constexpr char KORVANEL_API_DELETE_GAME[] = "delete_game";
inline constexpr char KORVANEL_API_REPORT_ABUSE[] = "report_abuse";
inline constexpr char KORVANEL_API_LIKE_FEATURED_GAME[] = "like_featured_game";
inline constexpr char KORVANEL_API_UPDATE_FEATURED_GAME[] = "update_featured_game";
inline constexpr char KORVANEL_API_ADD_FRIEND[] = "add_friend";
inline constexpr char KORVANEL_API_REMOVE_FRIEND[] = "remove_friend";
inline constexpr char KORVANEL_API_GET_FRIENDS[] = "get_friends";
inline constexpr char KORVANEL_API_UPDATE_USERNAME[] = "update_username";
inline constexpr char KORVANEL_API_UPDATE_PASSWORD[] = "update_password";
inline constexpr char KORVANEL_API_ADD_USER_BY_CODE[] = "add_user_by_code";
inline constexpr char KORVANEL_API_GET_CLAN[] = "get_clan";
inline constexpr char KORVANEL_API_GET_CLANS[] = "get_clans";
inline constexpr char KORVANEL_API_JOIN_CLAN[] = "join_clan";
inline constexpr char KORVANEL_API_LEAVE_CLAN[] = "leave_clan";
inline constexpr char KORVANEL_API_CREATE_CLAN[] = "create_clan";
inline constexpr char KORVANEL_API_EDIT_CLAN[] = "edit_clan";
inline constexpr char KORVANEL_API_FIND_CLAN[] = "find_clan";
// The piece after "/api/", the user id and "/".
inline constexpr char KORVANEL_API_GET_GAMES[] = "games";

// Leaderboard constant sets. The period values go out in the fetches' query key `t`
// and come back as a board's `timescope`.
struct LeaderboardPeriod {
  static constexpr char WEEKLY[] = "weekly";
  static constexpr char DAILY[] = "daily";
  static constexpr char ALL_TIME[] = "all_time";
};
struct LeaderboardScope {
  static constexpr char GLOBAL[] = "global";
  static constexpr char SOCIAL[] = "social";
};
struct LeaderboardType {
  static constexpr char LEVEL[] = "level";
  static constexpr char CARDS[] = "cards";
  static constexpr char COINS[] = "coins";
};

namespace engine {
struct Module;
// The vocabulary as a module: it holds no state, and the build settings load it first.
extern const Module kKorvanelApiModule;
}  // namespace engine
