#pragma once
// The game's player record class: the least that start-up needs, the restore from
// "user.dat". The player-record work completes it.
#include <memory>

#include "game-engine/modules.h"
#include "game-engine/user.h"

namespace tinselpark {

class ScratchCardUser : public engine::User {
 public:
  // The record stored in "user.dat", or a default record when that file is missing or
  // does not read back as a table.
  static std::unique_ptr<ScratchCardUser> restore();
};

extern const engine::Module kScratchCardUserModule;

}  // namespace tinselpark
