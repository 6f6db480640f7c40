#pragma once
// The definitions of the gifts players give each other, as the remote configuration
// lists them: read afresh from the configuration and looked up by id. Ids compare
// exactly, kind included: the text "3" is not the number 3. Nothing is stored on the
// device.
#include <optional>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

using platform::Value;

extern const Module kGiftCatalogModule;

class GiftCatalog {
 public:
  // The configuration's list, kept in `gifts`; nothing when the configuration has none.
  static Value getGifts();
  // Reads the list again; the first gift with the id, in list order.
  static std::optional<Value> getGift(const Value& giftId);
  // The gift's picture at a quarter of its size, from the list last read (the
  // configuration is not read here).
  static platform::Handle<platform::Image> getImage(const Value& giftId, const platform::LayerRef& layer);
  static void setGifts(const Value& list) { gifts = list; }

  static Value gifts;

 private:
  static const Value* find(const Value& giftId);
};

}  // namespace engine
