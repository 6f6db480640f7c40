#pragma once
// The engine's application: start-up from the point where every module is loaded to the
// point where it can connect. One instance per run, in `application`, of the game's
// subclass. It shows no scene and sends nothing to the maker's servers.
#include <memory>
#include <string>

#include "game-engine/application-globals.h"
#include "game-engine/modules.h"
#include "game-engine/player-saves.h"
#include "game-engine/popup-manager.h"
#include "platform/scene/scene-manager.h"

namespace engine {

extern const Module kApplicationModule;

class Application {
 public:
  virtual ~Application() = default;

  void init();
  void initGlobals();
  void initImageDefaults();
  void initExtensions();
  virtual void initLayers();
  void initLevels();

  // The player saves; the sync that keeps local progress is PlayerSaves'.
  void saveUserToDisk(User* user) { PlayerSaves::saveUserToDisk(user); }
  void saveUserToServer(User* user) { PlayerSaves::saveUserToServer(user); }
  // Callers may pass the player object; it is not used.
  void saveProfileToServer(User* = nullptr) { PlayerSaves::saveProfileToServer(); }
  // Credits a pending offer-wall award once per grant; true once one was credited this run.
  bool checkTapjoyAward();
  void createLayers() {}

  void sessionStart();
  void sessionEnd();
  PopupManager* getPopupManager() { return popupManager.get(); }
  bool smartFoxEnabled() const;

  // The connect sequence, from the loading scene to the lobby (application-connect.cpp).
  // Every failure ends in a dialog whose "Retry" downloads the configuration again.
  void connect();
  void loadConfigSuccess(const Value& reply);
  void loadFailure();
  void onConnectionErrorDialogDismissed();
  bool checkVersion();
  void initUser();
  void getUserFromServer();
  void onGetUserSuccess(const Value& reply);
  void onGetUserFailure(const Value& reply);
  void createUserOnServer();
  void onCreateUserSuccess(const Value& reply);
  void onCreateUserFailure(const Value& reply);
  void connectToSmartFoxLobby();
  void connectSuccess();
  void connectFailure();
  void smartfoxLoginSuccess();
  void smartfoxLoginFailure();
  void lobbyJoinedSuccess(const Value& room);
  void lobbyJoinedFailure(const Value& reason);
  void onLobbyJoinErrorDialogDismissed();
  // The scenes the sequence ends on; the game names them.
  virtual std::string lobbyScenePath() const { return {}; }
  // The game's card scene, which engine views start a card in.
  virtual std::string cardScenePath() const { return {}; }
  // Where the connect sequence arrives in place of the lobby, when the game has a scene
  // that must come first.
  virtual std::string arrivalScenePath() { return lobbyScenePath(); }
  virtual std::string welcomeScenePath() const { return {}; }
  virtual std::string loadingScenePath() const { return {}; }
  // The game's player record as "user.dat" gives it (a fresh one without the file).
  virtual std::unique_ptr<User> restoreUser() const { return std::make_unique<User>(); }
  // A fresh record of the game's player class, whatever "user.dat" holds.
  virtual std::unique_ptr<User> newUser() const { return std::make_unique<User>(); }
  // The device's pictures that engine screens show.
  virtual std::string loadingImage() const { return {}; }
  virtual std::string backgroundImage() const { return {}; }

  // Optional hooks: the base calls them only when the game defines them.
  virtual bool definesLoadSounds() const { return false; }
  virtual void loadSounds() {}
  virtual bool definesProcessConfig() const { return false; }
  virtual void processConfig() {}

  std::unique_ptr<PopupManager> popupManager;
  bool connectToSmartFox = false;
  bool tapjoyAwarded = false;
  // The player is fetched by the id kept with the token ("user.dat" could not be read),
  // also on a "Retry", until a fetch succeeds.
  bool fetchingKeptPlayer = false;
};

extern std::unique_ptr<Application> application;
extern std::unique_ptr<platform::SceneManager> sceneManager;
// True when "FIRST_SESSION_COMPLETE" was already stored at start-up.
extern bool firstSessionComplete;
// The store link of the last refusal that carried `upgrade_url`.
extern std::string upgradeUrl;
// The device's view size in pixels, read when the layers are made.
extern double realViewWidth, realViewHeight;

// A partner setting of the running system: the settings' group of that system ("iOS",
// "Android") first, then the top level; "" when unset.
std::string partnerSetting(const std::string& name);

// Shows the game's lobby (the application names it); nothing without an application.
void showLobby();

}  // namespace engine
