#pragma once
// The record of one turn-based game between two players, and the operations that a
// record gets: identity, players, status, the end of a turn and the saves to the game
// server. A record that came from the server keeps every key it carried, also keys
// named nowhere here. The module's constants are shared with the registry and the
// turn-based games. This game makes no game.
#include <functional>
#include <memory>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kGameModule;

// Outcomes, the featured puzzle's stand-in game id and the picture of a player with none.
inline constexpr int WIN_GAME_PARAM = 1;
inline constexpr int LOSE_GAME_PARAM = -1;
inline constexpr int FEATURE_PUZZLE_GAME_ID = -1;
inline constexpr char DEFAULT_PLAYER_IMAGE[] = "assets/quintarels/placeholder-friend-image.png";

// Each text constant is its own name.
#define TP_GAME_TEXT(name) inline constexpr char name[] = #name;
TP_GAME_TEXT(GAME_IN_PROGRESS)
TP_GAME_TEXT(OPPONENT_TYPE_RANDOM)
TP_GAME_TEXT(OPPONENT_TYPE_FACEBOOK)
TP_GAME_TEXT(OPPONENT_TYPE_FACEBOOK_INVITE)
TP_GAME_TEXT(OPPONENT_TYPE_PLAY_AND_PASS)
TP_GAME_TEXT(OPPONENT_TYPE_PRACTICE)
TP_GAME_TEXT(OPPONENT_TYPE_EMAIL)
TP_GAME_TEXT(OPPONENT_TYPE_USERNAME)
TP_GAME_TEXT(INITIAL_STATUS)
TP_GAME_TEXT(CHOOSE_CATEGORY_STATUS)
TP_GAME_TEXT(SHOW_GAME_ROUND_STATUS)
TP_GAME_TEXT(OPPONENT_CHOOSE_BOOST_STATUS)
TP_GAME_TEXT(CHOOSE_TURN_TYPE_STATUS)
TP_GAME_TEXT(PICK_CONSONANT_STATUS)
TP_GAME_TEXT(PICK_VOWEL_STATUS)
TP_GAME_TEXT(SOLVE_PUZZLE_STATUS)
TP_GAME_TEXT(SPIN_STATUS)
TP_GAME_TEXT(LETTER_FOUND_STATUS)
TP_GAME_TEXT(GAME_ENDED_STATUS)
TP_GAME_TEXT(GAME_ENDED_NOT_VIEWED_STATUS)
TP_GAME_TEXT(FIRST_PENDING_TURN_STATUS)
TP_GAME_TEXT(PENDING_TURN_STATUS)
TP_GAME_TEXT(NEEDS_PUZZLE_STATUS)
TP_GAME_TEXT(GAVE_UP_STATUS)
TP_GAME_TEXT(SOLVED_PUZZLE_STATUS)
TP_GAME_TEXT(FEATURED_PUZZLE_STATUS)
TP_GAME_TEXT(FEATURED_SOLVED_PUZZLE_STATUS)
TP_GAME_TEXT(FEATURED_GAVE_UP_STATUS)
#undef TP_GAME_TEXT

using ReplyCallbackFn = std::function<void(const platform::Value&)>;

// Held through std::shared_ptr where the registry caches it (the cache holds the very
// object); a game kind derives from it.
class Game : public std::enable_shared_from_this<Game> {
 public:
  // A new record: a fresh GUID, both dates now, "INITIAL_STATUS" at turn 1, two empty
  // player entries, this app's id.
  Game();
  // A record from the server or the cache, kept whole.
  explicit Game(platform::Value record) : record(std::move(record)) {}
  virtual ~Game() = default;

  platform::Value record;

  void setGameId(const platform::Value& id) { record["game_id"] = id; }
  std::string getGameId() const;
  platform::Value getCurrentPlayerId() const;
  platform::Value getNextPlayerId() const;
  platform::Value getOpponentType() const { return platform::member(record, "opponent_type"); }
  void setGameStatus(const platform::Value& status) { record["game_status"] = status; }
  platform::Value getGameStatus() const { return platform::member(record, "game_status"); }
  // players becomes the current and the next player's player_id, in that order.
  void setPlayersFromTurn();

  void createGameOnServer(ReplyCallbackFn success, ReplyCallbackFn failure);
  void saveToServer(ReplyCallbackFn success, ReplyCallbackFn failure);
  // Turn number up, players swapped, last_turn_date now: on the device only.
  void endTurn();
  // endTurn, the app's display name, the registry's merge and the older save call.
  void processTurn();
};

// A new GUID text, version 4, lower-case with hyphens, from the system's entropy source
// (two devices started in the same second never share it).
std::string newGuid();

}  // namespace engine
