#pragma once
// What the lobby and one card do with a player record, for the targets that load or
// merge one.
#include "game-engine/player-saves.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/user.h"
#include "support.h"
#include "tinselpark/scratch-card-user.h"

namespace fuzzsupport {

// A fresh start with the game's player record and the saves that keep it.
inline void freshPlayerStart() {
  freshStart();
  engine::requireModule(tinselpark::kScratchCardUserModule);
  engine::requireModule(engine::kPurchaseManagerModule);
}

inline void play(engine::User& u) {
  (void)u.getUserId();
  (void)u.getDisplayName();
  (void)u.getUsername();
  (void)u.getFriends();
  (void)u.getAvatar();
  (void)u.getPremiumCurrency();
  (void)u.getLevelNumber();
  (void)u.getXp();
  (void)u.getCategories();
  (void)u.getVipLevel();
  (void)u.getSoundSetting();
  (void)u.getMusicSetting();
  (void)u.hasDailyBonus();
  (void)u.getDailyBonusStreak();
  (void)u.hasTournamentResult();
  (void)u.getNextTournamentResult();
  (void)u.hasTournamentAward();
  (void)u.hasTapjoyAward();
  (void)u.getTapjoyAward();
  (void)u.hasActiveGift();
  (void)u.getLastAwardTime();
  (void)u.getAchievementProgress("first_win");
  (void)u.getMasteryLevelForItem("lucky_fruit");
  (void)u.isCollectionItemOwned("fruit", "cherry");
  (void)u.getCollectionBonusPool("fruit");
  // A card played and won.
  u.subtractPremiumCurrency(10);
  u.addPremiumCurrency(25);
  u.addXp(5);
  u.addCardScratched();
  u.addQuintarelsWin(25);
  u.addCollectionItem("fruit", "cherry");
  u.addAchievementProgress("first_win", 1);
  u.setLastAwardTime(1'700'000'000);
  (void)engine::PlayerSaves::checkTapjoyAward();
  (void)engine::PurchaseManager::ledger().isCredited("GPA.1");
}

}  // namespace fuzzsupport
