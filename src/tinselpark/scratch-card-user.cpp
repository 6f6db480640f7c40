#include "tinselpark/scratch-card-user.h"

#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"
#include "platform/core/log.h"

namespace tinselpark {

constinit const engine::Module kScratchCardUserModule{"tinselpark/scratch-card-user", {&engine::kUserModule},
                                                      nullptr};

std::unique_ptr<ScratchCardUser> ScratchCardUser::restore() {
  auto stored = engine::readFromFile(engine::USER_DATA_FILENAME);
  auto u = std::make_unique<ScratchCardUser>();
  if (stored && stored->is_object()) {
    u->user = std::move(*stored);
    platform::log("ScratchCardUser: End restore 1");
  } else {
    platform::log("ScratchCardUser: user does not exist, new one will be created");
  }
  return u;
}

}  // namespace tinselpark
