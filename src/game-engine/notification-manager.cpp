/*
 * Connects the platform's notification service to the engine. init installs three listeners and
 * asks for push registration; the listeners then pass the token to the API manager, mark the lobby
 * for a refresh and log tracking events. scheduleLocalNotifs is independent of that path and
 * rebuilds the local notifications from the configuration.
 */
#include "game-engine/notification-manager.h"

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/config-manager.h"
#include "game-engine/config-keys.h"
#include "game-engine/device-helpers.h"
#include "game-engine/track.h"
#include "platform/core/log.h"
#include "platform/system/device.h"

namespace engine {

namespace notifs = platform::notifications;

constinit const Module kNotificationManagerModule{
    "game-engine/notification-manager", {&kConfigManagerModule, &kTrackModule, &kApiManagerModule}, nullptr};

namespace {
// Without a tracker the event is dropped, so a listener may run before or after the tracker
// exists.
void sendEvent(const char* name) {
  if (track) track->logEvent(name);
}
}  // namespace

void NotificationManager::init() {
  platform::log("NotificationManager:init");
  // The listeners are set before registerForPush, so that its answer finds them in place.
  notifs::setRegistrationListener(&onRemoteRegistrationComplete);
  notifs::setRemoteListener(&onRemoteMessageReceived);
  notifs::setLocalListener(&onLocalMessageReceived);
  if (platform::device::isIOS()) {
    platform::log("NotificationManager:init - register for ios notifs");
    notifs::setBadge(0);
    notifs::PushOptions options;
    options.alert = options.badge = options.sound = true;
    notifs::registerForPush(options);
  } else if (platform::device::isAndroid()) {
    platform::log("NotificationManager:init - register for android notifs");
    notifs::PushOptions options;
    options.senderAccount = ANDROID_REMOTE_NOTIF_ACCOUNT;
    notifs::registerForPush(options);
  }
}

void NotificationManager::scheduleLocalNotifs() {
  platform::log("local notifications being canceled");
  // Cancelling first keeps repeated calls from piling up copies. It also happens when the
  // configuration holds no list, which then leaves nothing scheduled.
  notifs::cancelAllLocal();
  platform::log("local notifications being scheduled");
  platform::Value list = ConfigManager::getValue(LOCAL_NOTIFICATIONS_CONFIG);
  platform::log("got notifications", traceForm(list));
  if (!list.is_array()) return;
  for (const platform::Value& n : list) {
    if (!n.is_object()) continue;
    // A missing delay becomes -1 and is skipped below, while a delay of 0 is still scheduled.
    double seconds = platform::getNumber(n, "seconds", -1);
    std::string message = platform::getString(n, "message");
    // A record without a usable delay cannot be scheduled; the others still are.
    if (seconds < 0) continue;
    platform::log("schedule notification", seconds, message);
    notifs::scheduleLocal(seconds, message);
  }
}

void onRemoteRegistrationComplete(notifs::RegistrationCode code, const std::string& token) {
  switch (code) {
    case notifs::RegistrationCode::Registered:
      // Only the masked form of the token goes to the log; the API manager gets the full one.
      platform::log("registered for pns: " + maskedIdentifier(token));
      sendEvent(REMOTE_NOTIFICATION_REGISTRATION_SUCCESS_EVENT);
      if (apiManager) apiManager->setToken(token);
      break;
    case notifs::RegistrationCode::Unregistered:
      platform::log("unregister for pns");
      // The empty token replaces the one set at registration.
      if (apiManager) apiManager->setToken("");
      sendEvent(REMOTE_NOTIFICATION_UNREGISTER_EVENT);
      break;
    // A failed registration leaves the API manager's token as it was.
    default:
      platform::log("pn token registration failed");
      sendEvent(REMOTE_NOTIFICATION_REGISTRATION_FAILURE_EVENT);
      break;
  }
}

void onRemoteMessageReceived(const platform::Value&) {
  platform::log("onRemoteMessageReceived: ");
  // The message content is not read: its arrival alone asks for the refresh.
  lobbyRefreshNeeded = true;
  sendEvent(REMOTE_NOTIFICATION_RECEIVED_EVENT);
}

void onLocalMessageReceived(const platform::Value&) {
  platform::log("onLocalMessageReceived: ");
  lobbyRefreshNeeded = true;
  sendEvent(LOCAL_NOTIFICATION_RECEIVED_EVENT);
}

}  // namespace engine
