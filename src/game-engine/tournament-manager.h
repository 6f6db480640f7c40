#pragma once
// The older tournament scheme of the maker's table games: three calls to the game
// server's "tournament.php" (list, fetch one, join) and the player's tallies of games won
// and lost against each opponent, kept in the game data under "tournament_data". Used
// through the class; this game calls none of it.
#include <functional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kTournamentManagerModule;

class TournamentManager {
 public:
  using Callback = std::function<void(const platform::Value& reply)>;

  // The list's callback gets no reply (a null value); a single tournament's the whole
  // reply. Each callback hears only the reply to its own request.
  static void getTournaments(Callback callback);
  static void getTournament(const platform::Value& id, Callback callback);
  static const platform::Value& getReceivedTournament() { return receivedTournament; }
  // On success sends the player's game data to the server.
  static void joinTournament(const platform::Value& id);

  static void resetTournament();
  // An opponent is a non-empty string id; anything else is refused.
  static void addWin(const platform::Value& opponentId);
  static void addLoss(const platform::Value& opponentId);
  static double getWins(const platform::Value& opponentId);
  static double getLosses(const platform::Value& opponentId);
  // Opponents the player leads (an even score counts as won), and those who lead.
  static int getTotalWins();
  static int getTotalLosses();
  static double getGamesWon();
  static double getGamesLost();
  static double getGamesPlayed();

  static platform::Value tournaments;
  static platform::Value receivedTournament;

  static void reset();
};

void getTournamentsSuccess(const platform::Value& reply, const TournamentManager::Callback& callback);
void getTournamentsFailure(const platform::Value& reply);
void getTournamentSuccess(const platform::Value& reply, const TournamentManager::Callback& callback);
void getTournamentFailure(const platform::Value& reply);
void joinTournamentSuccess(const platform::Value& reply);
void joinTournamentFailure(const platform::Value& reply);

}  // namespace engine
