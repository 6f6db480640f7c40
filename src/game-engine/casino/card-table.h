#pragma once
// The card table of the engine's multiplayer table games, as the views opened at a table
// see it: the profile view and the gift store. The host game derives it; this game has
// no table and passes none.
#include <memory>
#include <vector>

#include "platform/core/value.h"

namespace engine {

class GiftStoreView;

class CardTable {
 public:
  virtual ~CardTable() = default;

  struct Seat {
    std::shared_ptr<class CardPlayer> seatedPlayer;  // none for an empty seat
  };
  virtual int getPlayerCount() { return 0; }
  virtual std::vector<Seat> tableSeats() { return {}; }
  // Delivers and shows a gift given at the table; the store sends nothing for it.
  virtual void buyGift(const platform::Value& /*giftId*/, const platform::Value& /*fromId*/,
                       const platform::Value& /*toId*/, GiftStoreView& /*store*/) {}
};

}  // namespace engine
