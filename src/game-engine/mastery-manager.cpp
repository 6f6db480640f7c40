/*
 * Turns the experience gathered per item key into a level by walking that key's levelXp row, and
 * keeps the result in the user's item_mastery game data. init fills the mapping that the lookups
 * read, so it has to run before them; a key without a row stays at level 0. addMastery stores the
 * new total and sets the shared lastMasteryUp, which hasMasteryUpForItem compares with a key.
 */
#include "game-engine/mastery-manager.h"

#include "game-engine/helpers.h"
#include "game-engine/user.h"
#include "platform/core/log.h"

namespace engine {

std::optional<std::int64_t> MASTERY_CAP;
std::string MasteryManager::lastMasteryUp;

namespace {
void load() { MasteryManager::lastMasteryUp.clear(); }
}  // namespace

constinit const Module kMasteryManagerModule{"game-engine/mastery-manager", {}, &load};

void MasteryManager::init(const Value& rows) {
  if (!rows.is_array()) return;
  for (const Value& row : rows) {
    // A later row with the same id text replaces the earlier one, and a second init adds to the
    // mapping without clearing it.
    const Value& id = platform::member(row, "id");
    if (!id.is_null()) masteryMapping[platform::scalarText(id)] = row;
  }
}

std::optional<double> MasteryManager::getMasteryRequirementForKey(const std::string& key, std::int64_t level) {
  if (level == 0) return 0.0;
  auto it = masteryMapping.find(key);
  if (it == masteryMapping.end()) {
    platform::log("requirement for level not found", key, level);
    return std::nullopt;
  }
  const Value& steps = platform::member(it->second, "levelXp");
  // Levels count from 1 and the array from 0, so level 1 reads steps[0].
  if (!steps.is_array() || level < 1 || static_cast<std::size_t>(level) > steps.size()) return std::nullopt;
  const Value& v = steps[static_cast<std::size_t>(level - 1)];
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::int64_t MasteryManager::getLevelForKeyAndXp(const std::string& key, double xp) {
  auto it = masteryMapping.find(key);
  if (it == masteryMapping.end()) {
    platform::log("Mastery not found for key", key);
    return 0;
  }
  const Value& steps = platform::member(it->second, "levelXp");
  if (!steps.is_array()) return 0;
  std::int64_t k = 0;
  for (const Value& step : steps) {
    ++k;
    // The first step above xp ends the walk. With steps 10, 30, 60 and xp 30, that is the third,
    // so k is 3 and the level 2: meeting a step exactly reaches it.
    if (step.is_number() && step.get<double>() > xp) return k - 1;
  }
  return static_cast<std::int64_t>(steps.size());
}

double MasteryManager::getCompletionPercentToNextMastery(const std::string& key, double xp) {
  auto level = getLevelForKeyAndXp(key, xp);
  if (reachedCap(level)) return 1.0;
  auto here = getMasteryRequirementForKey(key, level);
  auto next = getMasteryRequirementForKey(key, level + 1);
  // The last test also keeps the division below from a zero divisor. With requirements 10 and 30,
  // xp 15 gives 5 / 20 = 0.25.
  if (!here || !next || *next <= *here) return 1.0;
  return (xp - *here) / (*next - *here);
}

void MasteryManager::addMastery(const std::string& key, double xp) {
  if (!globalAppUser) return;
  User& user = *globalAppUser;
  Value entry = user.getMastery(key);
  auto level = platform::getInt(entry, "masteryLevel", 0);
  if (reachedCap(level)) {
    lastMasteryUp.clear();
    return;
  }
  double total = platform::getNumber(entry, "masteryXp", 0) + xp;
  auto reached = getLevelForKeyAndXp(key, total);
  entry["masteryXp"] = numberValue(total);
  // The stored level only rises here. A gain that crosses several levels counts as one mastery-up.
  if (reached > level) {
    entry["masteryLevel"] = reached;
    lastMasteryUp = key;
  } else {
    lastMasteryUp.clear();
  }
  user.getGameData()["item_mastery"][key] = entry;
  user.markWritten(Section::GameData, "item_mastery");
}

double MasteryManager::getMasteryXpForItem(const std::string& key) {
  return globalAppUser ? globalAppUser->getMasteryXpForItem(key) : 0;
}
double MasteryManager::getMasteryLevelForItem(const std::string& key) {
  return globalAppUser ? globalAppUser->getMasteryLevelForItem(key) : 0;
}

}  // namespace engine
