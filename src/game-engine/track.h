/*
 * Declares the tracker, a null-tolerant helper for sending events, and the list of event names. A
 * caller picks a name from the list and passes it to trackEvent, or to a Track method when the
 * event carries values or is a first-time step. The tracker does not check names against the list,
 * so any non-empty text is accepted. Its own state serves the first-time steps alone; other events
 * leave no trace in it.
 */
#pragma once
// Analytics: the one place named events go through. Events are sent at the call (no
// queue); without the analytics service every operation logs "track error" instead.
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kTrackModule;

class Track {
 public:
  // Tries analytics and install attribution separately, so a missing one does not keep the other
  // from starting.
  void startSession();
  // Does nothing; calling it neither closes a session nor affects later events.
  void endSession() {}
  // An empty name counts as absent, as does a null value.
  void logEvent(std::string_view name);
  // The value travels as the single parameter "param". Only null is refused: false, 0 and an empty
  // string are sent.
  void logEventWithParam(std::string_view name, const Value& value);
  // The parameters must be an object, which may be empty; an array or a plain value is refused.
  void logEventWithParams(std::string_view name, const Value& params);
  // Each step once per run, counted in the user default "FTUE_STEP_COUNTER".
  void logFtueStep(std::string_view step);
  // A completed purchase goes to the maker's server; a missing currency is "USD".
  void logInAppPurchase(const Value& productId, const Value& quantity, const Value& price,
                        const Value& currency = Value());

  // Step names already sent by this object. logFtueStep looks here before sending, while the other
  // methods do not, so ordinary events may repeat. The set is not stored: a new tracker starts
  // empty and can send and count the same step again.
  std::set<std::string> events;
  // Null until this object logs its first step, then the number last written to the user defaults.
  // With 6 stored from earlier runs, the next new step makes it 7.
  Value ftueStep;

 private:
  // Has to be called before the analytics service is used, since the senders rely on its true
  // result and do not test the pointer. The default suits events that carry no value.
  bool checkSend(std::string_view name, bool valueOk = true);
};

// Null again whenever the module's load step runs, so code that can run early must test it or use
// trackEvent.
extern std::unique_ptr<Track> track;

// An event through the tracker, when it is loaded (screens and managers may run before it).
inline void trackEvent(std::string_view name) {
  // An event sent while there is no tracker is dropped, not held for later.
  if (track) track->logEvent(name);
}

