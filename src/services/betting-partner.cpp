/*
 * Plays the partner's log-in without a network. Calls only change a state shared with the posted
 * event, which reads it when it runs, so an init that follows authorize but precedes the event
 * still counts.
 */
#include "services/betting-partner.h"

#include "platform/core/log.h"
#include "platform/core/loop.h"

namespace services {

std::unique_ptr<BettingPartner> BettingPartner::makeSimulator() { return std::make_unique<SimulatedBettingPartner>(); }

void SimulatedBettingPartner::init(const std::string&, const std::string&, const std::string&) {
  state_->initialised = true;
  platform::log("betting partner started");
}

void SimulatedBettingPartner::setLoginListeners(Listener loggedIn, Listener notLoggedIn) {
  state_->loggedIn = std::move(loggedIn);
  state_->notLoggedIn = std::move(notLoggedIn);
}

void SimulatedBettingPartner::authorize() {
  // The event comes later, as the partner's log-in screen would give it.
  platform::loop().post([state = state_] {
    if (!state->initialised) {
      if (auto l = state->notLoggedIn) l({{"error", "not started"}});
      return;
    }
    // Set before the listener is called, so that the listener can already read it through
    // accessToken.
    state->token = "simulated-betting-token";
    platform::log("betting partner authorised (simulated)");
    if (auto l = state->loggedIn) l(platform::Value::object());
  });
}

}  // namespace services
