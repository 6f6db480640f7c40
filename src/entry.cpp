#include "entry.h"

#include "app-config.h"
#include "game-engine/application.h"
#include "game-engine/game-engine.h"
#include "game-engine/player-saves.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "services/registry.h"
#include "tinselpark/loading-scene.h"
#include "tinselpark/lobby-scene.h"
#include "tinselpark/quintarels-application.h"
#include "tinselpark/scratch-card-user.h"

namespace tinselpark {

constinit const engine::Module kEntryModule{
    "main", {&kAppConfigModule, &engine::kGameEngineModule, &kQuintarelsApplicationModule, &kLoadingSceneModule, &kLobbySceneModule},
    nullptr};

void loadEntryModule() { engine::requireModule(kEntryModule); }

void entryMain() {
  auto app = std::make_unique<QuintarelsApplication>();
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
