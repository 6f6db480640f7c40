/*
 * Runs the settings screen and the account editing that goes with it. The scene's onCreate fills
 * one shared state record, from which the drawing helpers take their group and the check mark its
 * position, so the state must be set before they are used. Touch handlers change the global user
 * in memory, and onEnd saves it to disk and server. Logout and the debug reset delete local files
 * and then move to another scene. The account functions check the edited fields, send the changes
 * through RequestManager, and update the local record from the success callbacks.
 */
#include "game-engine/settings-scene.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/build-settings.h"
#include "game-engine/device-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/friend-manager.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/ui/button.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/keyboard.h"
#include "services/analytics.h"
#include "services/registry.h"

namespace engine {

namespace display = platform::display;

AccountEditFields accountEditFields;
// The field that keyboard input goes to. The input listener looks it up at each event, so pointing
// it elsewhere redirects the typing.
platform::Handle<platform::Text> textToEdit;
bool editedPassword = false;

namespace {

// The scene's own state, made afresh at every showing.
struct SettingsState {
  platform::Handle<platform::Group> group;
  platform::Handle<platform::Image> checkMark;
  double boxX = 0, boxY = 0;
  bool transitionToLobby = false;
};
// One record serves the whole file, because the touch handlers are free functions without a scene
// pointer. It therefore describes just the latest showing.
SettingsState state;

void removeIfExists(const std::string& name) {
  if (platform::files::exists("", name)) platform::files::remove("", name);
}

// An empty path means there is nowhere to go: the callers pass one when no application exists, and
// the call then does nothing.
void showScene(const std::string& path) {
  if (sceneManager && !path.empty()) sceneManager->show(path);
}

platform::Handle<platform::Text> label(const std::string& text, double size, double left, double top, double width,
                                       platform::TextAlign align = platform::TextAlign::Left) {
  display::TextOptions t;
  t.text = text;
  // Falls back from the app's main font to the default font, and to an empty name if neither is
  // set.
  t.font = APP_MAIN_FONT.value_or(DEFAULT_APP_FONT.value_or(""));
  t.size = size;
  t.left = left;
  t.top = top;
  t.width = width;
  t.align = align;
  t.group = state.group;
  return display::newText(t);
}

std::shared_ptr<Button> button(const std::string& image, double x, double y, std::function<void()> action,
                               std::optional<std::string> text = std::nullopt,
                               std::optional<platform::Color> color = std::nullopt) {
  ButtonOptions o;
  o.defaultImage = image;
  o.x = x;
  o.y = y;
  o.group = state.group;
  o.text = std::move(text);
  o.font = APP_MAIN_FONT;
  o.fontSize = 26;
  o.textColor = color;
  // Wraps a plain function as the button's action, so the handlers need not take the button and
  // touch event.
  o.action = [action = std::move(action)](Button&, const platform::TouchEvent&) { action(); };
  return createButtonWithOptions(o);
}

void drawCheckMark() {
  state.checkMark = display::newImage(SETTINGS_CHECK_IMAGE, {state.group, {}});
  // Uses the box position kept in the state, since the mark is drawn both at creation and later
  // from the touch handler.
  if (auto m = state.checkMark.lock()) m->setPosition(state.boxX, state.boxY);
}

void socialLogin() { FacebookManager::bridgeLogin(); }

void rateButtonTouch() { rateApp(); }

void closeButtonTouch() {
  // A second touch while the scene change is under way is ignored; the flag is cleared when the
  // scene is next created.
  if (state.transitionToLobby) return;
  state.transitionToLobby = true;
  showScene(application ? application->lobbyScenePath() : std::string());
}

class SettingsScene : public platform::Scene {
 public:
  void onCreate(const platform::Value&) override {
    // Clears what an earlier showing left before the group is set. label() and button() put their
    // objects into state.group, so both lines must stay ahead of them.
    state = {};
    state.group = group();
    double cx = viewWidth / 2, cy = viewHeight / 2;

    auto background = display::newImage(application ? application->backgroundImage() : std::string(), {group(), {}});
    if (auto b = background.lock()) b->setPosition(cx, cy);

    bool loggedIn = FacebookManager::sessionValid();
    // Action and caption both follow from the one reading of loggedIn, so they cannot disagree.
    auto social = button(WHITE_BUTTON_BACKGROUND_LONG, cx, cy, loggedIn ? logoutButtonTouch : socialLogin,
                         loggedIn ? "Logout" : "Login", platform::Color{40, 60, 120, 255});
    // The network's icon on the left part of the button.
    auto icon = display::newImageRect(KORVANEL_PROFILE_FACEBOOK_ICON_FILE, 44, 44, {group(), {}});
    if (auto i = icon.lock()) i->setPosition(cx - 105, cy);

    button(GREEN_BUTTON_BACKGROUND_LONG, cx, cy + 90, rateButtonTouch, "Rate App");
    if (APP_DEBUG_ENABLED) {
      auto reset = createTextButton("Reset", 24, SETTINGS_BLANK_BUTTON_IMAGE, SETTINGS_BLANK_BUTTON_IMAGE, cx + 260,
                                    cy, group(), [](Button&, const platform::TouchEvent&) { resetUser(); });
      (void)reset;
    }

    // The sound switch on the left, the like button on its right.
    state.boxX = cx - 60;
    state.boxY = cy + 175;
    label("Sound On/Off", 22, cx - 260, state.boxY - 14, 170, platform::TextAlign::Right);
    button(SETTINGS_BOX_IMAGE, state.boxX, state.boxY, checkBoxOnTouchUp);
    if (globalAppUser && platform::isPresent(globalAppUser->getSoundSetting())) drawCheckMark();
    button(SETTINGS_LIKE_IMAGE, cx + 90, state.boxY, likeApp);

    std::string version = platform::device::facts().appVersion;
    std::string code = globalAppUser ? platform::scalarText(globalAppUser->getSupportCode()) : std::string();
    label("Version: " + version, 14, 0, viewHeight - 44, viewWidth, platform::TextAlign::Center);
    label("Support Code: " + (code.empty() ? std::string("none yet") : code), 14, 0, viewHeight - 24, viewWidth,
          platform::TextAlign::Center);

    button(SETTINGS_BACK_IMAGE, 60, 36, closeButtonTouch);

    // The analytics service may not be registered, so it is looked up and tested at each use.
    if (auto* analytics = services::get<services::Analytics>()) analytics->logEvent("SETTINGS_OPEN");
    state.transitionToLobby = false;
  }

