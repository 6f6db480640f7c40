#include "game-engine/friend-manager.h"

namespace engine {

constinit const Module kFriendManagerModule{"game-engine/friend-manager", {}, [] { FriendManager::buddyList = {}; }};

}  // namespace engine
