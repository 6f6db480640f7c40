#pragma once
// The profile popup of one player (the local player or another one met at a table or in
// a list) with its tabs, lists and bottom row of buttons, the edit view of the own
// profile, and the change of the own picture that both offer.
//
// The profile is the own one when it shows the local player model, or when both the
// player model and the player record have a user id and the two are the same (a table
// player without an id is never taken for the player).
#include <memory>
#include <optional>
#include <string>

#include "game-engine/casino/card-player.h"
#include "game-engine/casino/card-table.h"
#include "game-engine/modules.h"
#include "game-engine/picture-manager.h"
#include "game-engine/ui/input-cell.h"
#include "game-engine/ui/popup-base.h"
#include "game-engine/ui/popup-menu.h"
#include "game-engine/ui/progress-bar.h"
#include "platform/core/loop.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kKorvanelProfileModule;

// The values the record keeps under the profile's gender.
namespace PlayerGender {
inline constexpr const char* MALE = "male";
inline constexpr const char* FEMALE = "female";
inline constexpr const char* OTHER = "other";
inline constexpr const char* EMPTY = "empty";
}  // namespace PlayerGender

inline constexpr const char* DEFAULT_LOCATION_VALUE_STRING = "default_location_value";
inline constexpr const char* DEFAULT_LOCATION_TEXT = "no location";


// Fonts and the tabs' offset that no start-up setting assigns: unset means the default
// font and no offset.
extern std::optional<std::string> KORVANEL_PROFILE_FONT, KORVANEL_PROFILE_TAB_FONT, KORVANEL_PROFILE_BUTTON_FONT;
extern std::optional<double> KORVANEL_PROFILE_TAB_Y_OFFSET;

// The y of the profile's bottom row of buttons, set by display.
extern double PROFILE_BUTTON_ROW_Y;
// The table-loading scene that join shows.
extern std::string LOADING_TABLE_SCENE_PATH;

// A downloaded picture takes its placeholder's place at the placeholder's size.
void fitToPlaceholder(const std::string& bytes, const Picture& placeholder);

// The validation callback that the edit view's fields name; it does nothing.
void validateLocationInput();

// The change of the own picture: a prompt for the source, the picker, the picture shown
// at once in the view and written to the documents folder, and its upload. Both views
// have it, each on its own picture.
class ProfilePictureView : public PopupBase {
 public:
  void showChoosePicturePrompt();
  // The prompt's button: 1 camera, 2 photo library, anything else nothing.
  void onPickImageDialogDismissed(int code);
  void getImage();
  void pickImageButtonOnTouchUp();
  void onPickerDismissed(bool withImage);
  void onImageReady(const std::string& imgFile);

  // The documents-folder file of the local player's own picture: the user id reduced to
  // safe characters, then ".png".
  static std::string ownPictureFileName();

  CardPlayer player;
  Picture playerImage;

 protected:
  // The player's picture at 150 by 150 centred at x, y with a thin border and the frame
  // over it; a touch on it opens the prompt when `touchable`.
  void drawPicture(const platform::Handle<platform::Group>& into, double x, double y, bool touchable);
  // Stops what the view started for itself (the picker's answers, its timers).
  void cancelOwnWork() { platform::loop().cancelOwner(owner_); }
  platform::OwnerId owner() const { return owner_; }

 private:
  void openPicker(bool camera);
  void makeTouchable(const Picture& picture);
  platform::OwnerId owner_ = platform::newOwner();
};

class KorvanelProfileView : public ProfilePictureView {
 public:
  static constexpr int PROFILE_TAB = 1;
  static constexpr int STATS_TAB = 2;
  static constexpr int GIFTS_TAB = 3;

  // Builds the popup base and keeps the player; the group and layer are not used.
  void init(const CardPlayer& shown, const platform::Handle<platform::Group>& = {}, const platform::LayerRef& = {});
  void display(std::shared_ptr<CardTable> table, bool disableGifts);
  void close() override;

  void toggleTab(int tab);
  void drawStatsGroup();
  void getGifts();
  void onGetGiftsSuccess(const platform::Value& response);
  void onGetGiftsFailure(const platform::Value& response);
  void like();
  void addFriend();
  void removeFriend();
  void report();
  void giftButtonPress();
  void join();
  void facebookLoginButtonTouch();
  void drawFacebookButton(double x, double y);
  void showGamecenter();
  void clanDetailButtonTouch(const platform::Value& clanId);
  void clanButtonTouch();
  void showEditPage();
  void hideEditPage() {}

  bool ownProfile() const;

  int tabSelected = PROFILE_TAB;
  std::shared_ptr<CardTable> cardTable;
  bool giftsDisabled = false;
  std::optional<bool> reported;
  platform::Handle<platform::Group> popupGroup, profileGroup, statsGroup, giftGroup;
  std::shared_ptr<Button> profileTab, statsTab, giftsTab;
  std::shared_ptr<Button> likeButton, friendButton, removeButton, reportButton, joinButton, giftButton, editButton,
      gamecenterButton, clanButton, closeButton, facebookButton;
  std::shared_ptr<ProgressBar> levelBar;
  platform::Handle<platform::Image> statusBubbleMiddle;
  std::shared_ptr<platform::ListView> statsList, giftList;
  // The last edit view and crew views opened over this one.
  std::weak_ptr<class KorvanelProfileEditView> editView;
  std::weak_ptr<class ClanView> clanView;
  std::weak_ptr<class ClanDetailView> clanDetailView;

 private:
  // The popup's inner area (the panel less a margin), in view units.
  platform::RectF inner() const;
  double slotX(int slot) const;  // the bottom row's four slots, 0 to 3
  std::shared_ptr<Button> rowButton(const std::string& image, const std::string& text, int slot,
                                    void (KorvanelProfileView::*action)());
  void drawTabs();
  void drawProfileTab();
  void drawBottomRow();
  void drawOwnExtras();
  // "View Crew" with the crew's symbol for a player in a crew, else "Join Crew".
  void drawClanButton(double x, double y);
  std::shared_ptr<platform::ListView> listIn(const platform::Handle<platform::Group>& group, double rowHeight,
                                             std::size_t rows);
  platform::Handle<platform::Text> text(const platform::Handle<platform::Group>& group, const std::string& s,
                                        double size, double left, double top, double width,
                                        platform::TextAlign align = platform::TextAlign::Left);
};

class KorvanelProfileEditView : public ProfilePictureView {
 public:
  void init(const CardPlayer& shown);
  void close() override;

  std::shared_ptr<InputCell> nameField, statusField, locationField;
  platform::Handle<platform::Text> nameLabel, statusLabel, locationLabel, editLabel;
  std::shared_ptr<PopupMenu> genderDropdown;
  std::shared_ptr<Button> closeButton;

 private:
  // A field counts as changed only when its text is no longer the one it opened with, so
  // a default or placeholder text shown for a missing value is never stored.
  std::string initialName_, initialStatus_, initialLocation_;
  bool genderChosen_ = false;
  bool closed_ = false;
};

}  // namespace engine
