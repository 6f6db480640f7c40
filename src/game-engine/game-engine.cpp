#include "game-engine/game-engine.h"

#include "app-config.h"
#include "game-engine/achievement-manager.h"
#include "game-engine/api-manager.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/casino/card-player.h"
#include "game-engine/betable-manager.h"
#include "game-engine/collection-manager.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/gift-catalog.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/level-manager.h"
#include "game-engine/mastery-manager.h"
#include "game-engine/notification-manager.h"
#include "game-engine/picture-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/popup-manager.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/reachability.h"
#include "game-engine/ratings-prompt.h"
#include "game-engine/request-manager.h"
#include "game-engine/smartfox-manager.h"
#include "game-engine/settings-scene.h"
#include "game-engine/sound-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/ui/loading-screen.h"
#include "game-engine/ui/progress-bar.h"
#include "game-engine/ui/spinner.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"

namespace engine {

namespace {
// Modules that hold no state of their own yet: their place in the order, and what they
// ask for first.
constinit const Module kGame{"game-engine/game", {}, nullptr};

#define ENGINE_MODULE(var, path, ...) constinit const Module var{path, {__VA_ARGS__}, nullptr};
ENGINE_MODULE(kList, "game-engine/list")
ENGINE_MODULE(kCategoryManager, "game-engine/category-manager")
ENGINE_MODULE(kGameFactory, "game-engine/game-factory", &kReachabilityModule, &kGame)
ENGINE_MODULE(kGiftStore, "game-engine/gift-store")
ENGINE_MODULE(kTournamentManager, "game-engine/tournament-manager")
ENGINE_MODULE(kChatWindow, "game-engine/chat-window")
ENGINE_MODULE(kClanManager, "game-engine/clan-manager")
ENGINE_MODULE(kClanDetailView, "game-engine/clan-detail-view")
ENGINE_MODULE(kClanView, "game-engine/clan-view")
ENGINE_MODULE(kPrizesPopup, "game-engine/prizes-popup")
ENGINE_MODULE(kTournamentAwardPopup, "game-engine/tournament-award-popup")
ENGINE_MODULE(kAchievementView, "game-engine/achievement-view")
#undef ENGINE_MODULE
}  // namespace

constinit const Module kGameEngineModule{
    "game-engine/game-engine",
    {&kKorvanelApiModule,     &kApiManagerModule,     &kPopupManagerModule,  &kSoundManagerModule,
     &kUiModule,              &kRatingsPromptModule,        &kTrackModule,         &kList,
     &kAchievementManagerModule,    &kCategoryManager,      &kCollectionManagerModule,   &kConfigManagerModule,
     &kFacebookManagerModule,       &kGameFactory,          &kGame,                &kGiftCatalogModule,
     &kGiftStore,             &kHelpersModule,        &kLevelManagerModule,        &kMasteryManagerModule,
     &kNotificationManagerModule, &kPictureManagerModule,   &kKorvanelProfileModule,     &kPurchaseManagerModule,
     &kReachabilityModule,          &kSmartFoxManagerModule,      &kStringManagerModule, &kTournamentManager,
     &kTransactionManagerModule,    &kUserDefaultsModule,   &kUserModule,        &kApplicationModule,
     &kChatWindow,            &kClanManager,          &kClanDetailView,      &kClanView,
     &kBetManagerModule,            &kBetableManagerModule, &kCardPlayerModule,    &kPrizesPopup,
     &kTournamentAwardPopup,  &kAchievementView,      &kDeviceHelpersModule, &kPlayerSavesModule, &kSettingsSceneModule},
    nullptr};

}  // namespace engine
