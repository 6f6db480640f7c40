/*
 * Answers whether the device is online and keeps the last reported connection type. The check asks
 * the platform afresh and does not use the stored type. Loading the module stores the current type
 * and then registers the handler that updates it on changes.
 */
#include "game-engine/reachability.h"

#include "platform/core/log.h"
#include "platform/system/device.h"

namespace engine {

namespace net = platform::reachability;
using platform::log;

net::ConnectionType connectivityCode = net::ConnectionType::Unknown;

namespace {
platform::ListenerId gListener = 0;
}

bool Reachability::isConnected() {
  net::ConnectionType type = net::current();
  log("connection type", net::name(type));
  switch (type) {
    case net::ConnectionType::Wifi:
      log("wifi network available");
      return true;
    case net::ConnectionType::Mobile:
      log("mobile carrier network available");
      return true;
    case net::ConnectionType::None:
      log("no connection");
      return false;
    // An unknown type leaves the switch, so the device model below decides the answer.
    case net::ConnectionType::Unknown:
      break;
  }
  // A phone that reports no type has none; anything else is a simulator or desktop.
  const std::string& model = platform::device::facts().model;
  if (model == "iPad" || model == "iPhone") return false;
  log("connection type is nil.  We are in the sim");
  return true;
}

void Reachability::onConnectivityChanged(net::ConnectionType code) {
  log("onConnectivityChanged: ", net::name(code));
  connectivityCode = code;
  switch (code) {
    case net::ConnectionType::Wifi:
      log("onConnectivityChanged: wifi network noew available");
      break;
    case net::ConnectionType::Mobile:
      log("onConnectivityChanged: mobile carrier network available");
      break;
    default:
      log("connectivity lost");
      break;
  }
}

constinit const Module kReachabilityModule{"game-engine/reachability", {}, &loadReachabilityModule};

void loadReachabilityModule() {
  // Zero means no listener is registered. On a repeated load the earlier listener goes first, or
  // one change would run the handler twice.
  if (gListener) net::removeChangeListener(gListener);
  // Read here so that the stored type is set before the first change notice.
  connectivityCode = net::current();
  gListener = net::addChangeListener(&Reachability::onConnectivityChanged);
}

}  // namespace engine
