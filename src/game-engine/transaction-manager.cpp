/*
 * Sends the player's pictures, games, gifts, reports and likes to the server and fetches the user
 * record. The methods start a request and return, except for the connection check, which waits for
 * its answer. Results of saves and of the user fetch are left in shared flags that the four small
 * getters at the end expose for polling, so a method clears its flags before sending and the
 * completion sets them. Likes, gifts and reports set no flag; their outcome is only logged.
 */
#include "game-engine/transaction-manager.h"

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/game.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/picture-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/reachability.h"
#include "game-engine/request-manager.h"
#include "game-engine/user.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/system/base64.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/http.h"

namespace engine {

using platform::member;

bool userTimeout = false;

namespace {

void load() { userTimeout = false; }

// Null when there is no user or the user has no id; the requests below then carry a null
// "user_id".
Value userId() {
  auto id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
  return id ? Value(*id) : Value();
}

// The default fields flat in the map, as the older calls send them.
Value withDefaults(Value params) {
  Value defaults = ApiManager::defaultParams();
  // A default replaces a field of the same name given by the caller, so call-specific fields need
  // names the defaults do not use.
  for (auto& [k, v] : defaults.items()) params[k] = v;
  return params;
}

// A call whose completions only log the texts given.
void sendLogged(const char* call, Value params, const char* ok, const char* failed) {
  // Copied into strings that the completions own, so the texts last until the reply arrives.
  std::string okText = ok, failedText = failed;
  RequestManager::sendPost(
      call, std::move(params), [okText](const Value&) { platform::log(okText); },
      [failedText](const Value&) { platform::log(failedText); });
}

// Shared failure path for game saves and picture uploads: it shows the server's "error" text and
// raises the flag that isTurnSentError returns.
void sendErrorDialog(const Value& reply) {
  platform::dialogs::show("Send Error", platform::getString(reply, "error"), {"OK"}, true, nullptr);
  gameSavedToServerError = true;
}

std::optional<std::string> encodedFile(const std::string& path) {
  auto bytes = platform::files::readPath(path);
  if (!bytes) return std::nullopt;
  platform::log("open file", path);
  platform::log("about to encode file", platform::deviceTimeSeconds());
  return platform::base64::encode(*bytes);
}

Value gameForSave(Game& game) {
  // Works on a copy, so the added player list does not end up in the game's own record.
  Value record = game.record;
  // The order is fixed: the current player's id first, then the next player's.
  record["players"] = Value::array({member(member(record, "current_player"), "player_id"),
                                    member(member(record, "next_player"), "player_id")});
  return record;
}

void sendGame(Value params) {
  RequestManager::sendPost(
      KORVANEL_API_UPDATE_GAME, std::move(params), [](const Value&) { gameSavedToServer = true; },
      sendErrorDialog);
}

}  // namespace

constinit const Module kTransactionManagerModule{"game-engine/transaction-manager", {&kRequestManagerModule}, &load};

void TransactionManager::saveProfilePicToServer(const std::string& filename) {
  if (!platform::files::readPath(filename)) return;
  auto file = encodedFile(filename);
  if (!file) return;
  // Picture uploads and game saves share these two flags, so a poll reports on whichever was
  // started last.
  gameSavedToServer = false;
  gameSavedToServerError = false;
  RequestManager::sendPost(KORVANEL_API_PROFILE_PIC, Value{{"file", *file}, {"user_id", userId()}},
                           onUploadPhotoSuccess, onUploadPhotoFailure);
}

void TransactionManager::onUploadPhotoSuccess(const Value& reply) {
  const Value& id = member(reply, "id");
  // Without an id no picture address can be built, so a reply lacking one leaves the profile as it
  // was.
  if (!platform::isPresent(id)) {
    printError("error uploading profile pic.  No file id");
    return;
  }
  // An id of 42 gives the server root followed by "/api/picture/42.png".
  std::string url = RequestManager::root("SERVER_ROOT") + "/api/picture/" + platform::scalarText(id) + ".png";
  if (globalAppUser) {
    // Set before the two saves, so that both the disk copy and the server's profile carry the new
    // address.
    globalAppUser->setProfilePicture(url);
    PlayerSaves::saveUserToDisk(globalAppUser.get());
    PlayerSaves::saveProfileToServer();
  }
  // Asked once so that the new picture lands in the cache; the image itself is not kept.
  if (auto picture = getKorvanelPicture(url, 1).lock()) picture->remove();
  gameSavedToServer = true;
}

void TransactionManager::onUploadPhotoFailure(const Value& reply) { sendErrorDialog(reply); }

void TransactionManager::log(const Value& data) {
  if (data.is_null()) return;
  // Data that is not an object is replaced by an empty one, so just the default fields are sent;
  // null sends nothing.
  Value params = data.is_object() ? data : Value::object();
  RequestManager::sendPost(
      KORVANEL_API_LOG, withDefaults(std::move(params)), [](const Value&) { platform::log("log success"); },
      [](const Value& reply) {
        if (platform::isPresent(reply, "error"))
          platform::log("error logging", platform::scalarText(reply["error"]));
        else
          platform::log("error logging");
      });
}

void TransactionManager::saveGameToServer(Game& game) {
  gameSavedToServer = false;
  sendGame(Value{{"game", gameForSave(game)}});
}

void TransactionManager::saveGameAndImageToServer(Game& game, const std::string& filename) {
  gameSavedToServer = false;
  gameSavedToServerError = false;
  auto file = encodedFile(filename);
  // If the picture cannot be read, the game is not sent either.
  if (!file) return;
  sendGame(Value{{"file", {{"data", *file}, {"ext", "png"}}}, {"game", gameForSave(game)}});
}

void TransactionManager::buyGift(const Value& giftId, const Value& toId, const Value& status) {
  // Offline, the gift is dropped without a message and is not retried.
  if (!Reachability::isConnected()) return;
  // Without a user the object is empty, and the sender's name and picture are looked up in it as
  // missing fields.
  Value me = globalAppUser ? Value{{"name", globalAppUser->getDisplayName()}, {"picture", globalAppUser->getPublicPicture()}}
                           : Value::object();
  sendLogged(KORVANEL_API_SEND_GIFT,
             Value{{"to_user_id", toId},
                   {"from_user_id", userId()},
                   {"from_user_display_name", member(me, "name")},
                   {"from_user_picture", member(me, "picture")},
                   {"gift_catalog_id", giftId},
                   {"status", status.is_null() ? Value("accepted") : status}},
             "gift sent!", "error sending gift");
}

void TransactionManager::reportAbuse(const Value& type, const Value& game) {
  sendLogged(KORVANEL_API_REPORT_ABUSE, withDefaults({{"game", game}, {"type", type}}), "user reported!",
             "error reporting abuse");
}

void TransactionManager::reportPlayer(const Value& playerId, const Value& clear) {
  Value params = withDefaults({{"reported_player", playerId}, {"user_id", userId()}});
  // Only a boolean true adds the field; otherwise it is absent rather than false.
  if (clear == true) params["clear"] = true;
  sendLogged(KORVANEL_API_REPORT_PLAYER, std::move(params), "player reported!", "error reporting abuse");
}

void TransactionManager::like(const Value& featuredId) {
  sendLogged(KORVANEL_API_LIKE_FEATURED_GAME, withDefaults({{"id", featuredId}, {"user_id", userId()}}), "game liked!",
             "error liking featured");
}

void TransactionManager::likePlayer(const Value& playerId) {
  sendLogged(KORVANEL_API_LIKE_PLAYER, withDefaults({{"id", playerId}, {"user_id", userId()}}), "player liked!",
             "error liking player");
}

void TransactionManager::updateFeatured(const Value& game, const Value& result) {
  sendLogged(KORVANEL_API_UPDATE_FEATURED_GAME,
             withDefaults({{"game", game}, {"id", member(currentFeaturedPuzzle, "id")}, {"user_id", userId()},
                           {"win_lose", result}}),
             "game updated!", "error updating featured");
}

void TransactionManager::deleteGame(const Value& game) {
  sendLogged(KORVANEL_API_DELETE_GAME, withDefaults({{"game", game}, {"game_id", member(game, "game_id")}}),
             "game delete!", "error deleting game");
}

void TransactionManager::getUserFromServer() {
  // Both flags are cleared before the user is checked, so a result from an earlier fetch cannot be
  // taken for this one, even when no request goes out.
  userLoaded = false;
  userTimeout = false;
  if (!globalAppUser || !globalAppUser->userValid()) return;
  platform::log("get user with id", userId());
  RequestManager::sendPost(KORVANEL_API_GET_USER, withDefaults({{"user_id", userId()}}), onGetUserSuccess,
                           [](const Value& reply) {
                             platform::log("error getting user from server", platform::getString(reply, "error"));
                             // Set on any failure of the request, so hasTimeout means that the
                             // fetch failed, not strictly that it ran out of time.
                             userTimeout = true;
                           });
}

void TransactionManager::onGetUserSuccess(const Value& reply) {
  // The user may have gone while the request was under way; the reply is then ignored.
  if (!globalAppUser) return;
  globalAppUser->updateUserObject(reply);
  PlayerSaves::saveUserToDisk(globalAppUser.get());
  // Raised last, so code that polls it finds the user already updated and saved to disk.
  userLoaded = true;
  platform::log("setting userLoaded to ", userLoaded);
}

// Blocks the calling thread until the ping is answered or fails. Only status 200 counts as
// connected; a 204 would not.
bool TransactionManager::checkConnection() {
  auto response = platform::http::getBlocking(RequestManager::root("SERVER_ROOT_NON_SECURE") + "/ping");
  platform::log("ping response code", response.status);
  return response.status == 200;
}

bool TransactionManager::isTurnSent() { return gameSavedToServer; }
bool TransactionManager::isTurnSentError() { return gameSavedToServerError; }
bool TransactionManager::userLoadedFromServer() { return userLoaded; }
bool TransactionManager::hasTimeout() { return userTimeout; }

}  // namespace engine
