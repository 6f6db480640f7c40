/*
 * Turns the multiplayer binding's events into calls on stored callbacks and listeners, and the
 * game's requests into calls on the binding. init registers for events and empties the listener
 * table, so it comes before setListener; connecting, logging in and joining a room follow, each
 * answered later by an event. Events come in through one listener per kind or, on Android, through
 * a single listener with JSON text, and both ways meet in dispatch, which reshapes user and room
 * data before handing it on. The static state ties the steps together: after a reconnect, a new
 * login leads back into the room in currentRoomId. Without a binding, requests are dropped.
 */
#include "game-engine/smartfox-manager.h"

#include <set>

#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/friend-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/request-manager.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "services/multiplayer.h"
#include "services/registry.h"

namespace engine {

using platform::log;
using platform::member;
namespace ev = services::mp_event;

namespace {

// Null when no user is loaded or the user has no id yet, so callers pass null on rather than an
// invented id.
Value userIdValue() {
  if (!globalAppUser) return Value();
  auto id = globalAppUser->getUserId();
  return id ? Value(*id) : Value();
}

// name -> val of a list of {name, val} entries.
Value variablesMap(const Value& list) {
  // A list that is not an array gives an empty object, and entries without a text name are
  // skipped. A repeated name keeps its last value: score 5 followed by score 8 gives {"score": 8}.
  Value out = Value::object();
  if (!list.is_array()) return out;
  for (const auto& v : list)
    if (v.is_object() && v.contains("name") && v["name"].is_string()) out[v["name"].get<std::string>()] = member(v, "val");
  return out;
}

// A user's variables by name and its player id in the given room.
void describeUser(Value& user, const Value& roomId) {
  if (!user.is_object()) return;
  // The raw list stays in place; the map by name is added beside it.
  if (user.contains("variables")) user["userVariables"] = variablesMap(user["variables"]);
  const Value& ids = member(user, "playerIdByRoomId");
  // JSON object keys are text, so the room id is turned into text for the lookup: in room 7, the
  // entry {"7": 2} gives playerId 2.
  std::string key = platform::scalarText(roomId);
  if (ids.is_object() && ids.contains(key)) user["playerId"] = ids[key];
  // 1 for the local user, as the binding flags it; the player model tests for 1.
  const Value& me = member(user, "isItMe");
  // Written for each user object, so a missing or false flag becomes 0 and the field can be read
  // without a check.
  user["isItMe"] = (me == Value(true) || me == Value(1)) ? 1 : 0;
}

// Changes the entries in place; the caller's list must be the one inside the event that is passed
// on.
void describeUsers(Value& list, const Value& roomId) {
  if (!list.is_array()) return;
  for (auto& u : list) describeUser(u, roomId);
}

// Follows the keys one level at a time. A pointer is used because a reference cannot be moved on
// to the next level. The result may lie inside v, so v must outlive its use.
const Value& path(const Value& v, std::initializer_list<const char*> keys) {
  const Value* cur = &v;
  for (const char* k : keys) cur = &member(*cur, k);
  return *cur;
}

// Null, false and a numeric zero count as failure, and everything else as success, even an empty
// text or the text "0". Zero needs its own test because a number does not compare equal to a
// boolean.
bool isSuccess(const Value& v) {
  if (v.is_null() || v == Value(false)) return false;
  if (v.is_number() && v.get<double>() == 0) return false;
  return true;
}

// Handles one event in the form the Android binding gives it; `single` is the Android
// single event, whose table has no entries for the events that only log.
void dispatch(const std::string& type, Value data, bool single) {
  using M = SmartFoxManager;
  // The handlers that take no data drop the event's contents here; for them the kind alone is the
  // message.
  if (type == ev::kConnection) return M::onConnection(member(data, "success"));
  if (type == ev::kLogin) return M::onLogin();
  if (type == ev::kLogout) return M::onLogout();
  if (type == ev::kLoginError) return M::onLoginError();
  if (type == ev::kRoomJoinError) return M::onRoomJoinError();
  if (type == ev::kRoomJoin) {
    if (data.is_object()) {
      // A copy, since data itself gains new fields below while the id is still needed.
      Value id = member(data, "id");
      if (data.contains("userList")) describeUsers(data["userList"], id);
      if (data.contains("variables")) data["roomVariables"] = variablesMap(data["variables"]);
    }
    return M::onRoomJoin(data);
  }
  if (type == ev::kUserEnterRoom || type == ev::kUserExitRoom) {
    if (data.is_object()) {
      Value id = member(data, "id");
      // Only an entering user's event has its variables mapped by name; the nested user is
      // described for both kinds, so an exit still carries isItMe and the player id.
      if (type == ev::kUserEnterRoom && data.contains("variables"))
        data["userVariables"] = variablesMap(data["variables"]);
      if (data.contains("user")) describeUser(data["user"], id);
    }
    // The whole event goes out as the first value; the second stays null.
    return M::forward(type.c_str(), data);
  }
  // The listener gets the command first and then the payload, unwrapped from the four layers
  // around it, so it never sees the event's own nesting.
  if (type == ev::kExtensionResponse)
    return M::forward(ev::kExtensionResponse, member(data, "cmd"), path(data, {"params", "dataHolder", "message", "object"}));
  if (type == ev::kPublicMessage || type == ev::kPrivateMessage)
    return M::forward(type.c_str(), path(data, {"sender", "name"}), member(data, "message"));
  // Here the command is wrapped as well, so both values are dug out of the message.
  if (type == ev::kObjectMessage)
    return M::forward(ev::kObjectMessage, path(data, {"message", "dataHolder", "cmd", "object"}),
                      path(data, {"message", "dataHolder", "message", "object"}));
  if (type == ev::kConnectionLost) {
    // Cleared before the listener runs, so a listener that asks isLoggedIn gets false.
    M::loggedIn = false;
    if (M::listeners.count(ev::kConnectionLost))
      M::listeners[ev::kConnectionLost](member(data, "reason"), Value());
    else
      log("no listener for onConnectionLostInternal");
    return;
  }
  if (type == ev::kBuddyListInit) {
    // Buddies are described outside a room, hence the null room id.
    if (data.is_object() && data.contains("buddyList")) describeUsers(data["buddyList"], Value());
    return M::onBuddyListInit(data);
  }
  // Kinds handled above work for both forms of event; those below are reached only through the
  // listeners registered per kind.
  if (single) return;  // the single event has no other entries
  if (type == ev::kConnectionRetry || type == ev::kConnectionResume) return printError("we are trying to reconnect");
  if (type == ev::kRoomFindResult) return M::onRoomFindResult(member(data, "rooms"));
  if (type == ev::kSpectatorToPlayer) {
    M::spectator = false;
    return;
  }
  if (type == ev::kPlayerToSpectator) {
    M::spectator = true;
    return;
  }
  // A refused switch leaves spectator as it was; returning here also keeps the two errors out of
  // the log.
  if (type == ev::kSpectatorToPlayerError || type == ev::kPlayerToSpectatorError) return;
  // Kinds that are registered but have no handler, such as kRoomAdd, end here and are only logged.
  log(type);
}

// The kinds initCallbacks registers one by one. A kind newly handled in dispatch must also stand
// here, or it will not arrive where the single listener is not used.
const char* const kAllEvents[] = {
    ev::kConnection,        ev::kConnectionLost,         ev::kConnectionRetry,       ev::kConnectionResume,
    ev::kLogin,             ev::kLoginError,             ev::kLogout,                ev::kRoomJoin,
    ev::kRoomJoinError,     ev::kUserEnterRoom,          ev::kUserExitRoom,          ev::kUserCountChange,
    ev::kRoomAdd,           ev::kRoomRemove,             ev::kRoomCreationError,     ev::kRoomVariablesUpdate,
    ev::kRoomFindResult,    ev::kSubscribeRoomGroup,     ev::kSpectatorToPlayer,     ev::kPlayerToSpectator,
    ev::kSpectatorToPlayerError, ev::kPlayerToSpectatorError, ev::kInvitation,       ev::kInvitationReply,
    ev::kInvitationReplyError, ev::kPublicMessage,       ev::kPrivateMessage,        ev::kObjectMessage,
    ev::kExtensionResponse, ev::kBuddyMessage,           ev::kBuddyListInit,         ev::kBuddyAdd,
    ev::kBuddyRemove,       ev::kBuddyBlock,             ev::kBuddyOnlineStatusUpdate, ev::kBuddyVariablesUpdate,
    ev::kBuddyError,
};

// Does nothing until the application has set showLobby, which loadSmartFoxModule empties.
void showLobbyScene() {
  if (SmartFoxManager::showLobby) SmartFoxManager::showLobby();
}

// Two things can be absent, the hook and the token it returns; both give an empty text.
std::string sessionTokenText() {
  if (!RequestManager::sessionToken) return {};
  return RequestManager::sessionToken().value_or("");
}

}  // namespace

services::MultiplayerBinding* SmartFoxManager::binding() { return services::get<services::MultiplayerBinding>(); }

// A value that is not text, such as a number, is ignored in favour of the default.
std::string SmartFoxManager::config(const char* key, const char* def) {
  Value v = configValue ? configValue(key, def) : Value(def);
  return v.is_string() ? v.get<std::string>() : std::string(def ? def : "");
}

// ---------------------------------------------------------------- connection and log-in

void SmartFoxManager::init() {
  spectator = true;
  // Empties the listener table, so listeners set before init are lost. The stored callbacks and
  // reconnectAttempt are left alone; loadSmartFoxModule is what clears those.
  initCallbacks();
  currentRoomId = Value();
  loggedIn = false;
}

void SmartFoxManager::connect(Callback success, Callback failure) {
  // Stored before the binding is called, so they are in place however soon the answer reaches
  // onConnection. With no binding, neither is called.
  connectSuccessCallback = std::move(success);
  connectFailureCallback = std::move(failure);
  if (auto* b = binding()) b->setupSocketConnection(SMARTFOX_DEBUG_ENABLED, config(SMARTFOX_IP_CONFIG, ""), SMARTFOX_SERVER_PORT);
}

void SmartFoxManager::reconnect(Callback success, Callback failure) {
  // Makes the next onLogin rejoin currentRoomId. This method does not log in again itself: the
  // success callback has to call login for the rejoin to happen.
  reconnectAttempt = true;
  reconnectSuccessCallback = std::move(success);
  reconnectFailureCallback = std::move(failure);
  loggedIn = false;
  std::string address = config(SMARTFOX_IP_CONFIG, "dummy");
  if (auto* b = binding()) {
    // The old connection is closed before the new one is opened.
    b->disconnect();
    b->connect(SMARTFOX_DEBUG_ENABLED, address, SMARTFOX_SERVER_PORT);
  }
}

void SmartFoxManager::login(Callback success, Callback failure) {
  loginSuccessCallback = std::move(success);
  loginFailureCallback = std::move(failure);
  // The hook may be unset, and calling an empty std::function would throw; an empty id is sent
  // instead.
  std::string appId = RequestManager::appId ? RequestManager::appId() : std::string();
  if (auto* b = binding()) b->login(userIdValue(), sessionTokenText(), config(ZONE_CONFIG, "korvanel"), appId);
}

void SmartFoxManager::logout() {
  if (auto* b = binding()) b->logout();
  // Cleared at once, without waiting for the kLogout event, and also when there is no binding.
  loggedIn = false;
}

bool SmartFoxManager::isConnected() {
  auto* b = binding();
  return b && isSuccess(b->connectionState());
}

// One listener per kind: a second call replaces the first. Only kinds that dispatch passes to the
// table reach it, so a listener set for kLogin is not called.
void SmartFoxManager::setListener(const std::string& requestType, Listener callback) {
  listeners[requestType] = std::move(callback);
}

void SmartFoxManager::initCallbacks() {
  listeners.clear();
  auto* b = binding();
  if (!b) return;
  b->clearListeners();
  if (platform::device::isAndroid()) {
    b->setSingleListener(&SmartFoxManager::onSmartFoxEvent);
    return;
  }
  // Each closure holds its own copy of the kind and passes single as false, so the full set of
  // cases in dispatch applies.
  for (const char* kind : kAllEvents) {
    std::string k = kind;
    b->setListener(k, [k](const Value& event) { dispatch(k, event, false); });
  }
}

void SmartFoxManager::onSmartFoxEvent(const std::string& type, const std::string& json) {
  Value data = platform::parseJson(json);
  // Unreadable JSON becomes an empty object, so the kind still counts: a kLogout with broken text
  // still clears loggedIn.
  if (data.is_discarded()) data = Value::object();
  dispatch(type, std::move(data), true);
}

// ---------------------------------------------------------------- events

void SmartFoxManager::onConnection(const Value& success) {
  bool ok = isSuccess(success);
  // The outcome picks the pair, and a reconnect callback goes before the connect one. Held as a
  // copy, so a callback that calls connect or reconnect again can replace the stored one without
  // destroying the function that is running.
  Callback cb = ok ? (reconnectSuccessCallback ? reconnectSuccessCallback : connectSuccessCallback)
                   : (reconnectFailureCallback ? reconnectFailureCallback : connectFailureCallback);
  if (cb) return cb();
  // A failed first connection is a failure, never a quiet way into the lobby.
  if (!ok) return printError("multiplayer connection failed");
  showLobbyScene();
}

void SmartFoxManager::onLogin() {
  // Runs before the rejoin test below: if the callback joins a room itself, that request clears
  // reconnectAttempt and the old room is not rejoined. loggedIn is still false while it runs.
  if (loginSuccessCallback) loginSuccessCallback();
  loggedIn = true;
  if (reconnectAttempt) sendRejoinRoomRequest();
}

void SmartFoxManager::onLogout() { loggedIn = false; }

void SmartFoxManager::onLoginError() {
  loggedIn = false;
  if (loginFailureCallback) loginFailureCallback();
}

void SmartFoxManager::onRoomJoin(const Value& room) {
  // Stored before the callback, so an extension request sent from inside it already carries the
  // new room's id.
  currentRoomId = member(room, "id");
  if (roomJoinSuccessCallback) return roomJoinSuccessCallback(room);
  printError("no room join success callback");
  showLobbyScene();
}

void SmartFoxManager::onRoomJoinError() {
  // The callback takes a value, but the error event's details are not passed this far; false
  // stands for the failure.
  if (roomJoinFailureCallback) return roomJoinFailureCallback(false);
  printError("no onRoomJoinError callback");
  showLobbyScene();
}

void SmartFoxManager::onRoomFindResult(const Value& rooms) {
  if (roomFindSuccessCallback) roomFindSuccessCallback(rooms);
}

void SmartFoxManager::onBuddyListInit(const Value& event) { FriendManager::setBuddyList(member(event, "buddyList")); }

void SmartFoxManager::forward(const char* kind, const Value& first, const Value& second) {
  // Looked up with find, because operator[] would add an empty entry for each kind nobody listens
  // to. An event without a listener is dropped silently.
  auto it = listeners.find(kind);
  if (it != listeners.end() && it->second) it->second(first, second);
}

// ---------------------------------------------------------------- requests

void SmartFoxManager::sendFindRoomsRequest(const std::string& variableName, const Value& condition, const Value& value,
                                           const Value& groupId, const Value& limit, ValueCallback success,
                                           ValueCallback failure) {
  roomFindSuccessCallback = std::move(success);
  roomFindFailureCallback = std::move(failure);
  if (auto* b = binding()) b->findRooms(variableName, condition, value, groupId, limit);
}

void SmartFoxManager::sendQuickJoinGameRequest(const std::string& variableName, const Value& condition,
                                               const Value& value, const Value& groupId, ValueCallback success,
                                               ValueCallback failure) {
  // An explicit join ends the pending return to the old room; otherwise the next login would send
  // a rejoin as well.
  reconnectAttempt = false;
  roomJoinSuccessCallback = std::move(success);
  roomJoinFailureCallback = std::move(failure);
  if (auto* b = binding()) b->quickJoinGame(variableName, condition, value, groupId);
}

void SmartFoxManager::sendJoinRoomRequest(const Value& roomId, const Value& asSpectator, ValueCallback success,
                                          ValueCallback failure) {
  // Cleared for the same reason as in sendQuickJoinGameRequest: the room asked for now takes the
  // place of the one to rejoin.
  reconnectAttempt = false;
  roomJoinSuccessCallback = std::move(success);
  roomJoinFailureCallback = std::move(failure);
  if (auto* b = binding()) b->joinRoom(roomId, asSpectator);
}

void SmartFoxManager::sendRejoinRoomRequest() {
  // Sets no callbacks, so the answer goes to those of the last join request, which therefore may
  // run more than once.
  if (auto* b = binding()) b->joinRoom(currentRoomId);
}

void SmartFoxManager::sendObjectMessageRequest(const std::string& cmd, const Value& message) {
  // Only null is replaced by an empty object; an array or a plain value is sent as it is.
  Value m = message.is_null() ? Value::object() : message;
  if (auto* b = binding()) b->objectMessage(cmd, m.dump());
}

void SmartFoxManager::sendExtensionRequest(const std::string& cmd, const Value& message) {
  // Must be an object, since fields are added below; any other value is replaced by an empty one.
  // The two ids overwrite fields of the same name: {"x": 1} sent in room 7 by user 42 goes out
  // with x 1, room_id 7 and user_id 42. Outside a room, room_id is not added, while user_id is
  // written even when null.
  Value m = message.is_object() ? message : Value::object();
  if (!currentRoomId.is_null()) m["room_id"] = currentRoomId;
  m["user_id"] = userIdValue();
  if (auto* b = binding()) b->extensionRequest(cmd, m.dump());
}

// Calls the binding if there is one and otherwise does nothing; PASS_ON(leaveRoom) becomes
// b->leaveRoom(). It expands to a bare if, so an else written after it would attach to that if.
#define PASS_ON(call, ...) \
  if (auto* b = binding()) b->call(__VA_ARGS__)
void SmartFoxManager::sendPublicMessageRequest(const std::string& message) { PASS_ON(publicMessage, message); }
void SmartFoxManager::sendUserVariablesRequest(const Value& message) { PASS_ON(userVariables, message); }
void SmartFoxManager::sendLeaveRoomRequest() { PASS_ON(leaveRoom); }
void SmartFoxManager::sendInitBuddyListRequest() { PASS_ON(initBuddyList); }
void SmartFoxManager::sendAddBuddyRequest(const Value& userId) { PASS_ON(addBuddy, userId); }
void SmartFoxManager::sendRemoveBuddyRequest(const Value& userId) { PASS_ON(removeBuddy, userId); }
void SmartFoxManager::sendBlockBuddyRequest(const Value& userId) { PASS_ON(blockBuddy, userId); }
void SmartFoxManager::sendGoOnlineRequest(bool isOnline) { PASS_ON(goOnline, isOnline); }
void SmartFoxManager::sendSetBuddyVariablesRequest() { PASS_ON(setBuddyVariables); }
void SmartFoxManager::sendSubscribeRoomGroupRequest(const Value& groupId) { PASS_ON(subscribeRoomGroup, groupId); }
void SmartFoxManager::sendUnsubscribeRoomGroupRequest(const Value& groupId) { PASS_ON(unsubscribeRoomGroup, groupId); }
// Only asks: spectator changes when the kSpectatorToPlayer event is dispatched, not here.
void SmartFoxManager::sendSpectatorToPlayerRequest(const Value& groupId) { PASS_ON(spectatorToPlayer, groupId); }
void SmartFoxManager::sendPlayerToSpectatorRequest(const Value& groupId) { PASS_ON(playerToSpectator, groupId); }
#undef PASS_ON

// ---------------------------------------------------------------- module

void loadSmartFoxModule() {
  // Puts the static state back by hand, because it lives as long as the process and would
  // otherwise carry over into the next load. New state or callbacks added to the class need a line
  // here too. The binding is not touched; init does the registering.
  SmartFoxManager::spectator = true;
  SmartFoxManager::currentRoomId = Value();
  SmartFoxManager::loggedIn = false;
  SmartFoxManager::reconnectAttempt = false;
  SmartFoxManager::listeners.clear();
  SmartFoxManager::loginSuccessCallback = SmartFoxManager::loginFailureCallback = nullptr;
  SmartFoxManager::roomJoinSuccessCallback = SmartFoxManager::roomJoinFailureCallback = nullptr;
  SmartFoxManager::roomFindSuccessCallback = SmartFoxManager::roomFindFailureCallback = nullptr;
  SmartFoxManager::reconnectSuccessCallback = SmartFoxManager::reconnectFailureCallback = nullptr;
  SmartFoxManager::connectSuccessCallback = SmartFoxManager::connectFailureCallback = nullptr;
  SmartFoxManager::showLobby = nullptr;
  // The default source of settings. The application may replace it, but only after this step,
  // which would overwrite an earlier choice.
  SmartFoxManager::configValue = [](const char* key, const Value& def) { return ConfigManager::getValue(key, def); };
}

// constinit has the compiler check that this is initialised as a constant, so its address and
// contents do not depend on the order in which source files are initialised.
constinit const Module kSmartFoxManagerModule{"game-engine/smartfox-manager",
                                              {&kFriendManagerModule, &kRequestManagerModule}, &loadSmartFoxModule};

}  // namespace engine
