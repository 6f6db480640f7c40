/*
 * Copies the gift list from the configuration into the static gifts and searches it by id. getGift
 * refreshes the list before it searches; getImage searches the copy as it stands, so getGifts or
 * setGifts must come first. Until then the list is null and every lookup fails.
 */
#include "game-engine/gift-catalog.h"

#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "platform/core/log.h"

namespace engine {

Value GiftCatalog::gifts;

namespace {
void load() { GiftCatalog::gifts = Value(); }
}  // namespace

constinit const Module kGiftCatalogModule{"game-engine/gift-catalog", {&kConfigManagerModule}, &load};

Value GiftCatalog::getGifts() {
  gifts = ConfigManager::getValue(GIFTS_CONFIG);
  return gifts;
}

// The pointer leads into gifts and must not be used once that list is assigned again.
const Value* GiftCatalog::find(const Value& giftId) {
  if (!gifts.is_array()) return nullptr;
  for (const Value& gift : gifts)
    if (gift.is_object() && gift.contains("id") && gift["id"] == giftId) return &gift;
  return nullptr;
}

std::optional<Value> GiftCatalog::getGift(const Value& giftId) {
  getGifts();
  if (const Value* gift = find(giftId)) {
    platform::log("found gift in catalog");
    return *gift;
  }
  platform::log("did not find the gift", platform::scalarText(giftId));
  return std::nullopt;
}

platform::Handle<platform::Image> GiftCatalog::getImage(const Value& giftId, const platform::LayerRef& layer) {
  const Value* gift = find(giftId);
  if (!gift) {
    platform::log("gift image not found for id", platform::scalarText(giftId));
    return {};
  }
  const Value& image = platform::member(*gift, "image");
  platform::Handle<platform::Image> picture;
  // A name that is no string or is empty leaves the handle empty, so the lock below fails.
  if (image.is_string() && !image.get<std::string>().empty())
    picture = platform::display::newImage(image.get<std::string>(), {{}, layer});
  auto p = picture.lock();
  if (!p) {
    platform::log("gift image not found");
    return {};
  }
  p->setScale(0.25, 0.25);
  return picture;
}

}  // namespace engine
