#pragma once
// Another player, as a multiplayer table's user entry gives one: the player's user id and
// display name in the public profile, and any further user variables (app id, room).
#include <string>

#include "game-engine/casino/card-player.h"

namespace enginetest {

inline engine::CardPlayer tablePlayer(const std::string& id, const platform::Value& vars = platform::Value::object()) {
  platform::Value v = vars;
  v["public_profile"] = platform::Value{{"user_id", id}, {"profile", {{"display_name", "Dana"}}}}.dump();
  engine::CardPlayer p;
  p.init({{"name", "dana"}, {"playerId", 2}, {"userVariables", v}}, "room");
  return p;
}

}  // namespace enginetest
