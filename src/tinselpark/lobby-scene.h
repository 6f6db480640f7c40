#pragma once
// The lobby as the connect sequence first needs it: at every creation it does the
// lobby's duties in their order (the first-time step, the offer-wall award, the
// transition flag, the refresh flag, the daily-bonus popup, one tournament result) and
// shows the player's coins and level. The full lobby replaces it.
#include <functional>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/object.h"

namespace tinselpark {

extern const engine::Module kLobbySceneModule;

// The lobby's award callback for the daily bonus: the coin counter shows the coins.
void claimDailyBonus();

// How the lobby opens its two entry popups, so that the popup widgets plug in here;
// unset, the lobby logs what it would open.
struct LobbyPopups {
  // DailyBonus: init with the scene group and the award callback.
  static inline std::function<void(const platform::Handle<platform::Group>& group, std::function<void()> award)>
      dailyBonus;
  // TournamentResult: new, then init with the result.
  static inline std::function<void(const platform::Value& result)> tournamentResult;
};

}  // namespace tinselpark
