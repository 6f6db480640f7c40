/*
 * Owns the one constructor table that the screens share and fills it when its module loads. The
 * module's dependency list names the widget modules, and load binds the entries to their free
 * functions, so screens call through ui without naming the function behind an entry. Until then
 * the entries are empty, and calling an empty one throws std::bad_function_call.
 */
#include "game-engine/ui/ui.h"

#include "game-engine/display-helpers.h"
#include "game-engine/ui/add-friend-popup.h"
#include "game-engine/ui/daily-bonus.h"
#include "game-engine/ui/popup-base.h"
#include "game-engine/ui/tournament-result.h"

namespace engine {

Ui ui;

namespace {

void load() {
  // Starts from an empty table, so a reload leaves no old binding. newTableCell, newRemoteImage
  // and newRemoteFacebookImage are not set below, so test them before a call.
  ui = {};
  ui.newProgressBar = createProgressBarWithOptions;
  ui.newButton = createButtonWithOptions;
  ui.newPopup = newPopupWithOptions;
  ui.newCountdownTimer = newCountdownTimerWithOptions;
  ui.newTranslucentBackground = newTranslucentBackground;
  // This is the engine-wide constructor; the one of the same name in remote_image is not bound.
  ui.newLoadingScreen = newLoadingScreenWithOptions;
  ui.newLobbyProfile = newLobbyProfileWithOptions;
  ui.newAlphaButton = createAlphaButton;
  ui.newTextButton = createTextButton;
  ui.newSpinner = newSpinnerWithOptions;
  ui.newParticleEffect = newParticleEffectWithOptions;
  ui.newTextEffect = newTextEffectWithOptions;
  ui.newFormField = newInputFieldWithOptions;
  ui.newInputCell = createInputCell;
  ui.newPopupMenu = newPopupMenuWithOptions;
  ui.newDropDownMenu = newDropDownMenuWithOptions;
  ui.newProfilePicture = newProfilePictureWithOptions;
  ui.newPromoScreen = newPromoScreenWithOptions;
}

}  // namespace

// The widget modules in their loading order; popup-base comes before the views that
// derive from it.
constinit const Module kUiModule{"game-engine/ui/ui",
                                 {&kDisplayHelpersModule, &kUiUtilModule, &kButtonModule, &kProgressBarModule,
                                  &kPopupModule, &kPopupBaseModule, &kCountdownTimerModule, &kEffectModule,
                                  &kSpinnerModule, &kTextEffectModule, &kLoadingScreenModule, &kAddFriendPopupModule,
                                  &kLobbyProfileModule, &kInputCellModule, &kPopupMenuModule,
                                  &kProfilePictureModule, &kPromoScreenModule, &kDailyBonusModule,
                                  &kTournamentResultModule},
                                 &load};

}  // namespace engine
