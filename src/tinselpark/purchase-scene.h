#pragma once
// The coin-store module. ScratchCoinStore is the game's coin-store class that the lobby
// and the card scene make and slide in; the store work completes it.
#include "game-engine/modules.h"

namespace tinselpark {

class ScratchCoinStore {
 public:
  virtual ~ScratchCoinStore() = default;
};

extern const engine::Module kPurchaseSceneModule;

}  // namespace tinselpark
