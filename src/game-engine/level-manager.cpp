/*
 * Adds experience to the global user and reads level thresholds, names and awards from a curve of
 * rows. The lookups go through row(), which gives null outside the curve, and the callers then use
 * their own fallback. addXp leaves its outcome in a static flag shared between instances, so
 * hasLevelUp has to be asked before a further addXp overwrites it.
 */
#include "game-engine/level-manager.h"

#include "game-engine/helpers.h"
#include "game-engine/user.h"
#include "platform/core/log.h"

namespace engine {

std::optional<std::int64_t> APP_LEVEL_CAP;
Value levelArray;
std::unique_ptr<LevelManager> levelCurve;
bool LevelManager::levelUpFlag = false;

namespace {
void load() {
  levelArray = Value();
  levelCurve.reset();
  LevelManager::resetClassState();
}
}  // namespace

constinit const Module kLevelManagerModule{"game-engine/level-manager", {}, &load};

// Here levelArray is the member filled by init, not the namespace variable of the same name.
// Levels count from 1, so level 3 reads index 2.
const Value* LevelManager::row(std::int64_t level) const {
  if (!levelArray.is_array() || level < 1 || static_cast<std::size_t>(level) > levelArray.size()) return nullptr;
  return &levelArray[static_cast<std::size_t>(level - 1)];
}

void LevelManager::addXp(double amount) {
  platform::log("LevelManager:addXp", amount);
  // Without a user the flag keeps its earlier value.
  if (!globalAppUser) return;
  User& user = *globalAppUser;
  auto level = user.getLevelNumber();
  if (APP_LEVEL_CAP && level == *APP_LEVEL_CAP) {
    levelUpFlag = false;
    return;
  }
  double xp = user.getXp();
  double threshold = getXpforLevelNumber(level + 1);
  // Reaching the threshold exactly is enough. With level 2 at 100, 90 + 20 gives level 2 and keeps
  // 110; if the cap is 2, experience is set to 100 and the surplus 10 is dropped.
  if (threshold <= xp + amount) {
    if (APP_LEVEL_CAP && level + 1 == *APP_LEVEL_CAP) {
      platform::log("app level cap");
      user.setXp(threshold);
    } else {
      platform::log("add xp during level up!");
      user.setXp(xp + amount);
    }
    user.setLevelNumber(level + 1);
    user.setLevelName(getNameForLevelNumber(level + 1));
    levelUpFlag = true;
  } else {
    user.setXp(xp + amount);
    levelUpFlag = false;
  }
}

bool LevelManager::hasLevelUp() {
  bool flag = levelUpFlag;
  levelUpFlag = false;
  return flag;
}

// Uses the user's current level, so after a level-up it gives the award of the level just reached.
double LevelManager::getLevelUpAward() {
  return getGameCurrencyAwardForLevelNumber(globalAppUser ? globalAppUser->getLevelNumber() : 1);
}

double LevelManager::getGameCurrencyAwardForLevelNumber(std::int64_t level) {
  const Value* r = row(level);
  if (!r) {
    printError("LevelManager: award not found for level", level);
    return 0;
  }
  return platform::getNumber(*r, "gameCurrencyAward", 0);
}

double LevelManager::getXpforLevelNumber(std::int64_t level) {
  const Value* r = row(level);
  if (!r || !platform::member(*r, "cumlativeXP").is_number()) {
    printError("LevelManager: xp not found for level", level);
    return MISSING_LEVEL_XP;
  }
  return platform::getNumber(*r, "cumlativeXP");
}

std::string LevelManager::getNameForLevelNumber(std::int64_t level) {
  const Value* r = row(level);
  if (!r || !platform::member(*r, "name").is_string()) return "Expert";
  return platform::getString(*r, "name");
}

double LevelManager::getCompletionPercentToNextLevel(std::optional<std::int64_t> level, double xp) {
  if (!level || !row(*level) || !row(*level + 1)) return 1.0;
  double here = getXpforLevelNumber(*level);
  double next = getXpforLevelNumber(*level + 1);
  // Two rows at the same threshold: the next level is already due.
  if (next <= here) return 1.0;
  // With thresholds 100 and 250, an xp of 175 gives 75 / 150 = 0.5.
  return (xp - here) / (next - here);
}

}  // namespace engine
