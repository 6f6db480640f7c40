#include "game-engine/game.h"

#include "platform/core/random.h"

namespace engine {

std::string newGuid() {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    int nibble = static_cast<int>(platform::randomInt(0, 15).value_or(0));
    if (i == 12) nibble = 4;
    if (i == 16) nibble = 8 | (nibble & 3);
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += hex[nibble];
  }
  return out;
}

Game::Game() : record({{"game_id", newGuid()}}) {}

std::string Game::getGameId() const { return platform::getString(record, "game_id"); }

void Game::setPlayersFromTurn() {
  const platform::Value& cur = platform::member(record, "current_player");
  const platform::Value& next = platform::member(record, "next_player");
  record["players"] = {platform::member(cur, "player_id"), platform::member(next, "player_id")};
}

}  // namespace engine
