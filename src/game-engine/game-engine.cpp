/*
 * Gathers the engine's modules into one load list, so that requesting this single module brings in
 * the listed ones. The code has no behaviour of its own: the includes supply the declarations of
 * the module constants, and the list holds their addresses. What a module needs first and how it
 * resets its state stay with that module, so a new one only has to be included and listed here.
 */
#include "game-engine/game-engine.h"

#include "game-engine/achievement-manager.h"
#include "game-engine/achievement-view.h"
#include "game-engine/api-manager.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/casino/card-player.h"
#include "game-engine/category-manager.h"
#include "game-engine/clan-manager.h"
#include "game-engine/clan-view.h"
#include "game-engine/betable-manager.h"
#include "game-engine/chat-window.h"
#include "game-engine/collection-manager.h"
#include "game-engine/config-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/game-factory.h"
#include "game-engine/gift-catalog.h"
#include "game-engine/gift-store.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/level-manager.h"
#include "game-engine/list.h"
#include "game-engine/mastery-manager.h"
#include "game-engine/notification-manager.h"
#include "game-engine/picture-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/popup-manager.h"
#include "game-engine/prizes-popup.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/reachability.h"
#include "game-engine/ratings-prompt.h"
#include "game-engine/request-manager.h"
#include "game-engine/smartfox-manager.h"
#include "game-engine/settings-scene.h"
#include "game-engine/sound-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/tournament-award-popup.h"
#include "game-engine/tournament-manager.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/ui/loading-screen.h"
#include "game-engine/ui/progress-bar.h"
#include "game-engine/ui/spinner.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"

namespace engine {

// The order of the addresses is the load order, so moving an entry can change what is ready when a
// later one loads. An entry that requests others pulls them forward: kGameFactoryModule asks for
// kReachabilityModule, kGameModule and kUserDefaultsModule, so they load no later than at its
// place, although they are listed after it. constinit demands constant initialisation, so the list
// is complete before run-time initialisers in other source files can look at it. The closing
// nullptr stands where other modules pass a load function.
constinit const Module kGameEngineModule{
    "game-engine/game-engine",
    {&kKorvanelApiModule,     &kApiManagerModule,     &kPopupManagerModule,  &kSoundManagerModule,
     &kUiModule,              &kRatingsPromptModule,        &kTrackModule,         &kListModule,
     &kAchievementManagerModule,    &kCategoryManagerModule,      &kCollectionManagerModule,   &kConfigManagerModule,
     &kFacebookManagerModule,       &kGameFactoryModule,          &kGameModule,                &kGiftCatalogModule,
     &kGiftStoreModule,             &kHelpersModule,        &kLevelManagerModule,        &kMasteryManagerModule,
     &kNotificationManagerModule, &kPictureManagerModule,   &kKorvanelProfileModule,     &kPurchaseManagerModule,
     &kReachabilityModule,          &kSmartFoxManagerModule,      &kStringManagerModule, &kTournamentManagerModule,
     &kTransactionManagerModule,    &kUserDefaultsModule,   &kUserModule,        &kApplicationModule,
     &kChatWindowModule,            &kClanManagerModule,          &kClanDetailViewModule,      &kClanViewModule,
     &kBetManagerModule,            &kBetableManagerModule, &kCardPlayerModule,    &kPrizesPopupModule,
     &kTournamentAwardPopupModule,  &kAchievementViewModule,      &kDeviceHelpersModule, &kPlayerSavesModule,
     &kSettingsSceneModule},
    nullptr};

}  // namespace engine
