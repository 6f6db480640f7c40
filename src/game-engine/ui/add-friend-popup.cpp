/*
 * Shows a popup for adding a friend by code: it lays out the player's own code, an entry field, a
 * submit button and a close button, then posts the typed code and reports the outcome in a dialog.
 * One layout serves both classes; the virtual look() supplies the values in which they differ.
 * Data runs from the field through find() to the request, whose reply comes back to one of the two
 * completion methods. Button actions, tween completions and replies hold the popup weakly, so a
 * late one finds nothing and does nothing. shown_ marks the popup as open and keeps closing to a
 * single run.
 */
#include "game-engine/ui/add-friend-popup.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/request-manager.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/display/tween.h"
#include "platform/system/dialogs.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

constinit const Module kAddFriendPopupModule{"game-engine/ui/add-friend-popup",
                                             {&kPopupBaseModule, &kInputCellModule}, nullptr};
constinit const Module kFriendRequestsPopupModule{"game-engine/ui/friend-requests-popup", {&kAddFriendPopupModule},
                                                  nullptr};

namespace {

// The single button leaves nothing to decide, so the result callback is empty and the caller runs
// on without waiting for an answer.
void alert(const std::string& title, const std::string& message) {
  platform::dialogs::show(title, message, {"OK"}, false, [](const platform::dialogs::Result&) {});
}

}  // namespace

// Called from show() through the virtual, so a derived class changes sizes, texts and field kind
// without repeating the layout. A font global that is unset becomes an empty name.
AddFriendPopup::Look AddFriendPopup::look() const {
  return {.titleSize = 24,
          .formField = true,
          .fieldBackground = "engine-images/engine/cell-space.png",
          .fieldFont = APP_MAIN_FONT.value_or(""),
          .prompt = "Enter Friend's Code",
          .fieldFontSize = 18,
          .liftOnTyping = 100,
          .submitLabel = "SUBMIT",
          .submitFont = APP_MAIN_FONT.value_or(""),
          .submitSize = 16};
}

// formField = false makes show() take the createInputCell branch. That branch does not read
// liftOnTyping, so it stays empty here.
AddFriendPopup::Look FriendRequestsPopup::look() const {
  return {.titleSize = 20,
          .formField = false,
          .fieldBackground = "images/engine/cell-space.png",
          .fieldFont = DEFAULT_APP_FONT.value_or(""),
          .prompt = "Enter Friends Code",
          .fieldFontSize = 16,
          .liftOnTyping = std::nullopt,
          .submitLabel = "Submit",
          .submitFont = APP_SHADOW_FONT.value_or(""),
          .submitSize = 14};
}

bool AddFriendPopup::eatTouch(const platform::TouchEvent&) {
  platform::log("AddFriendPopup:eatTouch");
  return true;
}

// Hiding comes first, so callback runs before currentCard changes. The card is stored before the
// scene is shown, so the scene can read it as it starts. Without a scene manager or application
// the card is still stored, but no scene follows.
void AddFriendPopup::playNow(const Value& cardData) {
  hide();
  currentCard = cardData;
  if (sceneManager && application) sceneManager->show(application->cardScenePath());
}

// Keeps the two bursts turning in opposite directions. Each round is a relative turn of 960
// degrees in 11 seconds, about 87 degrees a second, and its end starts the next round. The linear
// easing keeps the speed even across the join. An empty popBurstOne ends the cycle.
void AddFriendPopup::rotateSomeMore() {
  if (!popBurstOne) return;
  auto& tweens = platform::Tweens::instance();
  std::weak_ptr<PopupBase> self = weak_from_this();
  platform::TweenOptions turn;
  turn.timeMs = 11000;
  turn.easing = platform::easing::linear;
  turn.delta = true;
  turn.onComplete = [self] {
    if (auto p = std::dynamic_pointer_cast<AddFriendPopup>(self.lock())) p->rotateSomeMore();
  };
  tweens.to(popBurstOne, {.rotation = 960}, turn);
  // One completion per round is enough. If both tweens restarted the cycle, one round would start
  // two, those two four, and so on.
  turn.onComplete = nullptr;
  if (popBurstTwo) tweens.to(popBurstTwo, {.rotation = -960}, turn);
}