// The names under which the analytics service records the events.
inline constexpr char FIRST_LOAD_START[] = "FIRST_LOAD_START";
// In this list each text repeats its constant's name. The service receives the text, so changing
// it starts a separate event in the records, while renaming the constant alone does not.
inline constexpr char FIRST_LOAD_COMPLETE[] = "FIRST_LOAD_COMPLETE";
// Being sent once per run comes from logFtueStep, not from the name; through trackEvent this would
// go out at each call.
inline constexpr char QUINTARELS_FTUE_STEP_1_ENTER_LOBBY[] = "QUINTARELS_FTUE_STEP_1_ENTER_LOBBY";
// The number in the name is plain text and does not set the counter. If this were the first step
// ever logged, the stored counter would be 1, not 2.
inline constexpr char QUINTARELS_FTUE_STEP_2_SELECT_CARD[] = "QUINTARELS_FTUE_STEP_2_SELECT_CARD";
inline constexpr char QUINTARELS_FTUE_STEP_SCRATCH_CARD[] = "QUINTARELS_FTUE_STEP_SCRATCH_CARD";
inline constexpr char QUINTARELS_SCRATCH_CARD_MANUAL[] = "QUINTARELS_SCRATCH_CARD_MANUAL";
inline constexpr char QUINTARELS_SCRATCH_CARD_AUTO[] = "QUINTARELS_SCRATCH_CARD_AUTO";
inline constexpr char QUINTARELS_CARD_SCENE_PURCHASE_PRESSED[] = "QUINTARELS_CARD_SCENE_PURCHASE_PRESSED";
inline constexpr char QUINTARELS_CHANGE_BET[] = "QUINTARELS_CHANGE_BET";
// Differs from the CARD_SCENE name above, so presses in the two scenes are recorded as separate
// events.
inline constexpr char QUINTARELS_LOBBY_SCENE_PURCHASE_PRESSED[] = "QUINTARELS_LOBBY_SCENE_PURCHASE_PRESSED";
inline constexpr char QUINTARELS_LOAD_CARD[] = "QUINTARELS_LOAD_CARD";
inline constexpr char HOURLY_BONUS_COLLECT[] = "HOURLY_BONUS_COLLECT";
// The _EVENT ending, which some names have and others lack, is part of the recorded text.
inline constexpr char REMOTE_NOTIFICATION_REGISTRATION_SUCCESS_EVENT[] = "REMOTE_NOTIFICATION_REGISTRATION_SUCCESS_EVENT";
inline constexpr char REMOTE_NOTIFICATION_REGISTRATION_FAILURE_EVENT[] = "REMOTE_NOTIFICATION_REGISTRATION_FAILURE_EVENT";
inline constexpr char REMOTE_NOTIFICATION_UNREGISTER_EVENT[] = "REMOTE_NOTIFICATION_UNREGISTER_EVENT";
inline constexpr char REMOTE_NOTIFICATION_RECEIVED_EVENT[] = "REMOTE_NOTIFICATION_RECEIVED_EVENT";
inline constexpr char LOCAL_NOTIFICATION_RECEIVED_EVENT[] = "LOCAL_NOTIFICATION_RECEIVED_EVENT";
inline constexpr char COLLECTION_START[] = "COLLECTION_START";
inline constexpr char COLLECTION_COMPLETE[] = "COLLECTION_COMPLETE";
inline constexpr char COLLECTION_FAILED[] = "COLLECTION_FAILED";
inline constexpr char PURCHASE_REQUEST_EVENT[] = "PURCHASE_REQUEST_EVENT";
// Sending this records an event and nothing more; reporting the purchase itself to the server
// takes logInAppPurchase.
inline constexpr char PURCHASE_COMPLETE_EVENT[] = "PURCHASE_COMPLETE_EVENT";
inline constexpr char PURCHASE_REFUND_EVENT[] = "PURCHASE_REFUND_EVENT";
inline constexpr char PURCHASE_CANCELED_EVENT[] = "PURCHASE_CANCELED_EVENT";
inline constexpr char PURCHASE_TAPJOY_SHOW_EVENT[] = "PURCHASE_TAPJOY_SHOW_EVENT";
inline constexpr char PURCHASE_OPEN_EVENT[] = "PURCHASE_OPEN_EVENT";
inline constexpr char PURCHASE_CLOSE_EVENT[] = "PURCHASE_CLOSE_EVENT";
inline constexpr char PURCHASE_TAPJOY_AWARD_EVENT[] = "PURCHASE_TAPJOY_AWARD_EVENT";
inline constexpr char FACEBOOK_LOGIN_SUCCESS_EVENT[] = "FACEBOOK_LOGIN_SUCCESS_EVENT";
inline constexpr char FACEBOOK_LOGIN_FAILURE_EVENT[] = "FACEBOOK_LOGIN_FAILURE_EVENT";
inline constexpr char FACEBOOK_LOGIN_GIFT_PROMPT[] = "FACEBOOK_LOGIN_GIFT_PROMPT";
// The tracker does not tie an answer to the prompt before it; prompt, accept and reject each need
// their own call.
inline constexpr char FACEBOOK_LOGIN_GIFT_PROMPT_ACCEPT[] = "FACEBOOK_LOGIN_GIFT_PROMPT_ACCEPT";
inline constexpr char FACEBOOK_LOGIN_GIFT_PROMPT_REJECT[] = "FACEBOOK_LOGIN_GIFT_PROMPT_REJECT";
inline constexpr char FACEBOOK_LOGIN_LEADERBOARD_PROMPT[] = "FACEBOOK_LOGIN_LEADERBOARD_PROMPT";
inline constexpr char FACEBOOK_LOGIN_LEADERBOARD_PROMPT_ACCEPT[] = "FACEBOOK_LOGIN_LEADERBOARD_PROMPT_ACCEPT";
inline constexpr char FACEBOOK_LOGIN_LEADERBOARD_PROMPT_REJECT[] = "FACEBOOK_LOGIN_LEADERBOARD_PROMPT_REJECT";
inline constexpr char FACEBOOK_SHARE_LEVEL_UP_BUTTON_PRESS_EVENT[] = "FACEBOOK_SHARE_LEVEL_UP_BUTTON_PRESS_EVENT";
inline constexpr char FACEBOOK_SHARE_LEVEL_UP_ACCEPT_EVENT[] = "FACEBOOK_SHARE_LEVEL_UP_ACCEPT_EVENT";
inline constexpr char FACEBOOK_SHARE_LEVEL_UP_REJECT_EVENT[] = "FACEBOOK_SHARE_LEVEL_UP_REJECT_EVENT";
inline constexpr char GIFTS_OPEN_EVENT[] = "GIFTS_OPEN_EVENT";
inline constexpr char GIFTS_CLOSE_EVENT[] = "GIFTS_CLOSE_EVENT";
inline constexpr char GIFTS_GIFT_ACCEPT_BUTTON_PRESSED_EVENT[] = "GIFTS_GIFT_ACCEPT_BUTTON_PRESSED_EVENT";
inline constexpr char GIFTS_GIFT_CANCEL_BUTTON_PRESSED_EVENT[] = "GIFTS_GIFT_CANCEL_BUTTON_PRESSED_EVENT";
inline constexpr char FACEBOOK_GIFT_BACK_BUTTON_PRESSED_EVENT[] = "FACEBOOK_GIFT_BACK_BUTTON_PRESSED_EVENT";
inline constexpr char FACEBOOK_GIFT_BACK_ACCEPT_EVENT[] = "FACEBOOK_GIFT_BACK_ACCEPT_EVENT";
inline constexpr char FACEBOOK_GIFT_BACK_REJECT_EVENT[] = "FACEBOOK_GIFT_BACK_REJECT_EVENT";
inline constexpr char FACEBOOK_GIFT_INVITE_BUTTON_PRESSED_EVENT[] = "FACEBOOK_GIFT_INVITE_BUTTON_PRESSED_EVENT";
inline constexpr char FACEBOOK_GIFT_INVITE_ACCEPT_EVENT[] = "FACEBOOK_GIFT_INVITE_ACCEPT_EVENT";
inline constexpr char FACEBOOK_GIFT_INVITE_REJECT_EVENT[] = "FACEBOOK_GIFT_INVITE_REJECT_EVENT";
inline constexpr char LEADERBOARD_OPEN_EVENT[] = "LEADERBOARD_OPEN_EVENT";
inline constexpr char LEADERBOARD_OPEN_SOCIAL_EVENT[] = "LEADERBOARD_OPEN_SOCIAL_EVENT";
inline constexpr char LEADERBOARD_OPEN_GLOBAL_EVENT[] = "LEADERBOARD_OPEN_GLOBAL_EVENT";
inline constexpr char LEADERBOARD_CLOSE_EVENT[] = "LEADERBOARD_CLOSE_EVENT";
inline constexpr char RATINGS_PROMPT_SHOW[] = "RATINGS_PROMPT_SHOW";
inline constexpr char RATINGS_PROMPT_ACCEPT[] = "RATINGS_PROMPT_ACCEPT";
inline constexpr char RATINGS_PROMPT_REJECT[] = "RATINGS_PROMPT_REJECT";
inline constexpr char PROFILE_PLAYER_OPEN_EVENT[] = "PROFILE_PLAYER_OPEN_EVENT";
inline constexpr char PROFILE_PLAYER_CLOSE_EVENT[] = "PROFILE_PLAYER_CLOSE_EVENT";
inline constexpr char PROFILE_EDIT_PLAYER_OPEN_EVENT[] = "PROFILE_EDIT_PLAYER_OPEN_EVENT";
inline constexpr char PROFILE_EDIT_PLAYER_SAVE_EVENT[] = "PROFILE_EDIT_PLAYER_SAVE_EVENT";
inline constexpr char PROFILE_EDIT_PLAYER_CLOSE_EVENT[] = "PROFILE_EDIT_PLAYER_CLOSE_EVENT";
// The text has three Os in a row, just like the constant's name, and is recorded in that spelling;
// a search of the records has to use it.
inline constexpr char PLAYERS_CLUB_FACEBOOOK_BUTTON_PRESSED_EVENT[] = "PLAYERS_CLUB_FACEBOOOK_BUTTON_PRESSED_EVENT";
inline constexpr char PROFILE_FRIEND_OPEN_EVENT[] = "PROFILE_FRIEND_OPEN_EVENT";
inline constexpr char PROFILE_FRIEND_CLOSE_EVENT[] = "PROFILE_FRIEND_CLOSE_EVENT";
inline constexpr char PROFILE_MEMBER_OPEN_EVENT[] = "PROFILE_MEMBER_OPEN_EVENT";
inline constexpr char PROFILE_MEMBER_CLOSE_EVENT[] = "PROFILE_MEMBER_CLOSE_EVENT";
inline constexpr char PROFILE_LIKE_MEMBER_EVENT[] = "PROFILE_LIKE_MEMBER_EVENT";
inline constexpr char PROFILE_ADD_FRIEND_EVENT[] = "PROFILE_ADD_FRIEND_EVENT";
inline constexpr char PROFILE_REMOVE_FRIEND_EVENT[] = "PROFILE_REMOVE_FRIEND_EVENT";
inline constexpr char PROFILE_REPORT_MEMBER_EVENT[] = "PROFILE_REPORT_MEMBER_EVENT";
inline constexpr char PROFILE_UNREPORT_MEMBER_EVENT[] = "PROFILE_UNREPORT_MEMBER_EVENT";
inline constexpr char PROFILE_JOIN_FRIEND_EVENT[] = "PROFILE_JOIN_FRIEND_EVENT";
inline constexpr char CHAT_WINDOW_SHOW[] = "CHAT_WINDOW_SHOW";
inline constexpr char CHAT_WINDOW_HIDE[] = "CHAT_WINDOW_HIDE";
inline constexpr char CHAT_WINDOW_CANNED_MESSAGE[] = "CHAT_WINDOW_CANNED_MESSAGE";
inline constexpr char CHAT_WINDOW_CUSTOM_MESSAGE[] = "CHAT_WINDOW_CUSTOM_MESSAGE";
// Separate from FACEBOOK_GIFT_BACK_BUTTON_PRESSED_EVENT above: the two differ only in their prefix
// and are recorded apart.
inline constexpr char GIFTS_GIFT_BACK_BUTTON_PRESSED_EVENT[] = "GIFTS_GIFT_BACK_BUTTON_PRESSED_EVENT";
inline constexpr char GIFTS_INVITE_BUTTON_PRESSED_EVENT[] = "GIFTS_INVITE_BUTTON_PRESSED_EVENT";
inline constexpr char GIFT_STORE_BUY_GIFT_EVENT[] = "GIFT_STORE_BUY_GIFT_EVENT";
inline constexpr char GIFT_STORE_BUY_SELF_GIFT_EVENT[] = "GIFT_STORE_BUY_SELF_GIFT_EVENT";
inline constexpr char GIFT_STORE_BUY_ROUND_EVENT[] = "GIFT_STORE_BUY_ROUND_EVENT";
// Player, friend and member have their own open and close names, so the kind of profile is told by
// the event name without a parameter.
inline constexpr char PROFILE_GIFT_PLAYER_OPEN_EVENT[] = "PROFILE_GIFT_PLAYER_OPEN_EVENT";
inline constexpr char PROFILE_GIFT_FRIEND_OPEN_EVENT[] = "PROFILE_GIFT_FRIEND_OPEN_EVENT";
inline constexpr char PROFILE_GIFT_MEMBER_OPEN_EVENT[] = "PROFILE_GIFT_MEMBER_OPEN_EVENT";
inline constexpr char PROFILE_GIFT_PLAYER_CLOSE_EVENT[] = "PROFILE_GIFT_PLAYER_CLOSE_EVENT";
inline constexpr char PROFILE_GIFT_FRIEND_CLOSE_EVENT[] = "PROFILE_GIFT_FRIEND_CLOSE_EVENT";
inline constexpr char PROFILE_GIFT_MEMBER_CLOSE_EVENT[] = "PROFILE_GIFT_MEMBER_CLOSE_EVENT";
inline constexpr char MORE_GAMES_INSTALL_EVENT[] = "MORE_GAMES_INSTALL_EVENT";

}  // namespace engine
