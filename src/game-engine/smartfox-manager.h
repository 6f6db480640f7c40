#pragma once
// The client of the maker's real-time multiplayer server, over the platform's binding.
// It runs only when CONNECT_TO_SMARTFOX is on (it is off in this game). One module table:
// all state is on the class. Events arrive from the binding on the loop.
#include <functional>
#include <map>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace services {
class MultiplayerBinding;
}

namespace engine {

using platform::Value;

// Build settings of the multiplayer client; the switch CONNECT_TO_SMARTFOX is with the
// other build settings (game-engine/build-settings.h).
inline int SMARTFOX_SERVER_PORT = 9933;
inline bool SMARTFOX_DEBUG_ENABLED = false;

class SmartFoxManager {
 public:
  using Callback = std::function<void()>;
  using ValueCallback = std::function<void(const Value&)>;
  // The seven forwarded events pass one or two values (an event, a reason, a sender's
  // name and a message, a command and a message).
  using Listener = std::function<void(const Value& first, const Value& second)>;

  static void init();
  static void connect(Callback success, Callback failure);
  static void reconnect(Callback success, Callback failure);
  static void login(Callback success, Callback failure);
  static void logout();
  static bool isLoggedIn() { return loggedIn; }
  static bool isConnected();
  static void setListener(const std::string& requestType, Listener callback);
  static void initCallbacks();

  static void sendFindRoomsRequest(const std::string& variableName, const Value& condition, const Value& value,
                                   const Value& groupId, const Value& limit, ValueCallback success,
                                   ValueCallback failure);
  static void sendQuickJoinGameRequest(const std::string& variableName, const Value& condition, const Value& value,
                                       const Value& groupId, ValueCallback success, ValueCallback failure);
  static void sendJoinRoomRequest(const Value& roomId, const Value& asSpectator, ValueCallback success,
                                  ValueCallback failure);
  static void sendRejoinRoomRequest();
  static void sendObjectMessageRequest(const std::string& cmd, const Value& message = Value());
  static void sendExtensionRequest(const std::string& cmd, const Value& message = Value());
  static void sendPublicMessageRequest(const std::string& message);
  static void sendUserVariablesRequest(const Value& message);
  static void sendLeaveRoomRequest();
  static void sendInitBuddyListRequest();
  static void sendAddBuddyRequest(const Value& userId);
  static void sendRemoveBuddyRequest(const Value& userId);
  static void sendBlockBuddyRequest(const Value& userId);
  static void sendGoOnlineRequest(bool isOnline);
  static void sendSetBuddyVariablesRequest();
  static void sendSubscribeRoomGroupRequest(const Value& groupId);
  static void sendUnsubscribeRoomGroupRequest(const Value& groupId);
  static void sendSpectatorToPlayerRequest(const Value& groupId);
  static void sendPlayerToSpectatorRequest(const Value& groupId);

  // The Android single event: a type and the event's JSON text.
  static void onSmartFoxEvent(const std::string& type, const std::string& json);

  // State.
  static inline bool spectator = true;
  static inline Value currentRoomId;
  static inline bool loggedIn = false;
  static inline bool reconnectAttempt = false;
  static inline std::map<std::string, Listener> listeners;
  static inline Callback loginSuccessCallback, loginFailureCallback;
  static inline ValueCallback roomJoinSuccessCallback, roomJoinFailureCallback;
  static inline ValueCallback roomFindSuccessCallback, roomFindFailureCallback;
  static inline Callback reconnectSuccessCallback, reconnectFailureCallback;
  static inline Callback connectSuccessCallback, connectFailureCallback;

  // What the application wires in: the lobby scene, the configuration's values.
  static inline std::function<void()> showLobby;
  static inline std::function<Value(const char* key, const Value& def)> configValue;

  // Event handlers (the binding's events, by kind).
  static void onConnection(const Value& success);
  static void onLogin();
  static void onLoginError();
  static void onLogout();
  static void onRoomJoin(const Value& room);
  static void onRoomJoinError();
  static void onRoomFindResult(const Value& rooms);
  static void onBuddyListInit(const Value& event);
  static void forward(const char* kind, const Value& first, const Value& second = Value());

 private:
  static services::MultiplayerBinding* binding();
  static std::string config(const char* key, const char* def);
};

// Back to the state before init (the module's load step).
void loadSmartFoxModule();
extern const Module kSmartFoxManagerModule;

}  // namespace engine
