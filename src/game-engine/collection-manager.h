#pragma once
// Collection definitions of the configuration, and the questions the card scene asks of
// one collection at a time: does this card drop an item, which one, how many are owned,
// is it complete, how much time is left, how large is the pool. The player's progress
// lives in the record; this class reads and writes it there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

using platform::Value;

extern const Module kCollectionManagerModule;

class CollectionManager {
 public:
  virtual ~CollectionManager() = default;

  void setCollections(Value definitions) { collections = std::move(definitions); }
  // Reads the definitions from the configuration itself (the maker's other games).
  void init();
  // The definition, or nothing (logged).
  std::optional<Value> getCollection(const std::string& collectionId);
  bool isOwned(const std::string& collectionId, const std::string& itemId);
  bool isCollectionInProgress(const std::string& collectionId);
  std::int64_t getCollectionCount(const std::string& collectionId);
  bool isCollectionComplete(const std::string& collectionId);
  void addCollectionItem(const std::string& collectionId, const std::string& itemId);
  void clearCollectionComplete(const std::string& collectionId);
  bool hasCollectionDrop(const std::string& collectionId);
  // The dropped item's image, its fields()["id"] the item's id; counted in the record and
  // saved. An empty handle for a collection without items or weights.
  platform::Handle<platform::Image> getCollectionDrop(const std::string& collectionId,
                                                      const platform::display::Place& place = {});
  double getCollectionTimeLeft(const std::string& collectionId);
  double getCollectionBonusPool(const std::string& collectionId);
  void setCollectionBonusPool(const std::string& collectionId, double pool);
  void initCollectionBonusPool(const std::string& collectionId);
  void addToCollectionBonusPool(const std::string& collectionId, double amount);

  Value collections;

 private:
  // The item picked by r (1 to the weights' sum), or nothing.
  std::optional<Value> itemFor(const Value& definition, std::int64_t r);
};

// The sum of the items' weights.
std::int64_t collectionWeight(const Value& definition);

// The one collection manager, rebuilt each time the configuration is processed.
extern std::unique_ptr<CollectionManager> collectionManager;

}  // namespace engine
