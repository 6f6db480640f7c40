#pragma once
// The game's application: the partner keys of the running system, the device-specific
// images, fonts and skins, the scene paths, the sounds, the drawing layers, the coin-store
// class, and the hook that turns each loaded configuration into the game's rule objects.
#include <functional>
#include <memory>
#include <string>

#include "game-engine/application.h"
#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "tinselpark/purchase-scene.h"

namespace tinselpark {

using platform::Value;

extern const engine::Module kQuintarelsApplicationModule;

// Scene paths.
extern std::string LOADING_SCENE_PATH, LOBBY_SCENE_PATH, CARD_SCENE_PATH, SOCIAL_SCENE_PATH, SETTINGS_SCENE_PATH,
    PURCHASE_SCENE_PATH, WELCOME_SCENE_PATH, STORE_SCENE_PATH, LOADING_PLAYER_SCENE_PATH;

class QuintarelsApplication : public engine::Application {
 public:
  void initialize();
  void initAppKeys();
  void initDeviceSpecificImages();
  void initProfileOverrides();
  void initScenePaths();

  bool definesLoadSounds() const override { return true; }
  void loadSounds() override;
  bool definesProcessConfig() const override { return true; }
  void processConfig() override;
  void initLayers() override;
  std::string lobbyScenePath() const override { return LOBBY_SCENE_PATH; }
  std::string cardScenePath() const override { return CARD_SCENE_PATH; }
  // A bonus game owed from an earlier run comes before the lobby.
  std::string arrivalScenePath() override;
  std::string welcomeScenePath() const override { return WELCOME_SCENE_PATH; }
  std::string loadingScenePath() const override;
  std::unique_ptr<engine::User> restoreUser() const override;
  std::unique_ptr<engine::User> newUser() const override;
  std::string loadingImage() const override;
  std::string backgroundImage() const override;
};

// Device-specific pictures.
extern std::string BACKGROUND_IMAGE, LOADING_IMAGE, HEADER_IMAGE, HEADER_LIGHTS_IMAGE, FOOTER_IMAGE;

// The rule data of the last configuration (processConfig; the level curve and the bet
// steps are the engine's levelArray and betProgression).
extern Value scratchCards, ftueTable, coinPurchaseData;

// The coin-store class that the lobby and the card scene make; the scene holds the store
// (a shared_ptr: its view's buttons reach it weakly).
using CoinStoreClass = std::function<std::shared_ptr<ScratchCoinStore>()>;
extern CoinStoreClass CurrencyStore;

}  // namespace tinselpark
