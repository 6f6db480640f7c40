/*
 * Answers, for one list of category records, what the user owns, how far each owned one has come,
 * and which to pick at random. init keeps the list and copies its records into the shared map;
 * isOwned reads the free flag from that map, not from the list. Listing and picking both go
 * through isOwned, so either can make the user buy a free category.
 */
#include "game-engine/category-manager.h"

#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/core/random.h"

namespace engine {

std::map<std::string, Value> CategoryManager::categoryMapping;

constinit const Module kCategoryManagerModule{"game-engine/category-manager", {&kMasteryManagerModule},
                                              [] { CategoryManager::categoryMapping.clear(); }};

namespace {
std::string keyOf(const Value& id) { return id.dump(); }
}  // namespace

void CategoryManager::init(const Value& list, MasteryManager* mastery) {
  categories = list.is_array() ? list : Value::array();
  masteryManager = mastery;
  mapCategories(categories);
}

// Adds or overwrites by id and removes nothing: records of an earlier list stay findable until the
// module's function clears the map. A record without an id is skipped.
void CategoryManager::mapCategories(const Value& list) {
  if (!list.is_array()) return;
  for (const Value& record : list)
    if (record.is_object() && record.contains("id")) categoryMapping[keyOf(record["id"])] = record;
}

Value CategoryManager::getCategory(const Value& id) {
  auto it = categoryMapping.find(keyOf(id));
  return it == categoryMapping.end() ? Value() : it->second;
}

bool CategoryManager::isOwned(const Value& id) {
  if (!globalAppUser) return false;
  for (const Value& held : globalAppUser->getCategories())
    if (held == id) return true;
  Value record = getCategory(id);
  const Value& free = platform::member(record, "free");
  // Just a boolean true counts as free; a 1 or a text does not. Once bought, the category should
  // be found by the loop above.
  if (free.is_boolean() && free.get<bool>()) {
    globalAppUser->buyCategory(id);
    return true;
  }
  return false;
}

Value CategoryManager::getAllCategories() {
  platform::log("categories", categories);
  for (Value& record : categories) {
    if (!record.is_object()) continue;
    const Value id = platform::member(record, "id");
    if (!isOwned(id)) {
      // An unowned record gets this mark alone; mastery and progress are left as they were.
      record["own"] = 0;
      continue;
    }
    record["own"] = 1;
    std::string key = platform::scalarText(id);
    double level = masteryManager ? masteryManager->getMasteryLevelForItem(key) : 0;
    double progress =
        masteryManager ? masteryManager->getCompletionPercentToNextMastery(key, masteryManager->getMasteryXpForItem(key))
                       : 1;
    record["mastery"] = platform::normalized(Value(level));
    record["progress"] = platform::normalized(Value(progress));
  }
  return categories;
}

Value CategoryManager::pick(bool owned, std::int64_t count) {
  Value pool = Value::array();
  for (const Value& record : categories)
    if (isOwned(platform::member(record, "id")) == owned) pool.push_back(record);
  platform::log("number of categories to retreive", count, pool.size());
  Value result = Value::array();
  for (std::int64_t i = 0; i < count && !pool.empty(); ++i) {
    // Draws are 1-based: with 3 left, a draw of 3 takes index 2. The erase below prevents repeats,
    // so a count above the pool size returns the whole pool in random order.
    auto at = platform::randomInt(1, static_cast<std::int64_t>(pool.size())).value_or(1);
    result.push_back(pool[static_cast<std::size_t>(at - 1)]);
    pool.erase(static_cast<std::size_t>(at - 1));
  }
  return result;
}

Value CategoryManager::getUnlockedCategories(std::int64_t count) { return pick(true, count); }
Value CategoryManager::getLockedCategories(std::int64_t count) { return pick(false, count); }

}  // namespace engine
