#pragma once
// Push and local notifications. The desktop has no push service: registration is
// answered by the stand-in with a token on the next frame. Local notifications are kept
// in a file of the documents folder ("local-notifications.json") with their wall-clock
// due time and delivered while running by loop timers (so tests see them at the right
// virtual time). One listener of each kind; setting one replaces the former.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/value.h"

namespace platform::notifications {

enum class RegistrationCode { Registered, Unregistered, Failed };

struct PushOptions {
  bool alert = true, badge = true, sound = true;  // iOS
  std::string senderAccount;                      // Android
};

void setRegistrationListener(std::function<void(RegistrationCode, const std::string& token)> fn);
void setRemoteListener(std::function<void(const Value& message)> fn);
void setLocalListener(std::function<void(const Value& message)> fn);

void registerForPush(const PushOptions& options = {});
// The stand-in's next answer (default: Registered with a fresh random token).
void setRegistrationAnswer(RegistrationCode code);
// A push message arrives (the developer's or a test's).
void deliverPush(const Value& message);

using NotificationId = std::uint64_t;
struct Scheduled {
  NotificationId id;
  double dueEpochSeconds;
  std::string text;
};

// A local notification `seconds` from now with the text; delivered as the message
// {"type": "local", "alert": text, "id": id}.
NotificationId scheduleLocal(double seconds, const std::string& text);
void cancelAllLocal();
std::vector<Scheduled> scheduledLocal();
// Start-up: takes up the notifications kept in the file; those still ahead are
// delivered when due, those already past are dropped (the phone showed them while the
// game was not running).
void restore();

void setBadge(int number);
int badge();

void reset();

}  // namespace platform::notifications
