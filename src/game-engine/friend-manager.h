#pragma once
// The friend manager: the player's server friend list and the multiplayer buddy list.
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

class FriendManager {
 public:
  // The server's list of the player's friends: the reply's `friends` becomes friendList.
  static void fetchFriends();
  static void setFriends(const platform::Value& list) { friendList = list; }
  static const std::optional<platform::Value>& getFriends() { return friendList; }
  // The friends' ids joined by ","; nothing without a list.
  static std::optional<std::string> getFriendCsv();
  // Kept as given, replacing the former list.
  static void setBuddyList(const platform::Value& list) { buddyList = list; }
  static const platform::Value& getBuddyList() { return buddyList; }

  static inline std::optional<platform::Value> friendList;
  static inline platform::Value buddyList;
};

extern const Module kFriendManagerModule;

}  // namespace engine
