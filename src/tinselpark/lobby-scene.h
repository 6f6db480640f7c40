#pragma once
// The lobby as the connect sequence first needs it: at every creation it does the
// lobby's duties in their order (the first-time step, the offer-wall award, the
// transition flag, the refresh flag, the daily-bonus popup, one tournament result) and
// shows the player's coins and level. The full lobby replaces it.
#include <memory>

#include "game-engine/korvanel-profile.h"
#include "game-engine/modules.h"
#include "game-engine/ui/daily-bonus.h"
#include "game-engine/ui/tournament-result.h"
#include "tinselpark/purchase-scene.h"

namespace tinselpark {

extern const engine::Module kLobbySceneModule;

// The lobby's award callback for the daily bonus and the coin store's close callback:
// the coin counter shows the coins.
void claimDailyBonus();

// The coins button: slides the lobby's coin store in.
void openStore();
const std::shared_ptr<ScratchCoinStore>& lobbyStore();

// The entry popups the current lobby opened (none when nothing was due).
struct LobbyPopups {
  std::shared_ptr<engine::DailyBonus> dailyBonus;
  std::shared_ptr<engine::TournamentResult> tournamentResult;
  std::weak_ptr<engine::KorvanelProfileView> profile;  // the last one the profile button opened
};

// The footer's profile button: the local player's profile, with no table and no gifts.
void showPlayerProfile();
const LobbyPopups& lobbyPopups();

}  // namespace tinselpark
