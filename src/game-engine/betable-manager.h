#pragma once
// The betting-partner manager (only behind BETABLE_ENABLED; this game leaves it off).
#include <memory>
#include <string>

#include "game-engine/modules.h"

namespace engine {

extern const Module kBetableManagerModule;

class BetableManager {
 public:
  // Starts the partner's SDK; none of the three values reaches the log.
  void init(const std::string& clientId, const std::string& clientSecret, const std::string& redirectUri);
};

extern std::unique_ptr<BetableManager> betableManager;

}  // namespace engine
