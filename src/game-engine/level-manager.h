#pragma once
// The level curve: experience turns into levels, at most one level per addition. The
// row at position k (from 1) describes level k: cumlativeXP, name, gameCurrencyAward.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kLevelManagerModule;

// The level at which experience stops (a build setting); unset: the curve's end stops it.
extern std::optional<std::int64_t> APP_LEVEL_CAP;

// The threshold of a level that the curve lacks: no player reaches it.
inline constexpr double MISSING_LEVEL_XP = 99999999999.0;

class LevelManager {
 public:
  virtual ~LevelManager() = default;

  void init(const Value& rows) { platform::assignReusing(levelArray, rows); }
  void addXp(double amount);
  // The flag of the last addXp; reading clears it.
  bool hasLevelUp();
  double getLevelUpAward();
  double getGameCurrencyAwardForLevelNumber(std::int64_t level);
  double getGameCurrencyAwardForLevel(std::int64_t level) { return getGameCurrencyAwardForLevelNumber(level); }
  double getXpforLevelNumber(std::int64_t level);
  std::string getNameForLevelNumber(std::int64_t level);
  // A fraction, normally 0 to 1; 1.0 without a level and from the last row on.
  double getCompletionPercentToNextLevel(std::optional<std::int64_t> level, double xp);

  Value levelArray;
  static bool levelUpFlag;
  // The class state of a fresh load (tests).
  static void resetClassState() { levelUpFlag = false; }

 private:
  const Value* row(std::int64_t level) const;
};

// The curve of the last configuration and the level curve built over it.
extern Value levelArray;
extern std::unique_ptr<LevelManager> levelCurve;

}  // namespace engine
