/*
 * Tests the view in which players edit their own name, status, location and gender. The fixture
 * opens it from the player's profile as a user would, types into its fields, and closes it;
 * closing is the moment when changes are stored. The tests then compare the user record, the saved
 * file, the profile API's save count, the logged events and whether the lobby was shown. A close
 * without a real change must leave the record, file and API alone and lead back to the profile.
 */
#include "game-engine/korvanel-profile.h"
#include "platform/system/files.h"
#include "profile-fixture.h"

namespace {

using engine::KorvanelProfileEditView;
using engine::Section;
using platform::Value;
namespace keyboard = platform::keyboard;

class KorvanelProfileEditViewTest : public enginetest::ProfileTest {
 protected:
  // The profile is kept in the fixture because tests check whether it outlives the edit view.
  // Clearing the analytics calls last removes the events of getting here, so events() starts with
  // the edit view's own.
  std::shared_ptr<KorvanelProfileEditView> openEdit() {
    profile = openOwn();
    press(profile->editButton);
    auto edit = profile->editView.lock();
    EXPECT_TRUE(edit);
    analytics->clearCalls();
    return edit;
  }
  // The keyboard opens with the field's current text, so that is deleted first; passing an empty
  // text therefore clears the field. Return ends the typing, and the loop is advanced before the
  // caller goes on.
  void typeInto(const std::shared_ptr<engine::InputCell>& field, const std::string& text) {
    tap(field->x, field->y);
    ASSERT_TRUE(keyboard::visible());
    while (!keyboard::text().empty()) keyboard::backspace();
    keyboard::type(text);
    keyboard::pressReturn();
    loop().advance(20);
  }
  // A save is recognised by the file being there at all, so this can't tell a second save from the
  // first.
  bool saved() { return platform::files::exists("", engine::USER_DATA_FILENAME); }
  std::shared_ptr<engine::KorvanelProfileView> profile;
};

TEST_F(KorvanelProfileEditViewTest, TheViewShowsThePlayersValues) {
  user().setDisplayName("Ines");
  user().setGender("female");
  auto edit = openEdit();
  auto onScreen = texts(edit->group);
  for (const char* t : {"NAME", "STATUS", "LOCATION", "CHANGE", "female"}) EXPECT_TRUE(has(onScreen, t)) << t;
  EXPECT_EQ(edit->nameField->getText(), "Ines");
  EXPECT_EQ(edit->statusField->getText(), "");  // the default status is the field's empty text
  // A missing location shows up as the field's real text, unlike the status, whose field reads as
  // empty.
  EXPECT_EQ(edit->locationField->getText(), "unknown location");
  std::vector<std::string> items;
  for (auto& t : texts(edit->genderDropdown->popupMenuGroup))
    if (!t.empty()) items.push_back(t);
  EXPECT_EQ(items, (std::vector<std::string>{"male", "female", "other", "empty"}));
  // Touching the status field with the default text in it opens the keyboard empty.
  tap(edit->statusField->x, edit->statusField->y);
  EXPECT_TRUE(keyboard::visible());
  EXPECT_EQ(keyboard::text(), "");
}

TEST_F(KorvanelProfileEditViewTest, ClosingUntouchedStoresNothingWhateverTheRecordHolds) {
  struct Case {
    const char* what;
    Value name, status, location, gender;
  };
  for (const Case& c : {Case{"full", "Ines", "busy", "Leeds", "female"}, Case{"empty", Value(), Value(), Value(), Value()},
                        Case{"defaults", "Guest", "no status message", "no location", "empty"}}) {
    Value& p = user().getProfile();
    // The cases share one user, so the keys of the previous case are erased first; a null in the
    // table then leaves its key absent.
    for (const char* k : {"display_name", "status", "location", "gender"}) p.erase(k);
    if (!c.name.is_null()) user().setDisplayName(c.name);
    if (!c.status.is_null()) user().setStatus(c.status);
    if (!c.location.is_null()) user().setLocation(c.location);
    if (!c.gender.is_null()) user().setGender(c.gender);
    // This is a copy taken before the view opens, while p refers to the live record, so a key
    // added by opening or closing would show up as a difference.
    Value before = user().getProfile();
    auto edit = openEdit();
    press(edit->closeButton);
    loop().advance(20);
    EXPECT_EQ(user().getProfile(), before) << c.what;
    EXPECT_FALSE(saved()) << c.what;
    EXPECT_EQ(profileApi->profileSaves, 0) << c.what;
    EXPECT_EQ(lobbyShown, 0) << c.what;
    // The close event stands alone; a save event before it would mean the view had seen a change.
    EXPECT_EQ(events(), std::vector<std::string>{engine::PROFILE_EDIT_PLAYER_CLOSE_EVENT}) << c.what;
    EXPECT_FALSE(edit->group.alive());
    EXPECT_TRUE(profile->group.alive()) << c.what;  // back on the profile
    profile->close();
  }
}

TEST_F(KorvanelProfileEditViewTest, RealChangesAreStoredInOrderSavedAndTheLobbyShown) {
  user().setStatus("busy");
  user().setLocation("Leeds");
  auto edit = openEdit();
  typeInto(edit->nameField, "Ines");
  typeInto(edit->statusField, "");  // cleared: the default text is stored
  typeInto(edit->locationField, "York");
  edit->genderDropdown->selectItem({{"value", engine::PlayerGender::FEMALE}, {"text", "female"}});
  EXPECT_EQ(edit->genderDropdown->selectedFieldButtonText->text(), "female");
  press(edit->closeButton);
  EXPECT_EQ(user().getDisplayName(), "Ines");
  EXPECT_EQ(user().getStatus(), "no status message");
  EXPECT_EQ(user().getLocation(), "York");
  EXPECT_EQ(user().getGender(), "female");
  // Write numbers grow with each write, so comparing them gives the order: location, status,
  // display name, gender.
  auto mark = [&](const char* k) { return user().writeNumberOf(Section::Profile, k); };
  EXPECT_LT(mark("location"), mark("status"));
  EXPECT_LT(mark("status"), mark("display_name"));
  EXPECT_LT(mark("display_name"), mark("gender"));
  EXPECT_EQ(events(), (std::vector<std::string>{engine::PROFILE_EDIT_PLAYER_SAVE_EVENT,
                                                engine::PROFILE_EDIT_PLAYER_CLOSE_EVENT}));
  EXPECT_TRUE(saved());
  EXPECT_NE(fileText(engine::USER_DATA_FILENAME).find("York"), std::string::npos);
  // Four changed fields make a single save to the server, not one each.
  EXPECT_EQ(profileApi->profileSaves, 1);
  // The lobby appears only as the loop runs on, and the profile goes with the scene it replaces.
  loop().advance(20);
  EXPECT_EQ(lobbyShown, 1);
  EXPECT_FALSE(profile->group.alive());  // gone with the old scene
}

TEST_F(KorvanelProfileEditViewTest, AnEmptiedNameStaysAndAPickedEmptyGenderIsStored) {
  user().setDisplayName("Ines");
  auto edit = openEdit();
  typeInto(edit->nameField, "");
  press(edit->genderDropdown->toggleButton);
  EXPECT_TRUE(edit->genderDropdown->shown);
  // For the gender "empty" is a value like the others and is stored, whereas an emptied name is
  // ignored and the old one kept.
  edit->genderDropdown->selectItem({{"value", engine::PlayerGender::EMPTY}, {"text", "empty"}});
  press(edit->closeButton);
  EXPECT_EQ(user().getDisplayName(), "Ines");
  EXPECT_EQ(user().getGender(), "empty");
  EXPECT_TRUE(saved());
}

TEST_F(KorvanelProfileEditViewTest, ClearingAFieldTheRecordLacksChangesNothing) {
  auto edit = openEdit();
  typeInto(edit->statusField, "");
  press(edit->closeButton);
  EXPECT_FALSE(saved());
  // The record had no status and the field already read as empty, so clearing it is no change. The
  // default text is stored only when a status such as "busy" was there to be cleared.
  EXPECT_TRUE(user().getStatus().is_null());
}

}  // namespace
