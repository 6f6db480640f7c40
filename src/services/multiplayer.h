#pragma once
// The multiplayer server's client binding: a socket connection (debug flag, address,
// port), disconnect and connect again, log-in with four values, log-out, one call per
// request kind, the connection state, and one listener per event kind. Events also go
// to the single listener when one is set, as the event kind and the event's JSON text
// (the Android form). Events arrive on the loop (Services phase), never inside a call.
//
// Event data are objects with the fields the Android events carry, e.g.
//   "connection" {"success": true}    "connectionLost" {"reason": ".."}
//   "roomJoin" {"id": 1, "name": "lobby", "userList": [...], "variables": [...]}
//   "publicMessage" {"sender": {"name": ..}, "message": ..}
//   "extensionResponse" {"cmd": .., "params": {"dataHolder": {"message": {"object": ..}}}}
//   "buddyListInit" {"buddyList": [...]}
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/value.h"
#include "services/recorder.h"

namespace services {

namespace mp_event {
inline constexpr const char* kConnection = "connection";
inline constexpr const char* kConnectionLost = "connectionLost";
inline constexpr const char* kConnectionRetry = "connectionRetry";
inline constexpr const char* kConnectionResume = "connectionResume";
inline constexpr const char* kLogin = "login";
inline constexpr const char* kLoginError = "loginError";
inline constexpr const char* kLogout = "logout";
inline constexpr const char* kRoomJoin = "roomJoin";
inline constexpr const char* kRoomJoinError = "roomJoinError";
inline constexpr const char* kUserEnterRoom = "userEnterRoom";
inline constexpr const char* kUserExitRoom = "userExitRoom";
inline constexpr const char* kUserCountChange = "userCountChange";
inline constexpr const char* kRoomAdd = "roomAdd";
inline constexpr const char* kRoomRemove = "roomRemove";
inline constexpr const char* kRoomCreationError = "roomCreationError";
inline constexpr const char* kRoomVariablesUpdate = "roomVariablesUpdate";
inline constexpr const char* kRoomFindResult = "roomFindResult";
inline constexpr const char* kSubscribeRoomGroup = "subscribeRoomGroup";
inline constexpr const char* kSpectatorToPlayer = "spectatorToPlayer";
inline constexpr const char* kPlayerToSpectator = "playerToSpectator";
inline constexpr const char* kSpectatorToPlayerError = "spectatorToPlayerError";
inline constexpr const char* kPlayerToSpectatorError = "playerToSpectatorError";
inline constexpr const char* kInvitation = "invitation";
inline constexpr const char* kInvitationReply = "invitationReply";
inline constexpr const char* kInvitationReplyError = "invitationReplyError";
inline constexpr const char* kPublicMessage = "publicMessage";
inline constexpr const char* kPrivateMessage = "privateMessage";
inline constexpr const char* kObjectMessage = "objectMessage";
inline constexpr const char* kExtensionResponse = "extensionResponse";
inline constexpr const char* kBuddyMessage = "buddyMessage";
inline constexpr const char* kBuddyListInit = "buddyListInit";
inline constexpr const char* kBuddyAdd = "buddyAdd";
inline constexpr const char* kBuddyRemove = "buddyRemove";
inline constexpr const char* kBuddyBlock = "buddyBlock";
inline constexpr const char* kBuddyOnlineStatusUpdate = "buddyOnlineStatusUpdate";
inline constexpr const char* kBuddyVariablesUpdate = "buddyVariablesUpdate";
inline constexpr const char* kBuddyError = "buddyError";
}  // namespace mp_event

class MultiplayerBinding {
 public:
  using Listener = std::function<void(const platform::Value& event)>;
  using SingleListener = std::function<void(const std::string& type, const std::string& json)>;

  virtual ~MultiplayerBinding() = default;

  // Connection and log-in. The outcomes arrive as events.
  void setupSocketConnection(bool debug, const std::string& address, int port);
  void connect(bool debug, const std::string& address, int port);
  void disconnect();
  void login(const platform::Value& userId, const std::string& sessionToken, const std::string& zone,
             const std::string& appId);
  void logout();
  // true/false or 1/0, as the binding reports it.
  virtual platform::Value connectionState() = 0;

  // One call per request kind; arguments pass on unchanged.
  void findRooms(const std::string& variableName, const platform::Value& condition, const platform::Value& value,
                 const platform::Value& groupId, const platform::Value& limit);
  void quickJoinGame(const std::string& variableName, const platform::Value& condition, const platform::Value& value,
                     const platform::Value& groupId);
  void joinRoom(const platform::Value& roomId, const platform::Value& asSpectator = platform::Value());
  void objectMessage(const std::string& cmd, const std::string& json);
  void extensionRequest(const std::string& cmd, const std::string& json);
  void publicMessage(const std::string& message);
  void userVariables(const platform::Value& variables);
  void leaveRoom();
  void initBuddyList();
  void addBuddy(const platform::Value& userId);
  void removeBuddy(const platform::Value& userId);
  void blockBuddy(const platform::Value& userId);
  void goOnline(bool online);
  void setBuddyVariables();
  void subscribeRoomGroup(const platform::Value& groupId);
  void unsubscribeRoomGroup(const platform::Value& groupId);
  void spectatorToPlayer(const platform::Value& groupId);
  void playerToSpectator(const platform::Value& groupId);

  // One listener per event kind (a later one replaces it; an empty one removes it).
  void setListener(const std::string& kind, Listener fn);
  void setSingleListener(SingleListener fn);
  void clearListeners();

  static std::unique_ptr<MultiplayerBinding> makeSimulator();

  // Queues an event to its listeners (the bindings and the tests).
  void emit(const std::string& kind, platform::Value data = platform::Value::object());

 protected:
  // Every call above lands here with its kind ("setupSocketConnection", "login",
  // "joinRoom" ...) and its arguments as an array.
  virtual void request(const std::string& kind, const platform::Value& args) = 0;

 private:
  std::map<std::string, Listener> listeners_;
  SingleListener single_;
};

// The local simulator: a connection to a non-empty address succeeds, a log-in with a
// user id and a session token succeeds and puts the player in the lobby room (as the
// real server does at log-in), joins join, leaves leave, the buddy list is empty.
class SimulatedMultiplayer : public MultiplayerBinding {
 public:
  platform::Value connectionState() override { return connected; }
  bool connected = false;
  bool loggedIn = false;
  platform::Value roomId;
  static constexpr int kLobbyRoomId = 1;

 protected:
  void request(const std::string& kind, const platform::Value& args) override;

 private:
  platform::Value room(const platform::Value& id) const;
  std::string userName_;
};

// Records every call (the session token included, for the test to check).
class FakeMultiplayer : public MultiplayerBinding, public Recorder {
 public:
  platform::Value connectionState() override { return state; }
  platform::Value state = false;

 protected:
  void request(const std::string& kind, const platform::Value& args) override { record(kind, args); }
};

}  // namespace services
