#pragma once
// The settings scene: one social button (log-out while a social session is valid,
// log-in otherwise), the store rating, the sound switch, the maker's social page, the
// app's version and the player's support code; a debug reset with APP_DEBUG_ENABLED.
// The module also holds the older account-edit actions that no control here opens.
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/object.h"

namespace engine {

extern const Module kSettingsSceneModule;

inline constexpr char SETTINGS_BOX_IMAGE[] = "engine-images/engine/settings/box-empty.png";
inline constexpr char SETTINGS_CHECK_IMAGE[] = "engine-images/engine/settings/check-for-box.png";
inline constexpr char SETTINGS_LIKE_IMAGE[] = "engine-images/engine/settings/facebook_like_button.png";
inline constexpr char SETTINGS_BACK_IMAGE[] = "engine-images/engine/settings/header_leader_back.png";
inline constexpr char SETTINGS_BLANK_BUTTON_IMAGE[] = "engine-images/engine/buttons/btn_blank.png";

// The sound switch's touch handler: flips sound_on and the master volume, and the mark.
void checkBoxOnTouchUp();
// The log-out button's confirmation, and the log-out after "Yes".
void logoutButtonTouch();
void onLogoutConfirm(int buttonIndex);
// The debug reset (APP_DEBUG_ENABLED only): a fresh player in the same process.
void resetUser();

// --- the older account edit: three text fields that a screen may wire ---
struct AccountEditFields {
  platform::Handle<platform::Text> usernameText, passwordText, retypePasswordText;
};
extern AccountEditFields accountEditFields;
// Touching a field opens the keyboard into it (emptied, dark text); its return key moves
// on to the next field. The e-mail field only opens the keyboard.
void usernameInputTouch();
void passwordInputTouch();
void retypePasswordInputTouch();
void emailInputTouch();
// The field being edited, and whether a password field was edited.
extern platform::Handle<platform::Text> textToEdit;
extern bool editedPassword;
// The welcome scene of this action is not part of this game: it shows the loading scene.
void loginButtonTouch();
void updateButtonTouch();
void updateUsername(const std::string& username);
void updatePasswordOnServer(const std::string& password);
void updateUsernameSuccess(const platform::Value& reply);
void updateUsernameFailure(const platform::Value& reply);
void updatePasswordSuccess(const platform::Value& reply);
void updatePasswordFailure(const platform::Value& reply);

}  // namespace engine
