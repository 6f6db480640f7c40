#pragma once
// The engine's views that add a friend by friend code: the player's own code, a field
// for another player's code and a submit button that sends it to the game server's
// older call KORVANEL_API_ADD_USER_BY_CODE. FriendRequestsPopup is the near copy that
// only the maker's other games load: it differs in its texts' sizes, its field (the
// prompt is the field's text, so it counts as typed) and its group. This game never
// opens either.
#include <functional>
#include <memory>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/ui/input-cell.h"
#include "game-engine/ui/popup-base.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kAddFriendPopupModule;

class AddFriendPopup : public PopupBase {
 public:
  // Needs a shared owner (std::make_shared), as every PopupBase view.
  bool eatTouch(const platform::TouchEvent& event);
  // Closes the popup and starts the card scene with the card.
  void playNow(const platform::Value& cardData);
  void rotateSomeMore();
  void onAddUserSuccess(const platform::Value& response);
  void onAddUserFailure(const platform::Value& response);
  // Sends the typed code (5 bytes or more, exactly as typed); the popup stays open.
  void find();
  // The group is not read here; FriendRequestsPopup moves itself into it.
  virtual void show(const platform::Handle<platform::Group>& group = {});
  // Runs callback, then closes; a second call does nothing.
  void hide();

  platform::Handle<platform::Text> popupTitle, friendCode;
  std::shared_ptr<InputCell> searchInputCell;
  std::shared_ptr<Button> button, closeButton;
  platform::Handle<platform::Text> continueButtonLabel;
  platform::Handle<platform::Image> popBurstOne, popBurstTwo;
  std::function<void()> callback;

 protected:
  struct Look {
    double titleSize;
    bool formField;  // the prompt as the empty label; else as the field's text
    std::string fieldBackground, fieldFont, prompt;
    double fieldFontSize;
    std::optional<double> liftOnTyping;
    std::string submitLabel, submitFont;
    double submitSize;
  };
  virtual Look look() const;
  bool shown_ = false;
};

extern const Module kFriendRequestsPopupModule;

class FriendRequestsPopup : public AddFriendPopup {
 public:
  // The popup's group goes into the given group.
  void show(const platform::Handle<platform::Group>& group = {}) override;

 protected:
  Look look() const override;
};

}  // namespace engine
