#include "services/social-network.h"

#include <chrono>

#include "platform/core/log.h"

namespace services {

std::unique_ptr<SocialNetwork> SocialNetwork::makeSimulator() { return std::make_unique<SimulatedSocialNetwork>(); }

void SimulatedSocialNetwork::init(const std::string& appId, const std::optional<std::string>&) {
  initialised = true;
  platform::log("social network started", appId.empty() ? "without an app id" : "with an app id");
}

bool SimulatedSocialNetwork::sessionValid() {
  if (token_.empty()) return false;
  // An expiry in epoch seconds that has passed ends the session.
  if (expiry_.is_number() && expiry_.get<double>() > 0) {
    using namespace std::chrono;
    double now = duration<double>(system_clock::now().time_since_epoch()).count();
    return expiry_.get<double>() > now;
  }
  return true;
}

void SimulatedSocialNetwork::request(const std::string&, const std::string& method, const platform::Value&,
                                     GraphCallback callback) {
  if (!callback) return;
  platform::Value reply = method == "GET" ? platform::Value{{"data", platform::Value::array()}}
                                          : platform::Value{{"success", true}};
  bool failed = token_.empty();
  if (failed) reply = platform::Value{{"error", {{"message", "no session"}}}};
  platform::loop().postService([callback = std::move(callback), failed, reply] { callback(failed, reply); }, owner_.id);
}

}  // namespace services
