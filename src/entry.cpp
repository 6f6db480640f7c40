/*
 * Starts and ends a run of the game. The module record names what has to be loaded, and entryMain
 * then works in a fixed order: leftovers are cleared, the application is initialised, the player
 * is restored, and only then is a scene shown.
 */
#include "entry.h"

#include <filesystem>

#include "app-config.h"
#include "game-engine/application.h"
#include "game-engine/game-engine.h"
#include "game-engine/player-saves.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/files.h"
#include "platform/system/protected-storage.h"
#include "services/registry.h"
#include "tinselpark/card-scene.h"
#include "tinselpark/gifts-scene.h"
#include "tinselpark/leaderboard-scene.h"
#include "tinselpark/loading-scene.h"
#include "tinselpark/lobby-scene.h"
#include "tinselpark/quintarels-application.h"
#include "tinselpark/scratch-card-user.h"

namespace tinselpark {

// The null means that this module has no load step of its own.
constinit const engine::Module kEntryModule{
    "main", {&kAppConfigModule, &engine::kGameEngineModule, &kQuintarelsApplicationModule, &kLoadingSceneModule, &kLobbySceneModule,
             &kCardSceneModule, &kLeaderboardSceneModule, &kGiftsSceneModule},
    nullptr};

void loadEntryModule() { engine::requireModule(kEntryModule); }

void entryMain() {
  // Writes a kill cut short leave their temp files behind.
  platform::files::removeStaleTemps(platform::files::documentsFolder());
  // path() names the storage's file, so its parent is the folder to clear.
  platform::files::removeStaleTemps(std::filesystem::path(platform::protected_storage::path()).parent_path().string());
  auto app = std::make_unique<QuintarelsApplication>();
  // The raw pointer stays valid after the move, and engine::application already holds the object
  // while initialize runs.
  QuintarelsApplication* game = app.get();
  engine::application = std::move(app);
  game->initialize();
  engine::globalAppUser = ScratchCardUser::restore();
  engine::PlayerSaves::restore();
  engine::sceneManager->show(LOADING_SCENE_PATH);
  platform::log("load initial view");
}

void entryEnd() {
  engine::resetAll();
  services::resetAll();
}

}  // namespace tinselpark
