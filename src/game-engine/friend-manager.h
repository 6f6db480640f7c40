#pragma once
// The friend manager: here only the buddy list that the multiplayer client hands over.
#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

class FriendManager {
 public:
  // Kept as given, replacing the former list.
  static void setBuddyList(const platform::Value& list) { buddyList = list; }
  static inline platform::Value buddyList;
};

extern const Module kFriendManagerModule;

}  // namespace engine
