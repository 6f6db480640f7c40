#pragma once
// The game's player record: the engine's record plus the bonus chest's clock and the
// server's card tallies, and the restore from "user.dat".
#include <memory>

#include "game-engine/modules.h"
#include "game-engine/user.h"

namespace tinselpark {

class ScratchCardUser : public engine::User {
 public:
  using engine::User::updateUserObject;

  // A new player object from "user.dat", or with a default record when the file is
  // missing or does not read back as one table.
  static std::unique_ptr<ScratchCardUser> restore();

  void updateUserObject(const engine::Value& state, const engine::KeepLocal& keep) override;
  double getLastAwardTime() override;
  void setLastAwardTime(double awardTime) override;
};

extern const engine::Module kScratchCardUserModule;

}  // namespace tinselpark
