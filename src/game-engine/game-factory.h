#pragma once
// The registry and cache of turn-based games: how a game kind makes its game objects,
// the player's games fetched from the game server and cached by game id, and the merge
// of a newer copy of a game by its turn number. Used through the class itself; nothing
// of it is written to disk. This game registers no kind.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/game.h"
#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kGameFactoryModule;

// The kinds a record without app_id names by its game_type; their classes belong to
// the games that use them, which fill GameFactory::kindInits.
inline constexpr char I_SPY_GAME_TYPE[] = "I_SPY";
inline constexpr char SPIN_TO_WIN_GAME_TYPE[] = "SPIN_TO_WIN";
inline constexpr char TIC_TAC_TOE_GAME_TYPE[] = "TIC_TAC_TOE";

// The user agent of the blocking fetch.
inline constexpr char GAME_CLIENT_USER_AGENT[] = "KorvanelEngine/1.0";

class GameFactory {
 public:
  using GamePtr = std::shared_ptr<Game>;
  struct Player {
    platform::Value id, name, picture;
  };
  // create(registry, player one, player two, opponent type) and init(registry, record).
  using CreateCallback = std::function<GamePtr(GameFactory&, const Player&, const Player&, const platform::Value&)>;
  using InitCallback = std::function<GamePtr(GameFactory&, const platform::Value&)>;
  struct Registration {
    CreateCallback create;
    InitCallback init;
  };

  static void registerGame(const std::string& name, CreateCallback create, InitCallback init);
  // Player one is always the device's user; the first three arguments are ignored.
  static GamePtr createGame(const platform::Value& p1Id, const platform::Value& p1Name,
                            const platform::Value& p1Picture, const platform::Value& p2Id,
                            const platform::Value& p2Name, const platform::Value& p2Picture,
                            const platform::Value& opponentType, const platform::Value& gameType);
  static GamePtr initWithGame(const platform::Value& record);

  // Blocking: the cached list, fetched first when there is none (on a connected device
  // with a user id). Only that one transfer runs inside the call.
  static std::map<std::string, GamePtr>* getAllActiveGames();
  static void updateActiveGames();
  static void processActiveGamesResponse();
  static std::map<std::string, GamePtr>* getGames() { return gameList ? &*gameList : nullptr; }
  static const platform::Value& getPendingGames() { return pendingGames; }
  static bool hasGames() { return gameList.has_value(); }
  static std::size_t getGameCount();
  static bool gamesRetreived();
  static void saveGame(GamePtr game);
  static GamePtr getGame(const std::string& gameId);
  static GamePtr getNextGame(const std::string& ignored = {});
  static void deleteGame(const Game& game);
  static void clear();

  static std::map<std::string, Registration> registeredGames;
  static std::map<std::string, GamePtr> localGames;
  static std::optional<std::map<std::string, GamePtr>> gameList;
  static platform::Value pendingGames;
  static GamePtr currentGame;
  static std::optional<std::string> activeGamesResponse;
  // The init of each kind named by game_type (ISpyGame, SpinGame, TicTacToeGame).
  static std::map<std::string, std::function<GamePtr(const platform::Value&)>> kindInits;

 private:
  static std::string gamesAddress(const std::string& piece);
};

}  // namespace engine
