/*
 * Names each sound once as a compile-time path constant, so that code plays it by symbol and not
 * by a repeated literal. The module entry has no dependencies and a null load function, as
 * constants need no set-up.
 */
#pragma once
// The game's sound files, preloaded at start-up and played by name.
#include "game-engine/modules.h"

namespace tinselpark {

inline constexpr char QUINTARELS_SCRATCH_SOUND[] = "sounds/scratch.ogg";
inline constexpr char QUINTARELS_WIN_COINS_SOUND[] = "sounds/win_coins.ogg";
inline constexpr char QUINTARELS_TEAR_TICKET_SOUND[] = "sounds/tear_ticket.ogg";
inline constexpr char QUINTARELS_BONUS_BACKGROUND_MUSIC[] = "sounds/bonus_music.ogg";
inline constexpr char QUINTARELS_WIN_BONUS_SOUND[] = "sounds/win_bonus.ogg";
inline constexpr char QUINTARELS_LOSE_BONUS_SOUND[] = "sounds/lose_bonus.ogg";
inline constexpr char QUINTARELS_LOBBY_BACKGROUND_MUSIC[] = "sounds/lobby_music.ogg";
inline constexpr char QUINTARELS_DAILY_BONUS_SOUND[] = "sounds/daily_bonus.ogg";

inline constexpr engine::Module kGameSoundsModule{"tinselpark/game-sounds", {}, nullptr};

}  // namespace tinselpark
