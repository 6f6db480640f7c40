// The edit view of the own profile: name, status, location and gender, saved on close.
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/player-saves.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/scene/scene-manager.h"

namespace engine {

namespace display = platform::display;

namespace {

// Only the status and location fields get this shift; the name field, the topmost of the three,
// passes no shift at all.
constexpr double kStatusShift = 200;

// Used twice: as the empty label of the status field and as the text that close() stores when the
// field gives no value, so the two agree.
std::string statusDefault() { return StringManager::getString(DEFAULT_STATUS_VALUE_STRING, DEFAULT_STATUS_TEXT); }
std::string locationDefault() {
  return StringManager::getString(DEFAULT_LOCATION_VALUE_STRING, DEFAULT_LOCATION_TEXT);
}

// A missing field and a field without a value both come out as null, which close() treats as "use
// the default" for status and location and as "keep the old one" for the name.
Value valueOf(const std::shared_ptr<InputCell>& field) {
  auto v = field ? field->getValue() : std::nullopt;
  return v ? Value(*v) : Value();
}

std::string textOf(const std::shared_ptr<InputCell>& field) { return field ? field->getText() : std::string(); }

}  // namespace

// The player is stored first because drawPicture() and the form fields read from it. The view is
// measured from popupBackground, so initBase() has to run before the layout below.
void KorvanelProfileEditView::init(const CardPlayer& shown) {
  player = shown;
  initBase(KORVANEL_PROFILE_EDIT_BACKGROUND_FILE);
  // Stands in for the size when the background image is not there. In a view 1000 wide, a width of
  // 600 gives left = 500 - 300 = 200.
  double w = 600, h = 400;
  if (auto bg = popupBackground.lock()) w = bg->width(), h = bg->height();
  const double left = viewWidth / 2 - w / 2, top = viewHeight / 2 - h / 2;

  closeButton = createButtonWithOptions(
      {.defaultImage = KORVANEL_PROFILE_CLOSE_BUTTON_FILE, .x = left + w - 24, .y = top + 24, .group = group, .layer = layer});
  // The view holds the button, so a strong pointer to the view in the button's action would keep
  // both alive for good. The weak one also makes a late press harmless.
  closeButton->setAction(closing([weak = std::weak_ptr<PopupBase>(weak_from_this())] {
    if (auto view = weak.lock()) view->close();
  }));
  closingButtons.push_back(closeButton);

  const double picX = left + 115, picY = top + 125;
  drawPicture(group, picX, picY, true);

  auto label = [&](const std::string& s, double l, double t, double width, platform::TextAlign align) {
    display::TextOptions o;
    o.text = s;
    o.font = DEFAULT_APP_FONT.value_or("");
    o.size = 16;
    o.left = l, o.top = t, o.width = width;
    o.align = align;
    o.group = group;
    o.layer = layer;
    return display::newText(o);
  };
  editLabel = label("CHANGE", picX - 75, picY + 85, 150, platform::TextAlign::Center);
  if (auto change = editLabel.lock()) {
    std::weak_ptr<PopupBase> weak = weak_from_this();
    // The prompt opens when the touch ends; the start of the touch is merely answered with true.
    change->setTouchHandler(platform::TouchPhase::Began, [](const platform::TouchEvent&) { return true; });
    change->setTouchHandler(platform::TouchPhase::Ended, [weak](const platform::TouchEvent&) {
      if (auto view = std::static_pointer_cast<ProfilePictureView>(weak.lock())) view->showChoosePicturePrompt();
      return true;
    });
  }

  const double fieldX = left + w - 190, fieldLeft = fieldX - 150;
  // The three fields differ just in text, height, empty label and shift. No empty label is passed
  // for the name, which has no default to fall back on.
  auto field = [&](const std::string& value, double y, std::optional<std::string> empty, bool shifts) {
    return ui.newFormField({.group = group,
                            .backgroundImage = KORVANEL_EDIT_FORM_FIELD_FILE,
                            .value = value,
                            .font = DEFAULT_APP_FONT,
                            .fontSize = 18,
                            .callback = validateLocationInput,
                            .x = fieldX,
                            .y = y,
                            .layer = layer,
                            .shiftYOnTouch = shifts ? std::optional<double>(kStatusShift) : std::nullopt,
                            .emptyLabel = std::move(empty)});
  };
  nameLabel = label("NAME", fieldLeft, top + 56, 300, platform::TextAlign::Left);
  nameField = field(player.getDisplayName(), top + 110, std::nullopt, false);
  statusLabel = label("STATUS", fieldLeft, top + 151, 300, platform::TextAlign::Left);
  statusField = field(player.getStatus(), top + 205, statusDefault(), true);
  locationLabel = label("LOCATION", fieldLeft, top + 246, 300, platform::TextAlign::Left);
  locationField = field(player.getLocation(), top + 300, locationDefault(), true);
  // Taken from the fields after they are built, not from the player, so a change that a field
  // itself makes to the given text does not count as an edit in close().
  initialName_ = textOf(nameField);
  initialStatus_ = textOf(statusField);
  initialLocation_ = textOf(locationField);

  // Value and text are the same string, so the word shown in the menu is also the one handed to
  // setGender().
  Value items = Value::array();
  for (const char* g : {PlayerGender::MALE, PlayerGender::FEMALE, PlayerGender::OTHER, PlayerGender::EMPTY})
    items.push_back({{"value", g}, {"text", g}});
  std::weak_ptr<PopupBase> weak = weak_from_this();
  genderDropdown = ui.newDropDownMenu({.x = picX,
                                       .y = top + 310,
                                       .background = KORVANEL_EDIT_DROPDOWN_BACK_FILE,
                                       .divider = KORVANEL_EDIT_DROPDOWN_LINE_FILE,
                                       .selections = items,
                                       .group = group,
                                       .layer = layer,
                                       .buttonImage = KORVANEL_EDIT_DROPDOWN_BUTTON_FILE,
                                       .textSize = 16,
                                       .selection = player.getGender(),
                                       .callback = [weak](const Value&) {
                                         // Without this flag close() leaves the gender alone,
                                         // whatever the dropdown holds.
                                         if (auto v = std::static_pointer_cast<KorvanelProfileEditView>(weak.lock()))
                                           v->genderChosen_ = true;
                                       }});
  trackEvent(PROFILE_EDIT_PLAYER_OPEN_EVENT);
}

// Works in three steps: read the fields, take the view down, then write the differences to the
// user record. A field is written only if its text was edited and its value differs from the
// record.
void KorvanelProfileEditView::close() {
  // A second call ends here, so nothing is saved or tracked twice.
  if (closed_) return;
  closed_ = true;
  // Typing still in progress is ended before the fields are read below.
  if (auto cell = currentlySelectedCell.lock()) cell->endInput();
  // Read first: the fields go with the view's group.
  struct Field {
    // Compares texts, so a word that was changed and then typed back counts as untouched.
    bool touched;
    Value value;
  };
  Field location{textOf(locationField) != initialLocation_, valueOf(locationField)};
  Field status{textOf(statusField) != initialStatus_, valueOf(statusField)};
  Field name{textOf(nameField) != initialName_, valueOf(nameField)};
  Value gender = genderDropdown ? genderDropdown->getValue() : Value();
  cancelOwnWork();
  doClose();
  bool changed = false;
  // Without a user record nothing is stored, but the close event at the end is still sent.
  if (User* me = globalAppUser.get()) {
    if (location.touched) {
      const Value& v = location.value;
      if (v != me->getLocation()) {
        // An edited field that gives no value stores the default text, not null: clearing "Oslo"
        // leaves the location at locationDefault().
        me->setLocation(v.is_null() ? Value(locationDefault()) : v);
        changed = true;
      }
    }
    if (status.touched) {
      const Value& v = status.value;
      if (v != me->getStatus()) {
        me->setStatus(v.is_null() ? Value(statusDefault()) : v);
        changed = true;
      }
    }
    if (name.touched) {
      const Value& v = name.value;
      // A cleared name is ignored and the old one stays, because a name has no default text.
      if (!v.is_null() && v != me->getDisplayName()) {
        me->setDisplayName(v);
        changed = true;
      }
    }
    if (genderChosen_) {
      if (gender != me->getGender()) {
        me->setGender(gender);
        changed = true;
      }
    }
    // Saved once for however many fields changed, to disk first and then to the server. With no
    // change there is no save event and the lobby is not shown anew.
    if (changed) {
      trackEvent(PROFILE_EDIT_PLAYER_SAVE_EVENT);
      PlayerSaves::saveUserToDisk(me);
      PlayerSaves::saveProfileToServer();
      showLobby();
    }
  }
  trackEvent(PROFILE_EDIT_PLAYER_CLOSE_EVENT);
}

}  // namespace engine
