#pragma once
// Mastery per item (a card or a category), along a curve of its own per item key. The
// maker's other games build it; this game never does.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kMasteryManagerModule;

// The highest mastery level (a build setting); unset: no cap.
extern std::optional<std::int64_t> MASTERY_CAP;

class MasteryManager {
 public:
  virtual ~MasteryManager() = default;

  // Rows {id, levelXp}: entry k of levelXp is the experience of mastery level k.
  void init(const Value& rows);
  std::optional<double> getMasteryRequirementForKey(const std::string& key, std::int64_t level);
  std::int64_t getLevelForKeyAndXp(const std::string& key, double xp);
  double getCompletionPercentToNextMastery(const std::string& key, double xp);
  void addMastery(const std::string& key, double xp);
  bool hasMasteryUpForItem(const std::string& key) const { return lastMasteryUp == key; }
  double getMasteryXpForItem(const std::string& key);
  double getMasteryLevelForItem(const std::string& key);

  std::map<std::string, Value> masteryMapping;
  // The key of the last mastery-up, shared by every instance.
  static std::string lastMasteryUp;

 private:
  bool reachedCap(std::int64_t level) const { return MASTERY_CAP && level >= *MASTERY_CAP; }
};

}  // namespace engine
