#include "services/betting-partner.h"

#include "platform/core/log.h"

namespace services {

std::unique_ptr<BettingPartner> BettingPartner::makeSimulator() { return std::make_unique<SimulatedBettingPartner>(); }

void SimulatedBettingPartner::init(const std::string&, const std::string&, const std::string&) {
  initialised = true;
  platform::log("betting partner started");
}

void SimulatedBettingPartner::authorize() {
  if (!initialised) return;
  token_ = "simulated-betting-token";
  platform::log("betting partner authorised (simulated)");
}

}  // namespace services
