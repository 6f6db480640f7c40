/*
 * Turns each typed call into a kind name with its arguments, and delivers events to listeners
 * through the loop. The request methods all end in the virtual request(), so a subclass alone
 * decides what a call does. The simulator answers there by changing connected, loggedIn and roomId
 * and calling emit(), which only queues the listeners, so they see the state after the whole
 * request. Order matters: login needs a connection, and joinRoom and publicMessage need a login.
 */
#include "services/multiplayer.h"

#include "platform/core/log.h"
#include "platform/core/loop.h"

namespace services {

using platform::Value;

std::unique_ptr<MultiplayerBinding> MultiplayerBinding::makeSimulator() {
  return std::make_unique<SimulatedMultiplayer>();
}

// The order of the arguments is a contract with request(), which reads them by position: the
// address is argument 1 here and in connect.
void MultiplayerBinding::setupSocketConnection(bool debug, const std::string& address, int port) {
  request("setupSocketConnection", {debug, address, port});
}
void MultiplayerBinding::connect(bool debug, const std::string& address, int port) {
  request("connect", {debug, address, port});
}
void MultiplayerBinding::disconnect() { request("disconnect", Value::array()); }
// The simulator reads userId as argument 0, sessionToken as 1 and zone as 2; it does not use
// appId.
void MultiplayerBinding::login(const Value& userId, const std::string& sessionToken, const std::string& zone,
                               const std::string& appId) {
  request("login", {userId, sessionToken, zone, appId});
}
void MultiplayerBinding::logout() { request("logout", Value::array()); }

void MultiplayerBinding::findRooms(const std::string& variableName, const Value& condition, const Value& value,
                                   const Value& groupId, const Value& limit) {
  request("findRooms", {variableName, condition, value, groupId, limit});
}
void MultiplayerBinding::quickJoinGame(const std::string& variableName, const Value& condition, const Value& value,
                                       const Value& groupId) {
  request("quickJoinGame", {variableName, condition, value, groupId});
}
void MultiplayerBinding::joinRoom(const Value& roomId, const Value& asSpectator) {
  request("joinRoom", {roomId, asSpectator});
}
void MultiplayerBinding::objectMessage(const std::string& cmd, const std::string& json) {
  request("objectMessage", {cmd, json});
}
void MultiplayerBinding::extensionRequest(const std::string& cmd, const std::string& json) {
  request("extensionRequest", {cmd, json});
}
void MultiplayerBinding::publicMessage(const std::string& message) { request("publicMessage", {message}); }
void MultiplayerBinding::userVariables(const Value& variables) { request("userVariables", {variables}); }
void MultiplayerBinding::leaveRoom() { request("leaveRoom", Value::array()); }
void MultiplayerBinding::initBuddyList() { request("initBuddyList", Value::array()); }
void MultiplayerBinding::addBuddy(const Value& userId) { request("addBuddy", {userId}); }
void MultiplayerBinding::removeBuddy(const Value& userId) { request("removeBuddy", {userId}); }
void MultiplayerBinding::blockBuddy(const Value& userId) { request("blockBuddy", {userId}); }
void MultiplayerBinding::goOnline(bool online) { request("goOnline", {online}); }
void MultiplayerBinding::setBuddyVariables() { request("setBuddyVariables", Value::array()); }
void MultiplayerBinding::subscribeRoomGroup(const Value& groupId) { request("subscribeRoomGroup", {groupId}); }
void MultiplayerBinding::unsubscribeRoomGroup(const Value& groupId) { request("unsubscribeRoomGroup", {groupId}); }
void MultiplayerBinding::spectatorToPlayer(const Value& groupId) { request("spectatorToPlayer", {groupId}); }
void MultiplayerBinding::playerToSpectator(const Value& groupId) { request("playerToSpectator", {groupId}); }

void MultiplayerBinding::setListener(const std::string& kind, Listener fn) {
  if (fn) listeners_[kind] = std::move(fn);
  else listeners_.erase(kind);
}
void MultiplayerBinding::setSingleListener(SingleListener fn) { single_ = std::move(fn); }
void MultiplayerBinding::clearListeners() {
  listeners_.clear();
  single_ = nullptr;
}

void MultiplayerBinding::emit(const std::string& kind, Value data) {
  // The listeners as they are now; the call runs on the loop, not inside the request.
  Listener fn;
  // Looked up at the time of the event, so a listener replaced or cleared afterwards still hears
  // events that were already queued.
  if (auto it = listeners_.find(kind); it != listeners_.end()) fn = it->second;
  SingleListener single = single_;
  if (!fn && !single) return;
  // Captures copies and not this, so the queued call does not touch the binding or its listener
  // map when it runs.
  platform::loop().postService([kind, data = std::move(data), fn, single] {
    if (fn) fn(data);
    // The single listener runs second and hears every kind, including kinds that have no listener
    // of their own.
    if (single) single(kind, data.dump());
  });
}

// ---- the simulator ----

Value SimulatedMultiplayer::room(const Value& id) const {
  // Compares values, so the number 1 is the lobby, while 7 gives the name "room 7". The user list
  // holds just the local player.
  bool lobby = id == Value(kLobbyRoomId);
  Value user = {{"name", userName_},
                {"isItMe", true},
                {"variables", Value::array()},
                {"playerIdByRoomId", Value::object()}};
  return {{"id", id},
          {"name", lobby ? std::string("lobby") : "room " + platform::scalarText(id)},
          {"userList", Value::array({user})},
          {"variables", Value::array()}};
}

void SimulatedMultiplayer::request(const std::string& kind, const Value& args) {
  namespace ev = mp_event;
  // Reads a missing argument as null, so a short argument list fails the checks below instead of
  // reading past the end. The static null lets a reference be returned.
  auto arg = [&](std::size_t i) -> const Value& {
    static const Value kNull;
    return i < args.size() ? args[i] : kNull;
  };
  // Both kinds behave alike. The result replaces the earlier state, so an empty address also turns
  // connected false, and the event then carries success false.
  if (kind == "setupSocketConnection" || kind == "connect") {
    connected = arg(1).is_string() && !arg(1).get<std::string>().empty();
    emit(ev::kConnection, {{"success", connected}});
  } else if (kind == "disconnect") {
    // Remembers the state before it is cleared, so that a disconnect without a connection raises
    // no connectionLost event.
    bool was = connected;
    connected = loggedIn = false;
    if (was) emit(ev::kConnectionLost, {{"reason", "manual"}});
  } else if (kind == "login") {
    // Needs a connection, a present user id and a non-empty string token. A refusal leaves
    // loggedIn and roomId as they were.
    bool ok = connected && platform::isPresent(arg(0)) && arg(1).is_string() && !arg(1).get<std::string>().empty();
    if (!ok) {
      emit(ev::kLoginError, {{"errorMessage", connected ? "login refused" : "not connected"}});
      return;
    }
    loggedIn = true;
    userName_ = platform::scalarText(arg(0));
    // Queued ahead of the roomJoin event. roomId is set below before either listener runs, so a
    // login listener already finds the player in the lobby.
    emit(ev::kLogin, {{"user", {{"name", userName_}}}, {"zone", arg(2)}});
    // The server puts every player who logs in into its lobby room.
    roomId = kLobbyRoomId;
    emit(ev::kRoomJoin, room(roomId));
  } else if (kind == "logout") {
    loggedIn = false;
    roomId = nullptr;
    emit(ev::kLogout);
  } else if (kind == "joinRoom") {
    // A refused join keeps the current room, since roomId changes only after this check.
    if (!loggedIn || !platform::isPresent(arg(0))) {
      emit(ev::kRoomJoinError, {{"errorMessage", "cannot join"}});
      return;
    }
    roomId = arg(0);
    emit(ev::kRoomJoin, room(roomId));
  } else if (kind == "quickJoinGame") {
    emit(ev::kRoomJoinError, {{"errorMessage", "no game to join"}});
  } else if (kind == "leaveRoom") {
    // Leaving raises no event; later public messages are dropped until another room is joined.
    roomId = nullptr;
  } else if (kind == "initBuddyList") {
    if (loggedIn) emit(ev::kBuddyListInit, {{"buddyList", Value::array()}});
  } else if (kind == "findRooms") {
    // Answers with an empty list even without a login.
    emit(ev::kRoomFindResult, {{"rooms", Value::array()}});
  } else if (kind == "publicMessage") {
    // Echoes the message to the player's own listeners, with the sender's name and the room. Kinds
    // without a branch here, such as objectMessage, do nothing.
    if (loggedIn && !roomId.is_null())
      emit(ev::kPublicMessage, {{"sender", {{"name", userName_}}}, {"message", arg(0)}, {"room", roomId}});
  }
}

}  // namespace services
