/*
 * Fetches the player's friends from the server into a cached list and joins their ids into one
 * text for callers. The list is unset until a reply arrives or one is set directly.
 */
#include "game-engine/friend-manager.h"

#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/request-manager.h"
#include "game-engine/user.h"

namespace engine {

constinit const Module kFriendManagerModule{"game-engine/friend-manager", {}, [] {
                                              FriendManager::friendList.reset();
                                              FriendManager::buddyList = {};
                                            }};

void FriendManager::fetchFriends() {
  // Without a user or an id the request still goes out, with an empty user_id.
  std::optional<std::string> id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
  RequestManager::sendGet(
      KORVANEL_API_GET_FRIENDS, {{"user_id", id.value_or("")}},
      [](const platform::Value& reply) { friendList = platform::member(reply, "friends"); },
      [](const platform::Value& reply) { printError("can't get friends from server", reply); });
}

std::optional<std::string> FriendManager::getFriendCsv() {
  // An unset list gives nothing, while an empty or non-array one gives "".
  if (!friendList) return std::nullopt;
  std::string csv;
  if (friendList->is_array())
    for (const platform::Value& f : *friendList) {
      if (!csv.empty()) csv += ",";
      csv += platform::scalarText(platform::member(f, "id"));
    }
  return csv;
}

}  // namespace engine