// Places everything from the background's box, or from half the view when the background is
// missing. With a view height of 640 and a background 400 high, top is 120, so the title starts at
// 144, the code line at 240, the field sits at 350 and the submit button at 470.
void AddFriendPopup::show(const platform::Handle<platform::Group>&) {
  shown_ = true;
  Look l = look();
  // Must run before the lines below, which read popupBackground, group and layer.
  initBase(KORVANEL_PROFILE_EDIT_BACKGROUND_FILE);
  auto bg = popupBackground.lock();
  double cx = viewWidth / 2, cy = viewHeight / 2;
  double w = bg ? bg->contentWidth() : viewWidth / 2, h = bg ? bg->contentHeight() : viewHeight / 2;
  double top = cy - h / 2;

  display::TextOptions t;
  t.font = APP_MAIN_FONT.value_or("");
  t.group = group;
  t.layer = layer;
  t.align = platform::TextAlign::Center;
  t.text = "Add Friend";
  t.size = l.titleSize;
  t.left = 0, t.top = top + 24, t.width = viewWidth, t.height = l.titleSize + 8;
  popupTitle = display::newText(t);

  // With no user, or a user without a code, the line shows "-" in place of the code.
  Value code = globalAppUser ? globalAppUser->getFriendCode() : Value();
  t.text = "Your Friend Code: " + (platform::isPresent(code) ? platform::scalarText(code) : std::string("-"));
  // The same options object serves both texts: font, group, layer, alignment, left and width carry
  // over from the title, so a change to those above also reaches this line.
  t.size = 18;
  t.top = top + h * 0.3, t.height = 26;
  friendCode = display::newText(t);

  // Needs a shared owner to yield a usable pointer. The actions keep this weak copy, so the
  // buttons do not hold the popup alive.
  std::weak_ptr<PopupBase> self = weak_from_this();
  auto find = [self] {
    if (auto p = std::dynamic_pointer_cast<AddFriendPopup>(self.lock())) p->find();
  };
  double fieldY = cy + 30;
  if (l.formField) {
    searchInputCell = newInputFieldWithOptions({.group = group,
                                                .backgroundImage = l.fieldBackground,
                                                .font = l.fieldFont,
                                                .fontSize = l.fieldFontSize,
                                                .x = cx,
                                                .y = fieldY,
                                                .layer = layer,
                                                .isEmpty = true,
                                                .shiftYOnTouch = l.liftOnTyping,
                                                .emptyLabel = l.prompt});
  } else {
    searchInputCell = createInputCell(group, l.fieldBackground, l.prompt, l.fieldFont, l.fieldFontSize, {}, cx,
                                      fieldY, layer);
  }

  // No pressed image is given, so createButtonWithOptions builds the kind that darkens its own
  // image while pressed.
  button = createButtonWithOptions({.defaultImage = "assets/casino/popups/btn_submit.png",
                                    .x = cx,
                                    .y = top + h - 50,
                                    .group = group,
                                    .action = [find](Button&, const platform::TouchEvent&) { find(); },
                                    .layer = layer,
                                    .text = l.submitLabel,
                                    .font = l.submitFont,
                                    .textSize = l.submitSize});
  continueButtonLabel = button->getButtonText();
  closeButton = createButton("assets/casino/buttons/close.png", "assets/casino/buttons/close.png", cx + w / 2 - 20,
                             top + 20, group,
                             [self](Button&, const platform::TouchEvent&) {
                               if (auto p = std::dynamic_pointer_cast<AddFriendPopup>(self.lock())) p->hide();
                             },
                             false, layer);
}

// The base call comes first because it sets up the group that is moved here. With an empty or
// expired target the group stays where the base put it.
void FriendRequestsPopup::show(const platform::Handle<platform::Group>& into) {
  AddFriendPopup::show(into);
  if (auto target = into.lock())
    target->insert(group);
}

void AddFriendPopup::find() {
  std::string code = searchInputCell ? searchInputCell->getText() : std::string();
  // Four bytes or fewer are refused here without a request: "abcd" gets the alert, "abcde" is
  // sent. A missing field reads as an empty string and ends here too.
  if (code.size() <= 4) {
    alert("Code too short", "please enter some more characters");
    return;
  }
  Value params = {{"search", code}};
  Value token = UserDefaults::getValue("KORVANEL_SESSION_TOKEN");
  // The session field is added only when a token is stored; otherwise the request goes out without
  // that field.
  if (platform::isPresent(token)) params["session"] = token;
  std::weak_ptr<PopupBase> self = weak_from_this();
  // The form transport percent-encodes every field: the code goes as typed.
  RequestManager::sendPost(
      KORVANEL_API_ADD_USER_BY_CODE, std::move(params),
      [self](const Value& r) {
        if (auto p = std::dynamic_pointer_cast<AddFriendPopup>(self.lock())) p->onAddUserSuccess(r);
      },
      [self](const Value& r) {
        if (auto p = std::dynamic_pointer_cast<AddFriendPopup>(self.lock())) p->onAddUserFailure(r);
      });
}

// Does not test shown_, so a success that arrives after closing is still announced; hide() then
// returns at once.
void AddFriendPopup::onAddUserSuccess(const Value&) {
  alert("Friend added", "Now bring down the house");
  hide();
}

// Leaves the popup and its field open, so the player can correct the code and submit again. The
// reply is not read, so each kind of failure gets the same message.
void AddFriendPopup::onAddUserFailure(const Value&) {
  if (!shown_) return;  // closed meanwhile: nothing to keep the code for
  alert("Can't find user", "not found");
}

void AddFriendPopup::hide() {
  if (!shown_) return;
  // Cleared before callback runs, so a callback that calls hide() again returns at the test above
  // instead of recursing.
  shown_ = false;
  // Typing ends before callback and doClose(), while the field still belongs to an open popup.
  if (searchInputCell) searchInputCell->endInput();
  if (callback) callback();
  doClose();
}

}  // namespace engine
