/*
 * Keeps one player's record between runs and merges server replies into it. restore() builds the
 * object and swaps its default record for the stored one when that reads back as a table.
 * updateUserObject() then copies game data out of a reply, while the keep predicate holds back
 * keys whose local value must stay. The award-time pair reads and writes one of those same keys.
 */
#include "tinselpark/scratch-card-user.h"

#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"
#include "game-engine/player-saves.h"
#include "platform/core/log.h"

namespace tinselpark {

using engine::Section;
using engine::Value;
using platform::log;

constinit const engine::Module kScratchCardUserModule{"tinselpark/scratch-card-user", {&engine::kUserModule},
                                                      nullptr};

std::unique_ptr<ScratchCardUser> ScratchCardUser::restore() {
  auto player = std::make_unique<ScratchCardUser>();
  // A damaged file, or one that holds anything but one record, counts as missing.
  auto stored = engine::PlayerSaves::loadRecord();
  if (stored && stored->is_object()) {
    player->user = std::move(*stored);
    log("ScratchCardUser: End restore 1");
  } else {
    log("ScratchCardUser: user does not exist, new one will be created");
  }
  return player;
}

void ScratchCardUser::updateUserObject(const Value& state, const engine::KeepLocal& keep) {
  updateCommonAttributes(state, keep);
  // A reply without a game_data table ends here, after the common attributes are merged, so it
  // does not reset the tallies below.
  if (!state.is_object() || !state.contains("game_data") || !state["game_data"].is_object()) return;
  const Value& sg = state["game_data"];
  Value& gameData = section(Section::GameData);
  auto kept = [&](const char* key) { return keep && keep(Section::GameData, key); };

  if (platform::isPresent(sg, "last_award_time") && !kept("last_award_time"))
    gameData["last_award_time"] = sg["last_award_time"];
  for (const char* key : {"losses", "wins", "biggest_win"})
    if (platform::notAbsent(sg, key) && !kept(key)) gameData[key] = sg[key];
  // The server's tallies: a game-data reply without them resets them.
  for (const char* key : {"cards_scratched", "coins_won"})
    if (!kept(key)) gameData[key] = platform::notAbsent(sg, key) ? sg[key] : Value(0);
}

// Reading an absent time also stores 0 in the record. A value of another type reads as 0 but is
// left as it is.
double ScratchCardUser::getLastAwardTime() {
  const Value& t = read(Section::GameData, "last_award_time");
  if (!platform::isPresent(t)) {
    section(Section::GameData)["last_award_time"] = 0;
    return 0;
  }
  return t.is_number() ? t.get<double>() : 0;
}

void ScratchCardUser::setLastAwardTime(double awardTime) {
  write(Section::GameData, "last_award_time", engine::numberValue(awardTime));
}

}  // namespace tinselpark
