#pragma once
// The engine's view that looks a player up by friend code. This game never opens it; it
// exists as a PopupBase view for the maker's other games.
#include "game-engine/modules.h"
#include "game-engine/ui/popup-base.h"

namespace engine {

extern const Module kAddFriendPopupModule;

class AddFriendPopup : public PopupBase {};

}  // namespace engine
