/*
 * Answers questions about one collection by joining two sources: the definitions held in the
 * manager and the player's progress, which stays in globalAppUser. Lookups of a definition go
 * through getCollection, a scan by id, so init or setCollections has to run before they find
 * anything. getCollectionDrop ties the parts together: it draws an item by weight, builds its
 * image, starts the collection if needed, records the item and saves the user. Without a user
 * nothing counts as owned and writes to the record are skipped.
 */
#include "game-engine/collection-manager.h"

#include <cmath>

#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/player-saves.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/random.h"

namespace engine {

using platform::member;

std::unique_ptr<CollectionManager> collectionManager;

namespace {

// Leaves no manager behind, so code that runs before one is built again must test the pointer for
// null.
void load() { collectionManager.reset(); }

// Without a tracker the event is dropped and the caller carries on as usual.
void logEvent(const char* name, const std::string& collectionId) {
  if (track) track->logEventWithParam(name, collectionId);
}

// Gives a reference, not a copy, so the definition must stay alive while its items are walked;
// callers hold it in a local for that.
const Value& itemsOf(const Value& definition) { return member(definition, "items"); }

}  // namespace

constinit const Module kCollectionManagerModule{
    "game-engine/collection-manager", {}, &load};

void CollectionManager::init() { collections = ConfigManager::getValue(COLLECTIONS_CONFIG); }

// Ids are compared as text, so a numeric id in the configuration can match a string argument. The
// first match wins, and the result is a copy: changing it does not reach collections.
std::optional<Value> CollectionManager::getCollection(const std::string& collectionId) {
  if (collections.is_array()) {
    for (const Value& definition : collections) {
      const Value& id = member(definition, "id");
      if (!id.is_null() && platform::scalarText(id) == collectionId) return definition;
    }
  }
  platform::log("AHHHHHHHH colleciton id not found in collection manager", collectionId);
  return std::nullopt;
}

bool CollectionManager::isOwned(const std::string& collectionId, const std::string& itemId) {
  return globalAppUser && globalAppUser->isCollectionItemOwned(collectionId, itemId);
}

bool CollectionManager::isCollectionInProgress(const std::string& collectionId) {
  return globalAppUser && globalAppUser->isCollectionInProgress(collectionId);
}

std::int64_t CollectionManager::getCollectionCount(const std::string& collectionId) {
  auto definition = getCollection(collectionId);
  if (!definition || !itemsOf(*definition).is_array()) return 0;
  std::int64_t count = 0;
  for (const Value& item : itemsOf(*definition))
    if (isOwned(collectionId, platform::scalarText(member(item, "id")))) ++count;
  return count;
}

// Stops at the first item the player lacks. The event is logged at each call that finds the
// collection complete, not just the first, so the number of calls shows in the tracking.
bool CollectionManager::isCollectionComplete(const std::string& collectionId) {
  auto definition = getCollection(collectionId);
  if (!definition) return false;
  if (itemsOf(*definition).is_array()) {
    for (const Value& item : itemsOf(*definition))
      if (!isOwned(collectionId, platform::scalarText(member(item, "id")))) return false;
  }
  logEvent(COLLECTION_COMPLETE, collectionId);
  return true;
}

void CollectionManager::addCollectionItem(const std::string& collectionId, const std::string& itemId) {
  platform::log("CollectionManager:addCollectionItem", collectionId, itemId);
  if (globalAppUser) globalAppUser->addCollectionItem(collectionId, itemId);
}

void CollectionManager::clearCollectionComplete(const std::string& collectionId) {
  if (globalAppUser) globalAppUser->clearCollection(collectionId);
}

// The rate is a percentage taken from the top of the range: with 25, the draws 76 to 100 pass,
// which is 25 of 100. A missing rate is 0 and never passes, since r would have to exceed 100. A
// failed draw counts as 1, which passes only for rates above 99.
bool CollectionManager::hasCollectionDrop(const std::string& collectionId) {
  auto definition = getCollection(collectionId);
  if (!definition) return false;
  auto r = platform::randomInt(1, 100).value_or(1);
  return static_cast<double>(r) > 100 - platform::getNumber(*definition, "collectionDropRate", 0);
}

// Negative weights count as 0 here and in itemFor. The two must clamp alike, or a draw up to this
// total could run past the last item.
std::int64_t collectionWeight(const Value& definition) {
  std::int64_t total = 0;
  const Value& items = itemsOf(definition);
  if (items.is_array())
    for (const Value& item : items) total += std::max<std::int64_t>(0, platform::getInt(item, "dropRate", 0));
  return total;
}

// Walks the running sum until it reaches r. Weights 5, 0 and 3 give the first item for r 1 to 5
// and the third for 6 to 8; the zero weight adds nothing to the sum, so that item is never picked.
// The caller must have checked that items is an array.
std::optional<Value> CollectionManager::itemFor(const Value& definition, std::int64_t r) {
  std::int64_t sum = 0;
  for (const Value& item : itemsOf(definition)) {
    sum += std::max<std::int64_t>(0, platform::getInt(item, "dropRate", 0));
    if (sum >= r) return item;
  }
  return std::nullopt;
}

platform::Handle<platform::Image> CollectionManager::getCollectionDrop(const std::string& collectionId,
                                                                       const platform::display::Place& place) {
  auto definition = getCollection(collectionId);
  if (!definition) return {};
  std::int64_t total = collectionWeight(*definition);
  // Also catches a definition without an items array, whose weight is 0, before a draw from an
  // empty range.
  if (total < 1) {
    printError("CollectionManager: no items to drop in collection", collectionId);
    return {};
  }
  auto r = platform::randomInt(1, total).value_or(1);
  platform::log("drop item", r);
  auto item = itemFor(*definition, r);
  if (!item) return {};
  std::string itemId = platform::scalarText(member(*item, "id"));

  auto image = platform::display::newImage(platform::getString(*item, "texture"), place);
  // The handle may be empty if no image was made; the drop is still recorded below.
  if (auto img = image.lock()) img->fields()["id"] = member(*item, "id");
  // Asked before the item is recorded, so the answer describes the record as it stood before this
  // drop. A new collection gets its start event and its opening pool first.
  if (!isCollectionInProgress(collectionId)) {
    logEvent(COLLECTION_START, collectionId);
    initCollectionBonusPool(collectionId);
  }
  addCollectionItem(collectionId, itemId);
  // Saved last, so that both copies hold the new item and the pool.
  if (globalAppUser) {
    PlayerSaves::saveUserToDisk(globalAppUser.get());
    PlayerSaves::saveUserToServer(globalAppUser.get());
  }
  return image;
}

// A negative start time means not started and gives 0, the same answer as a collection that has
// run out. Elapsed time is cut to whole seconds: with a limit of 60, 60.9 seconds count as 60 and
// return 0 without the failure event, which needs 61.
double CollectionManager::getCollectionTimeLeft(const std::string& collectionId) {
  double start = globalAppUser ? globalAppUser->getCollectionStartTime(collectionId) : -1;
  platform::log("start time for collection", start, collectionId);
  if (start < 0) return 0;
  auto definition = getCollection(collectionId);
  if (!definition) return 0;
  double elapsed = std::floor(platform::deviceTimeSeconds() - start);
  double limit = platform::getNumber(*definition, "timeLimit", 0);
  if (elapsed > limit) {
    logEvent(COLLECTION_FAILED, collectionId);
    return 0;
  }
  return limit - elapsed;
}

double CollectionManager::getCollectionBonusPool(const std::string& collectionId) {
  if (!globalAppUser) return 0;
  Value pool = globalAppUser->getCollectionBonusPool(collectionId);
  // No number stored yet: the pool is filled from the definition on this first read, then read
  // back. An initial pool of 500 is thus stored and returned as 500; if the definition has no
  // number either, the answer is 0 and nothing is written.
  if (!pool.is_number()) {
    auto definition = getCollection(collectionId);
    const Value& initial = definition ? member(*definition, "initialBonusPool") : member(Value(), "");
    if (initial.is_number()) globalAppUser->setCollectionBonusPool(collectionId, initial);
    pool = globalAppUser->getCollectionBonusPool(collectionId);
  }
  double value = pool.is_number() ? pool.get<double>() : 0;
  platform::log("return bonus pool", value);
  return value;
}

void CollectionManager::setCollectionBonusPool(const std::string& collectionId, double pool) {
  if (globalAppUser) globalAppUser->setCollectionBonusPool(collectionId, numberValue(pool));
}

// Overwrites a pool that has already grown, so it belongs at the start of a collection.
void CollectionManager::initCollectionBonusPool(const std::string& collectionId) {
  auto definition = getCollection(collectionId);
  if (!definition) return;
  platform::log("initCollectionBonusPool", collectionId);
  const Value& initial = member(*definition, "initialBonusPool");
  if (initial.is_number() && globalAppUser) globalAppUser->setCollectionBonusPool(collectionId, initial);
}

// Adds only to a pool that exists, 500 and 25 making 525. Unlike getCollectionBonusPool it does
// not fill a missing one, and the amount is then dropped.
void CollectionManager::addToCollectionBonusPool(const std::string& collectionId, double amount) {
  if (!globalAppUser) return;
  Value pool = globalAppUser->getCollectionBonusPool(collectionId);
  if (pool.is_number()) globalAppUser->setCollectionBonusPool(collectionId, numberValue(pool.get<double>() + amount));
}

}  // namespace engine
