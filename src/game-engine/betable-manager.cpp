#include "game-engine/betable-manager.h"

#include "services/betting-partner.h"
#include "services/registry.h"

namespace engine {

std::unique_ptr<BetableManager> betableManager;

namespace {
void load() { betableManager.reset(); }
}  // namespace

constinit const Module kBetableManagerModule{"game-engine/betable-manager", {}, &load};

void BetableManager::init(const std::string& clientId, const std::string& clientSecret,
                          const std::string& redirectUri) {
  if (auto* partner = services::get<services::BettingPartner>()) partner->init(clientId, clientSecret, redirectUri);
}

}  // namespace engine