  // Changes made here, such as the sound switch, stay in memory until this point and are saved
  // together. Resetting the state then drops the handles to the scene's objects.
  void onEnd() override {
    PlayerSaves::saveUserToDisk(globalAppUser.get());
    PlayerSaves::saveUserToServer(globalAppUser.get());
    state = {};
  }
};

// The module's load step. It clears the file's globals as well as registering the scene, so a
// repeated load starts from the same state as the first.
void load() {
  state = {};
  accountEditFields = {};
  textToEdit = {};
  editedPassword = false;
  platform::SceneRegistry::add("game-engine/settings-scene", [] { return std::make_unique<SettingsScene>(); });
}

// A field that no longer exists reads as empty text.
std::string fieldText(const platform::Handle<platform::Text>& field) {
  auto f = field.lock();
  return f ? f->text() : std::string();
}

void accountDialog(const std::string& title, const std::string& message) {
  platform::dialogs::show(title, message, {"OK"}, true, [](const platform::dialogs::Result&) {});
}

// Compares before writing because the username and password callbacks both end here. When both
// requests succeed, the first saves the new name and the second finds it equal, so the success
// dialog appears once. The field is read when the reply arrives, not when the request was sent.
void saveUserInfoIfChanged() {
  auto field = accountEditFields.usernameText.lock();
  if (!field || !globalAppUser || platform::scalarText(globalAppUser->getUsername()) == field->text()) return;
  globalAppUser->setUsername(field->text());
  PlayerSaves::saveUserToDisk(globalAppUser.get());
  PlayerSaves::saveUserToServer(globalAppUser.get());
  accountDialog("Success", "your user info has been updated");
}

}  // namespace

constinit const Module kSettingsSceneModule{"game-engine/settings-scene", {}, &load};

namespace {
// What the old player's run leaves in the engine, made fresh by the debug reset.
constexpr const Module* kPlayerRunModules[] = {&kFacebookManagerModule, &kFriendManagerModule};
}  // namespace

void checkBoxOnTouchUp() {
  if (!globalAppUser) return;
  if (globalAppUser->getSoundSetting() == false) {
    drawCheckMark();
    globalAppUser->setSoundSetting(true);
  } else {
    globalAppUser->setSoundSetting(false);
    // The mark is removed from the display if it still exists, and the handle is cleared so that
    // nothing refers to the old mark.
    if (auto m = state.checkMark.lock()) m->remove();
    state.checkMark = {};
  }
}

void logoutButtonTouch() {
  platform::dialogs::show("Logout Confirmation", "Are you sure you want to logout?", {"No Way", "Yes"}, false,
                          [](const platform::dialogs::Result& r) { onLogoutConfirm(r.index); });
}

void onLogoutConfirm(int buttonIndex) {
  // Index 2 is "Yes", the second label of the confirmation; any other result leaves the session
  // and files alone.
  if (buttonIndex != 2) return;
  // The files go before the save below; the other way round, the record just written would be
  // deleted again.
  removeIfExists(USER_DEFAULTS_FILENAME);
  removeIfExists(USER_DATA_FILENAME);
  FacebookManager::logoutFacebook();
  // The same player goes on: its record is written again at once, not only when the
  // scene ends, so that a stop between the two writes loses nothing.
  PlayerSaves::saveUserToDisk(globalAppUser.get());
  showScene(application ? application->lobbyScenePath() : std::string());
}

// The order matters: the old player's files, token and cached modules go first, then the new user
// is made, and just then is it saved to the server. Saving earlier would send the old player's
// record.
void resetUser() {
  removeIfExists(USER_DEFAULTS_FILENAME);
  removeIfExists(USER_DATA_FILENAME);
  // A fresh player: no user id, no token, no kept keys of the old one.
  PlayerSaves::removeSyncFile();
  UserDefaults::remove(UserDefaults::SESSION_TOKEN_KEY);
  // Nor the old player's social run: cached requests, friends, the log-in state. The
  // modules load afresh at once, as the reset goes on with them.
  resetModules(kPlayerRunModules);
  for (const Module* m : kPlayerRunModules) requireModule(*m);
  // Runs after the user data file is gone, so the old record cannot be read back from it. Without
  // an application the current user object stays.
  if (application) globalAppUser = application->restoreUser();
  PlayerSaves::saveUserToServer(globalAppUser.get());
  FacebookManager::logoutFacebook();
  showScene(application ? application->loadingScenePath() : std::string());
}

namespace {
// Starts editing one field: empties it, makes it the target of the keyboard, and decides what the
// return key does. Outside iOS and Android it does nothing, so the field keeps its text there.
void editField(const platform::Handle<platform::Text>& field, const platform::Handle<platform::Text>& next,
               void (*nextTouch)()) {
  if (!platform::device::isIOS() && !platform::device::isAndroid()) return;
  platform::keyboard::show("");
  if (auto f = field.lock()) {
    f->setText("");
    f->setColor(50, 50, 50);
  }
  // Set before the listener is installed, so the first input already finds the right field.
  textToEdit = field;
  platform::keyboard::setInputListener([](const platform::keyboard::InputEvent& e) {
    // Each event's text replaces the field's whole content, so nothing is appended here.
    if (auto f = textToEdit.lock()) f->setText(e.text);
  });
  platform::keyboard::setReturnListener([next, nextTouch] {
    // Return moves on to the next field while that one exists. Username leads to password and
    // password to its repetition; after the last, or if the next is gone, the keyboard closes.
    if (nextTouch && next.alive())
      nextTouch();
    else
      platform::keyboard::hide();
  });
}
}  // namespace

void usernameInputTouch() {
  editField(accountEditFields.usernameText, accountEditFields.passwordText, &passwordInputTouch);
}
void passwordInputTouch() {
  editedPassword = true;
  editField(accountEditFields.passwordText, accountEditFields.retypePasswordText, &retypePasswordInputTouch);
}
void retypePasswordInputTouch() {
  editedPassword = true;
  // No next field and no handler: return closes the keyboard and ends the chain.
  editField(accountEditFields.retypePasswordText, {}, nullptr);
}
void emailInputTouch() {
  if (platform::device::isIOS() || platform::device::isAndroid()) platform::keyboard::show("");
}

void loginButtonTouch() { showScene(application ? application->loadingScenePath() : std::string()); }

void updateButtonTouch() {
  std::string username = fieldText(accountEditFields.usernameText);
  std::string password = fieldText(accountEditFields.passwordText);
  std::string message;
  // Length is counted in bytes, with 4 as the least: "abc" is refused and "abcd" passes.
  if (username.size() < 4) message = "username must be longer than 3 characters";
  // Checked second and written to the same variable, so when both checks fail the player sees the
  // mismatch message.
  if (password != fieldText(accountEditFields.retypePasswordText)) message = "Passwords do not match";
  if (!message.empty()) {
    accountDialog("Account Error", message);
    return;
  }
  // An empty password means it is not to be changed. Password and username go out as separate
  // requests, so one can succeed while the other fails.
  if (!password.empty()) updatePasswordOnServer(password);
  if (globalAppUser && username != platform::scalarText(globalAppUser->getUsername())) updateUsername(username);
}

void updateUsername(const std::string& username) {
  // The current scene's group is where the spinner is shown; without a scene manager an empty
  // handle is passed.
  RequestManager::sendPostSynchronous(KORVANEL_API_UPDATE_USERNAME, {{"username", username}}, &updateUsernameSuccess,
                                      &updateUsernameFailure, sceneManager ? sceneManager->currentGroup() : platform::Handle<platform::Group>());
}

void updatePasswordOnServer(const std::string& password) {
  RequestManager::sendPostSynchronous(KORVANEL_API_UPDATE_PASSWORD, {{"new_password", password}},
                                      &updatePasswordSuccess, &updatePasswordFailure,
                                      sceneManager ? sceneManager->currentGroup() : platform::Handle<platform::Group>());
}

void updateUsernameSuccess(const platform::Value&) { saveUserInfoIfChanged(); }

void updatePasswordSuccess(const platform::Value& reply) {
  const platform::Value& session = platform::member(reply, "session");
  // A new token in the reply must replace the stored one, because later requests read it from
  // there. A missing or empty token leaves the old one in place.
  if (session.is_string() && !session.get<std::string>().empty()) {
    UserDefaults::setValue(UserDefaults::SESSION_TOKEN_KEY, session);
    // Written out at once, before the user info is handled, so the new token does not wait for a
    // later sync.
    UserDefaults::sync();
  }
  saveUserInfoIfChanged();
}

void updateUsernameFailure(const platform::Value& reply) {
  accountDialog("Error changing password:", platform::scalarText(platform::member(reply, "error")));
}

// The reply comes from classifyReply, whose failure values each carry an "error" entry, so the
// shared handler has a text to show for server refusals and connection failures alike.
void updatePasswordFailure(const platform::Value& reply) { updateUsernameFailure(reply); }

}  // namespace engine
