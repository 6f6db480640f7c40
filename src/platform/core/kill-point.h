#pragma once
// A test hook for crash tests: the setting TINSELPARK_KILL_AT="NAME:N" (environment)
// ends the process with SIGKILL at the N-th time (from 1) the point NAME is passed.
// Counting starts when the process first sees the setting's current value, so a test
// may set it in a forked child; a fresh start (platform::resetAll) counts anew. Without
// the setting a point costs one getenv.
//
// Points passed today:
//   write-before  an atomic file write, its temp file written, before the rename
//   write-after   the same write, renamed into place
//   save-disk     the player record about to be written to disk (settled in memory only)
//   save-server   a game-data save about to be sent
//   save-server-reply  its reply come back, before it is merged
//   daily-bonus-credited  the daily bonus credited and saved with its claim, nothing sent
//   daily-bonus-reply     the claim's reply come back
//   purchase-credited  a store purchase credited and saved, the store not yet told
//   purchase-told      the store told (finished or consumed)
//   bonus-drawn        settlement entering the bonus game: the game drawn and kept owed
//                      in memory, before the settlement's disk write
//   bonus-entered      the bonus scene shown, the owed game on disk
//   bonus-credited     the bonus result credited in memory, before the write that clears
//                      the owed game
#include <string_view>

namespace platform {

void killPoint(std::string_view name);

}  // namespace platform
