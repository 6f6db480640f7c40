// The connect sequence: configuration, rules, version check, billing, the player fetched
// or created, and the lobby. A chain of callbacks on the main thread; every failure ends
// in a dialog, and each "Retry" starts again from the configuration download.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "game-engine/api-manager.h"
#include "game-engine/application.h"
#include "game-engine/build-settings.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/helpers.h"
#include "game-engine/notification-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/reachability.h"
#include "game-engine/request-manager.h"
#include "game-engine/smartfox-manager.h"
#include "game-engine/sound-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"

namespace engine {

namespace {

constexpr const char* kNoConnection = "You must be connected to the internet to play";

// Replies and dialog answers come later; the application they were meant for may be
// gone by then (tests end runs), so each goes through the global.
template <typename Fn>
ReplyCallback toApplication(Fn fn) {
  return [fn](const Value& reply) {
    if (application) fn(*application, reply);
  };
}

void showOneButtonDialog(const std::string& title, const std::string& message, const std::string& button,
                         void (*answered)(Application&)) {
  platform::dialogs::show(title, message, {button}, false, [answered](const platform::dialogs::Result&) {
    if (application) answered(*application);
  });
}

void downloadConfiguration() {
  ConfigManager::retreiveRemoteParams(toApplication([](Application& a, const Value& r) { a.loadConfigSuccess(r); }),
                                      toApplication([](Application& a, const Value&) { a.loadFailure(); }));
}

void showScene(const std::string& path) {
  if (!sceneManager || path.empty()) return platform::log("Application: no scene to show");
  sceneManager->show(path);
}

// A version read as one decimal number; nothing for a text that is not one ("1.0.0", "nan").
std::optional<double> decimalVersion(const Value& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  const std::string& text = v.get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string errorText(const Value& reply) { return platform::scalarText(platform::member(reply, "error")); }

// The server refused the stored player's credentials: none is held, or it said 401. A
// request that got no reply says nothing about them.
bool credentialsRefused() {
  int status = RequestManager::replyStatus();
  if (status == 0) return false;
  Value token = UserDefaults::getValue(UserDefaults::SESSION_TOKEN_KEY);
  bool held = token.is_string() && !token.get_ref<const std::string&>().empty();
  return !held || status == 401;
}

// "user.dat" copied under a name nothing reads, before a record replaces it; true when
// there was none or it is kept.
bool keepRecordAside() {
  if (!platform::files::exists("", USER_DATA_FILENAME)) return true;
  auto bytes = platform::files::read("", USER_DATA_FILENAME);
  for (int n = 1; bytes && n <= 1000; ++n) {
    std::string name = "replaced-user-" + std::to_string(n) + ".dat";
    if (platform::files::exists("", name)) continue;
    if (!platform::files::write("", name, *bytes)) break;
    platform::log("old player record kept as", name);
    return true;
  }
  platform::log("could not keep the old player record", USER_DATA_FILENAME);
  return false;
}

void showCredentialsRefusedDialog();

// The refused player's record is kept aside and its purchase ledger, a saved section,
// goes on with the new record; the player's own kept keys do not.
void startAsNewPlayer(Application& app) {
  platform::log("starting as a new player");
  if (!keepRecordAside()) return showCredentialsRefusedDialog();
  PlayerSaves::removeSyncFile();
  UserDefaults::remove(UserDefaults::SESSION_TOKEN_KEY);
  UserDefaults::remove(UserDefaults::USER_ID_KEY);
  globalAppUser = app.newUser();
  app.fetchingKeptPlayer = false;
  app.createUserOnServer();
}

void showCredentialsRefusedDialog() {
  platform::dialogs::show("Account Error", "This device can no longer sign in as this player", {"Retry", "New Player"},
                          false, [](const platform::dialogs::Result& r) {
                            if (!application) return;
                            if (r.index == 2) return startAsNewPlayer(*application);
                            application->onConnectionErrorDialogDismissed();
                          });
}

// A failed player request: a refusal of this app version with its store link, else the
// connection dialog.
void playerRequestFailed(Application& app, const char* line, const Value& reply, bool storedCredentials) {
  platform::log(line, errorText(reply));
  if (!platform::isPresent(platform::member(reply, "upgrade_url"))) {
    if (storedCredentials && credentialsRefused()) return showCredentialsRefusedDialog();
    // The server's refusal of the stored credentials says more than "no connection".
    std::string error = errorText(reply);
    if (!storedCredentials || !platform::member(reply, "error").is_string() || error.empty() ||
        error == NO_CONNECTION_ERROR || error == PARSE_ERROR)
      return app.loadFailure();
    return showOneButtonDialog("Connection Error", error, "Retry",
                               [](Application& a) { a.onConnectionErrorDialogDismissed(); });
  }
  upgradeUrl = platform::scalarText(platform::member(reply, "upgrade_url"));
  showOneButtonDialog("New Version", errorText(reply), "OK", [](Application&) { openUrl(upgradeUrl); });
}

// With the player known: join the multiplayer lobby, the welcome scene, or the lobby.
void arrive(Application& app, bool fetched) {
  if (fetched) {
    if (app.connectToSmartFox) return app.connectToSmartFoxLobby();
    if (!firstSessionComplete && track) track->logEvent(FIRST_LOAD_COMPLETE);
    if (USER_LOGIN_REQUIRED && !(globalAppUser && globalAppUser->isLoggedIn())) {
      platform::log("not logged in");
      return showScene(app.welcomeScenePath());
    }
  } else {
    if (USER_LOGIN_REQUIRED) return showScene(app.welcomeScenePath());
    if (app.connectToSmartFox) return app.connectToSmartFoxLobby();
  }
  app.checkTapjoyAward();
  showScene(app.arrivalScenePath());
}

void loginToLobby() {
  SmartFoxManager::roomJoinSuccessCallback = toApplication([](Application& a, const Value& room) {
    a.lobbyJoinedSuccess(room);
  });
  SmartFoxManager::login(
      [] {
        if (application) application->smartfoxLoginSuccess();
      },
      [] {
        if (application) application->smartfoxLoginFailure();
      });
}

void showMultiplayerError(const std::string& title) {
  showOneButtonDialog(title, kNoConnection, "Retry", [](Application& a) { a.onLobbyJoinErrorDialogDismissed(); });
}

}  // namespace

void Application::connect() {
  if (!firstSessionComplete && track) track->logEvent(FIRST_LOAD_START);
  connectToSmartFox = CONNECT_TO_SMARTFOX;
  if (!SmartFoxManager::showLobby)
    SmartFoxManager::showLobby = [] {
      if (application) showScene(application->lobbyScenePath());
    };

  if (!Reachability::isConnected()) {
    if (!OFFLINE_ENABLED) {
      printError("No connection and no OFFLINE_MODE");
    } else if (!ConfigManager::hasLocalConfiguration()) {
      printError("we don't have a local config so need server connection");
    } else if (ConfigManager::loadLocalConfiguration()) {
      return loadConfigSuccess(Value());
    }
  }
  if (!ConfigManager::areParamsReceived()) downloadConfiguration();
}

void Application::loadConfigSuccess(const Value&) {
  // A reply without a configuration, with none held from before, leaves no rules to play by.
  if (!ConfigManager::areParamsReceived()) {
    platform::log("Application:loadConfigSuccess: no configuration in the reply");
    return loadFailure();
  }
  if (definesProcessConfig()) {
    platform::log("Application:loadConfigSuccess");
    processConfig();
  }
  NotificationManager::scheduleLocalNotifs();
  if (checkVersion())
    initUser();
  else
    printError("New version required");
  // Both replace what an earlier attempt registered: a retry never adds a listener.
  PurchaseManager::initBilling();
  if (connectToSmartFox) SmartFoxManager::init();
}

void Application::loadFailure() {
  showOneButtonDialog("Connection Error", kNoConnection, "Retry",
                      [](Application& a) { a.onConnectionErrorDialogDismissed(); });
}

void Application::onConnectionErrorDialogDismissed() {
  platform::log("onConnectionErrorDialogDismissed: refresh pushed");
  downloadConfiguration();
}

bool Application::checkVersion() {
  Value minimum = ConfigManager::getValue(MIN_VERSION_CONFIG, "1.0");
  const std::string& current = platform::device::facts().appVersion;
  platform::log("minVersion", platform::scalarText(minimum));
  platform::log("currentVersion", current);
  if (minimum.is_boolean() && !minimum.get<bool>()) return true;
  auto min = decimalVersion(minimum);
  auto app = decimalVersion(Value(current));
  if (!min || !app) {
    // Not comparable as decimals: the server's own check refuses a version it no longer takes.
    platform::log("version not comparable; no check");
    return true;
  }
  if (*min <= *app) return true;
  platform::log("force upgrade");
  platform::dialogs::show(StringManager::getString("VERSION_DIALOG_TITLE", "New Version"),
                          StringManager::getString("VERSION_DIALOG_MESSAGE", "Update for new features"),
                          {StringManager::getString("VERSION_DIALOG_BUTTON_TEXT", "ok")}, false,
                          [](const platform::dialogs::Result&) {
                            platform::log("onVersionDialogDismissed: ");
                            const char* key = platform::device::isIOS() ? IOS_UPDATE_URL_CONFIG
                                              : KINDLE                  ? AMAZON_UPDATE_URL_CONFIG
                                                                        : GOOGLE_UPDATE_URL_CONFIG;
                            Value link = ConfigManager::getValue(key);
                            if (link.is_string() && !link.get_ref<const std::string&>().empty())
                              openUrl(link.get<std::string>());
                            else
                              platform::log("no store link for this system");
                          });
  return false;
}

void Application::initUser() {
  if (globalAppUser && globalAppUser->userValid()) {
    platform::log("user is valid");
    getUserFromServer();
    return;
  }
  // No readable record, but the player and the token are kept: fetch that player, as a
  // second start does, rather than orphan the account with a new one.
  Value id = UserDefaults::getValue(UserDefaults::USER_ID_KEY);
  if (globalAppUser && id.is_string() && !id.get_ref<const std::string&>().empty() &&
      platform::isPresent(UserDefaults::getValue(UserDefaults::SESSION_TOKEN_KEY))) {
    platform::log("no player record; fetching the stored player");
    globalAppUser->setUserId(id);
    fetchingKeptPlayer = true;
    return getUserFromServer();
  }
  createUserOnServer();
}

void Application::getUserFromServer() {
  platform::log("getUserFromServer");
  apiManager->getUser(toApplication([](Application& a, const Value& r) { a.onGetUserSuccess(r); }),
                      toApplication([](Application& a, const Value& r) { a.onGetUserFailure(r); }));
}

void Application::onGetUserSuccess(const Value& reply) {
  const Value& user = platform::member(reply, "user");
  if (!user.is_object() || !globalAppUser) return loadFailure();
  platform::log("onGetUserSuccess", platform::scalarText(platform::member(user, "user_id")));
  // An install from before the id was kept with the token keeps it from now on.
  Value fetchedId = platform::member(user, "user_id");
  if ((fetchedId.is_string() || fetchedId.is_number_integer()) &&
      UserDefaults::getValue(UserDefaults::USER_ID_KEY) != Value(platform::scalarText(fetchedId))) {
    UserDefaults::setValue(UserDefaults::USER_ID_KEY, platform::scalarText(fetchedId));
    UserDefaults::sync();
  }
  // Progress that never reached the server keeps its local value and is sent right after.
  PlayerSaves::mergeStartupFetch(user);
  // The unreadable file goes now, or every start would fetch by the kept id again.
  if (fetchingKeptPlayer) {
    fetchingKeptPlayer = false;
    keepRecordAside();
    saveUserToDisk(globalAppUser.get());
  }
  if (soundManager) soundManager->loadUserSettings();
  NotificationManager::init();
  PurchaseManager::checkPreviousPurchases();
  arrive(*this, true);
}

void Application::onGetUserFailure(const Value& reply) { playerRequestFailed(*this, "error getting user from server:", reply, true); }

void Application::createUserOnServer() {
  apiManager->createUser(toApplication([](Application& a, const Value& r) { a.onCreateUserSuccess(r); }),
                         toApplication([](Application& a, const Value& r) { a.onCreateUserFailure(r); }));
}

void Application::onCreateUserSuccess(const Value& reply) {
  const Value& user = platform::member(reply, "user");
  if (!user.is_object() || !globalAppUser) {
    platform::log("user creation failure");
    return loadFailure();
  }
  const Value& id = platform::member(user, "user_id");
  const Value& session = platform::member(reply, "session");
  bool plainId = id.is_string() || id.is_number_integer() || id.is_number_unsigned();
  bool badToken = session.is_string() && std::any_of(session.get_ref<const std::string&>().begin(),
                                                     session.get_ref<const std::string&>().end(), [](unsigned char c) {
                                                       return c < 0x20 || c == 0x7f;
                                                     });
  if (!plainId || badToken) {
    platform::log("user creation failure: malformed reply");
    return loadFailure();
  }
  platform::log("onCreateUserSuccess: Assigning user_id to user", platform::scalarText(id));
  globalAppUser->setUserId(id);
  globalAppUser->updateUserObject(user);
  // The new player's token, or none: a token held from an earlier player never goes on
  // with this one. The player's id is kept with it.
  if (session.is_string() && !session.get_ref<const std::string&>().empty()) {
    UserDefaults::setValue(UserDefaults::SESSION_TOKEN_KEY, session);
    UserDefaults::setValue(UserDefaults::USER_ID_KEY, platform::scalarText(id));
  } else {
    UserDefaults::remove(UserDefaults::SESSION_TOKEN_KEY);
    UserDefaults::remove(UserDefaults::USER_ID_KEY);
  }
  UserDefaults::sync();
  NotificationManager::init();
  saveUserToDisk(globalAppUser.get());
  PurchaseManager::checkPreviousPurchases();
  arrive(*this, false);
}

void Application::onCreateUserFailure(const Value& reply) { playerRequestFailed(*this, "error creating email account:", reply, false); }

void Application::connectToSmartFoxLobby() {
  platform::log("connectToSmartFoxLobby");
  if (!SmartFoxManager::isConnected()) {
    platform::log("connectToSmartFoxLobby need to connect");
    return SmartFoxManager::connect(
        [] {
          if (application) application->connectSuccess();
        },
        [] {
          if (application) application->connectFailure();
        });
  }
  if (!SmartFoxManager::isLoggedIn()) {
    platform::log("connectToSmartFoxLobby login to the lobby");
    return loginToLobby();
  }
  SmartFoxManager::sendJoinRoomRequest(
      ConfigManager::getValue(LOBBY_ROOM_ID_CONFIG, "vid"), true,
      toApplication([](Application& a, const Value& room) { a.lobbyJoinedSuccess(room); }),
      toApplication([](Application& a, const Value& r) { a.lobbyJoinedFailure(r); }));
}

void Application::connectSuccess() {
  platform::log("connect success");
  loginToLobby();
}

void Application::connectFailure() {
  platform::log("loading scene smartfox connectFailure");
  showMultiplayerError("Login Error");
}

void Application::smartfoxLoginSuccess() {
  platform::log("loading scene smartfoxLoginSuccess");
  SmartFoxManager::sendInitBuddyListRequest();
}

void Application::smartfoxLoginFailure() {
  platform::log("loading scene smartfoxLoginFailure");
  showMultiplayerError("Login Error");
}

void Application::lobbyJoinedSuccess(const Value& room) {
  platform::log("joined a lobby");
  currentLobby = room;
  showScene(arrivalScenePath());
}

void Application::lobbyJoinedFailure(const Value&) {
  SmartFoxManager::sendLeaveRoomRequest();
  currentLobby = Value();
  showMultiplayerError("Room Join Error");
}

void Application::onLobbyJoinErrorDialogDismissed() {
  platform::log("refresh pushed");
  platform::log("onLobbyJoinErrorDialogDismissed: refresh pushed");
  downloadConfiguration();
}

}  // namespace engine
