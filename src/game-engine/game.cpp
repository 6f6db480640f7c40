/*
 * Holds the behaviour of one game record: creating it, ending a turn and sending it to the server.
 * All of it reads and edits the same JSON record, so unknown keys survive. Ending a turn changes
 * only the record; processTurn then passes the game to the registry's cache and the server save.
 */
#include "game-engine/game.h"

#include <random>

#include "game-engine/api-manager.h"
#include "game-engine/build-settings.h"
#include "game-engine/game-factory.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/request-manager.h"
#include "game-engine/transaction-manager.h"
#include "platform/core/clock.h"
#include "platform/system/device.h"

namespace engine {

constinit const Module kGameModule{"game-engine/game", {}, nullptr};

// Draws 32 hex digits, eight from each 32-bit random word. Digit 12 is forced to 4, the version,
// and digit 16 to 8, 9, a or b, the variant: a drawn 13 becomes 8 | 1 = 9. Hyphens before digits
// 8, 12, 16 and 20 give the 8-4-4-4-12 form.
std::string newGuid() {
  static const char* hex = "0123456789abcdef";
  // Not the seeded game generator: it is seeded with the time in seconds.
  std::random_device entropy;
  std::string out;
  std::uint32_t bits = 0;
  for (int i = 0; i < 32; ++i) {
    if (i % 8 == 0) bits = entropy();
    int nibble = static_cast<int>(bits & 15);
    bits >>= 4;
    if (i == 12) nibble = 4;
    if (i == 16) nibble = 8 | (nibble & 3);
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += hex[nibble];
  }
  return out;
}

namespace {
std::int64_t nowSeconds() { return static_cast<std::int64_t>(platform::deviceTimeSeconds()); }
std::string appIdentifier() {
  if (RequestManager::appId) return RequestManager::appId();
  return KORVANEL_APP_ID.empty() ? std::string(APP_ID_QUINTARELS) : KORVANEL_APP_ID;
}
}  // namespace

Game::Game()
    : record({{"game_id", newGuid()},
              {"creation_date", nowSeconds()},
              {"last_turn_date", nowSeconds()},
              {"game_status", INITIAL_STATUS},
              {"current_turn_no", 1},
              {"current_player", platform::Value::object()},
              {"next_player", platform::Value::object()},
              {"app_id", appIdentifier()}}) {}

std::string Game::getGameId() const { return platform::getString(record, "game_id"); }

platform::Value Game::getCurrentPlayerId() const {
  return platform::member(platform::member(record, "current_player"), "player_id");
}
platform::Value Game::getNextPlayerId() const {
  return platform::member(platform::member(record, "next_player"), "player_id");
}

void Game::setPlayersFromTurn() { record["players"] = {getCurrentPlayerId(), getNextPlayerId()}; }

// The players list is refreshed from the turn's two entries before sending. Without an apiManager
// nothing is sent and neither callback runs.
void Game::createGameOnServer(ReplyCallbackFn success, ReplyCallbackFn failure) {
  setPlayersFromTurn();
  if (apiManager) apiManager->createGame(*this, std::move(success), std::move(failure));
}

void Game::saveToServer(ReplyCallbackFn success, ReplyCallbackFn failure) {
  setPlayersFromTurn();
  if (apiManager) apiManager->updateGame(*this, std::move(success), std::move(failure));
}

// With A to move at turn 4, the record ends at turn 5 with B current and A next. A missing turn
// number counts as 0 and becomes 1.
void Game::endTurn() {
  const platform::Value& turn = platform::member(record, "current_turn_no");
  record["current_turn_no"] = (turn.is_number() ? turn.get<std::int64_t>() : 0) + 1;
  // Copied first, because the next line overwrites this entry.
  platform::Value current = platform::member(record, "current_player");
  record["current_player"] = platform::member(record, "next_player");
  record["next_player"] = std::move(current);
  record["last_turn_date"] = nowSeconds();
}

void Game::processTurn() {
  endTurn();
  record["app_display_name"] = platform::device::facts().appName;
  // lock() gives null when no shared_ptr owns this object; the cache then receives a new Game with
  // a copy of the record.
  std::shared_ptr<Game> self = weak_from_this().lock();
  // A game that nothing shares yet is cached as itself from here on.
  GameFactory::saveGame(self ? self : std::make_shared<Game>(record));
  TransactionManager::saveGameToServer(*this);
}

}  // namespace engine
