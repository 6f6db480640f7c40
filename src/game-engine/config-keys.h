#pragma once
// Key names of the remote configuration, behind the _CONFIG constants. Header-only:
// the client's readers, the development server and data/config.json use the same text.
// The display-text table sits under the literal key "strings".

// Start-up, version check and store links.
inline constexpr char MIN_VERSION_CONFIG[] = "min_version";
inline constexpr char IOS_UPDATE_URL_CONFIG[] = "ios_update_url";
inline constexpr char AMAZON_UPDATE_URL_CONFIG[] = "amazon_update_url";
inline constexpr char GOOGLE_UPDATE_URL_CONFIG[] = "google_update_url";
inline constexpr char LOCAL_NOTIFICATIONS_CONFIG[] = "local_notifications";
inline constexpr char MEMORY_ERROR_LOG_CONFIG[] = "memory_error_log";
inline constexpr char FACEBOOK_LIKE_URL_CONFIG[] = "facebook_like_url";
inline constexpr char IOS_RATINGS_URL_CONFIG[] = "ios_ratings_url";
inline constexpr char AMAZON_RATINGS_URL_CONFIG[] = "amazon_ratings_url";
inline constexpr char GOOGLE_RATINGS_URL_CONFIG[] = "google_ratings_url";

// The game's rules, read by processConfig.
inline constexpr char LEVEL_CURVE_CONFIG[] = "level_curve";
inline constexpr char BET_PROGRESSION_CONFIG[] = "bet_progression";
inline constexpr char PAY_TABLE_CONFIG[] = "pay_table";
inline constexpr char BONUS_PAY_TABLE_CONFIG[] = "bonus_pay_table";
inline constexpr char FTUE_PAY_TABLE_CONFIG[] = "ftue_pay_table";
inline constexpr char SCRATCH_CARDS_CONFIG[] = "scratch_cards";
inline constexpr char BONUS_GAMES_CONFIG[] = "bonus_games";
inline constexpr char COLLECTIONS_CONFIG[] = "collections";
inline constexpr char COIN_PURCHASE_CONFIG[] = "coin_purchase";
inline constexpr char MYSTERY_GIFT_PAY_TABLE[] = "mystery_gift_pay_table";

// Lobby, store, rating prompt and leaderboards.
inline constexpr char BONUS_TIME_CONFIG[] = "bonus_time";
inline constexpr char BONUS_AMOUNT_CONFIG[] = "bonus_amount";
inline constexpr char RATINGS_PROMPT_XP_CONFIG[] = "ratings_prompt_xp";
inline constexpr char TAPJOY_UNLOCK_LEVEL_CONFIG[] = "tapjoy_unlock_level";
inline constexpr char CHARTBOOST_ENABLE_VIDEO_CONFIG[] = "chartboost_enable_video";
inline constexpr char WEEKLY_TOURNAMENT_PRIZES_CONFIG[] = "weekly_tournament_prizes";
inline constexpr char DAILY_TOURNAMENT_PRIZES_CONFIG[] = "daily_tournament_prizes";

// Social features and profile.
inline constexpr char GIFTS_CONFIG[] = "gifts";
inline constexpr char STATS_CONFIG[] = "stats";
inline constexpr char MORE_GAMES_CONFIG[] = "more_games";
inline constexpr char FACEBOOK_CONNECT_REWARD_CONFIG[] = "facebook_connect_reward";

// Multiplayer client and the features this game never opens.
inline constexpr char LOBBY_ROOM_ID_CONFIG[] = "lobby_room_id";
inline constexpr char SMARTFOX_IP_CONFIG[] = "smartfox_ip";
inline constexpr char ZONE_CONFIG[] = "zone";
inline constexpr char CREATE_CLAN_COST_CONFIG[] = "create_clan_cost";
inline constexpr char CLAN_TYPE_OPTIONS_CONFIG[] = "clan_type_options";
inline constexpr char CLAN_REQUIREMENTS_CONFIG[] = "clan_requirements";
inline constexpr char CANNED_CHAT_MESSAGES_CONFIG[] = "canned_chat_messages";
