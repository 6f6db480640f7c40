#pragma once
// Push and local notifications: push registration once the player is known, the push
// token's report to the server, the notes of messages that reach the running game, and
// the local notifications of the configuration, scheduled afresh at each load.
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/system/notifications.h"

namespace engine {

extern const Module kNotificationManagerModule;

class NotificationManager {
 public:
  static void init();
  static void scheduleLocalNotifs();
};

// The platform's listeners.
void onRemoteRegistrationComplete(platform::notifications::RegistrationCode code, const std::string& token);
void onRemoteMessageReceived(const platform::Value& message);
void onLocalMessageReceived(const platform::Value& message);

}  // namespace engine
