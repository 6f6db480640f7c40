#pragma once
// The question categories of the maker's quiz games: which the player owns (a free one
// is taken into ownership the first time it is looked at), mastery and progress in each
// owned one, and random picks of owned and not owned ones. A quiz game makes an
// instance and hands it the category list and a mastery manager; this game makes none.
#include <cstdint>
#include <map>

#include "game-engine/mastery-manager.h"
#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kCategoryManagerModule;

class CategoryManager {
 public:
  void init(const Value& categories, MasteryManager* masteryManager);
  static void mapCategories(const Value& categories);
  static Value getCategory(const Value& id);
  // Exact equality: a number and a text that spells it differ.
  bool isOwned(const Value& id);
  // The records in list order with own, mastery and progress written into them.
  Value getAllCategories();
  Value getUnlockedCategories(std::int64_t count);
  Value getLockedCategories(std::int64_t count);

  Value categories = Value::array();
  MasteryManager* masteryManager = nullptr;
  // Shared by every instance, keyed by the id's JSON text so that 1 and "1" stay apart.
  static std::map<std::string, Value> categoryMapping;

 private:
  Value pick(bool owned, std::int64_t count);
};

}  // namespace engine
