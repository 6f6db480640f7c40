#include "game-engine/ui/add-friend-popup.h"

namespace engine {

constinit const Module kAddFriendPopupModule{"game-engine/ui/add-friend-popup", {&kPopupBaseModule}, nullptr};

}  // namespace engine
