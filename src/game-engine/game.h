#pragma once
// The turn-game record that the turn-game calls send whole as their member "game".
// Only the fields those calls touch are named here; the turn-game features that fill in
// the rest are not part of this game.
#include <string>

#include "platform/core/value.h"

namespace engine {

class Game {
 public:
  Game();
  explicit Game(platform::Value record) : record(std::move(record)) {}

  // game_id (a GUID made with the record), current_player and next_player (maps with
  // player_id), players, app_id.
  platform::Value record;

  std::string getGameId() const;
  // players becomes the current and the next player's player_id, in that order.
  void setPlayersFromTurn();
};

// A new GUID text, version 4, from the one random generator.
std::string newGuid();

}  // namespace engine
