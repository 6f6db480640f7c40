/*
 * Drives the picture flow from a tap on the profile's picture through the source prompt and the
 * photo picker to the stored file, the upload and the player's record. The tests answer the
 * dialogs, the picker and the transport themselves and look at the state between the steps.
 * Prompts and picks take effect through the loop, so it has to be advanced after each answer
 * before a result can be checked.
 */
#include "game-engine/korvanel-profile.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "profile-fixture.h"

namespace {

using engine::ProfilePictureView;
using platform::Value;
namespace dialogs = platform::dialogs;
namespace http = platform::http;
namespace photos = platform::photos;

class ProfilePictureViewTest : public enginetest::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    platform::device::mutableFacts().systemName = "Android";
  }
  // A pick replaces the image object, so the view's weak reference is locked afresh for each
  // touch. A failed ASSERT leaves only this helper; the calling test goes on.
  void touchPicture(const ProfilePictureView& view) {
    auto p = view.playerImage.lock();
    ASSERT_TRUE(p);
    tap(p->x(), p->y());
  }
  // The prompt's "Camera", a picture chosen, and the picker's answers delivered.
  void pickThroughCamera() {
    ASSERT_NE(dialogs::top(), nullptr);
    // Answers count from 1 while the buttons vector counts from 0: answer 1 is buttons[0].
    ASSERT_TRUE(dialogs::answer(1));
    loop().advance(20);
    ASSERT_TRUE(photos::isOpen());
    ASSERT_TRUE(photos::choose(0));
    loop().advance(20);
    loop().advance(20);
  }
  std::string uploadUrl() const { return "https://game.maker.test/api/picture"; }
};

TEST_F(ProfilePictureViewTest, ThePromptOffersCameraLibraryAndCancel) {
  auto view = openOwn();
  touchPicture(*view);
  const dialogs::Dialog* d = dialogs::top();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title, "Choose Picture");
  EXPECT_EQ(d->message, "Where would you like to find your picture");
  ASSERT_EQ(d->buttons.size(), 3u);
  EXPECT_EQ(d->buttons[0].label, "Camera");
  EXPECT_EQ(d->buttons[1].label, "Photo Library");
  EXPECT_EQ(d->buttons[2].label, "Cancel");
  EXPECT_FALSE(d->cancelable);
  // The refused cancel leaves the prompt standing, which is why it can still be answered with its
  // own Cancel button next.
  EXPECT_FALSE(dialogs::cancel());
  ASSERT_TRUE(dialogs::answer(3));
  loop().advance(20);
  EXPECT_FALSE(photos::isOpen());
  EXPECT_FALSE(platform::files::exists("", "7.png"));

  // The library opens the picker too; leaving it without a picture changes nothing.
  touchPicture(*view);
  ASSERT_TRUE(dialogs::answer(2));
  loop().advance(20);
  ASSERT_TRUE(photos::isOpen());
  photos::cancel();
  loop().advance(20);
  EXPECT_FALSE(platform::files::exists("", "7.png"));
  EXPECT_TRUE(transport->sent().empty());
}

TEST_F(ProfilePictureViewTest, APickedPictureShowsAtOnceIsStoredAndUploadedAndItsAnswerOutlivesTheView) {
  auto view = openOwn();
  auto old = view->playerImage.lock();
  ASSERT_TRUE(old);
  // Taken before the pick, because the old image is removed and the new one must appear in the
  // same place, level and parent.
  double x = old->x(), y = old->y();
  int level = old->level();
  auto parent = old->parent().lock();
  Value pictureBefore = user().getPublicPicture();
  // Holding the transport keeps the upload unanswered, so the state between sending and answer can
  // be checked.
  transport->hold(true);
  touchPicture(*view);
  pickThroughCamera();

  auto now = view->playerImage.lock();
  ASSERT_TRUE(now);
  EXPECT_NE(now, old);
  EXPECT_TRUE(old->removed());
  EXPECT_EQ(now->width(), 150);
  EXPECT_EQ(now->height(), 150);
  EXPECT_EQ(now->x(), x);
  EXPECT_EQ(now->y(), y);
  EXPECT_EQ(now->level(), level);
  EXPECT_EQ(now->parent().lock(), parent);
  EXPECT_TRUE(now->hasTouchHandler());  // still opens the prompt

  auto stored = platform::loadImageFile(*platform::files::pathOf("", "7.png"));
  ASSERT_TRUE(stored);
  // The stored file is 100 by 100 although the screen shows the picture at 150 by 150.
  EXPECT_EQ(stored->width, 100);
  EXPECT_EQ(stored->height, 100);
  ASSERT_EQ(transport->sent().size(), 1u);
  EXPECT_EQ(transport->sent()[0].request.url, uploadUrl());
  EXPECT_NE(transport->sent()[0].request.body.find("user_id"), std::string::npos);
  EXPECT_EQ(user().getPublicPicture(), pictureBefore);  // only the answer changes the record

  // Closed before the reply: handling the answer must not depend on the view.
  view->close();
  transport->reply(transport->sent()[0].id, http::FakeTransport::reply(200, R"({"id": 55})"));
  loop().advance(20);
  // The reply's id builds the address: 55 gives the upload address followed by /55.png.
  EXPECT_EQ(user().getPublicPicture(), "https://game.maker.test/api/picture/55.png");
  EXPECT_TRUE(platform::files::exists("", engine::USER_DATA_FILENAME));
  EXPECT_EQ(profileApi->profileSaves, 1);
}

TEST_F(ProfilePictureViewTest, AFailedUploadSaysSendErrorAndKeepsTheRecordsPicture) {
  auto view = openOwn();
  Value pictureBefore = user().getPublicPicture();
  touchPicture(*view);
  pickThroughCamera();
  // No answer was prepared, so the upload ends as a lost connection; this further turn lets the
  // failure arrive before the dialog is checked.
  loop().advance(20);
  ASSERT_NE(dialogs::top(), nullptr);
  EXPECT_EQ(dialogs::top()->title, "Send Error");
  EXPECT_EQ(dialogs::top()->message, "You must be connected to the internet to play");
  EXPECT_EQ(user().getPublicPicture(), pictureBefore);
  EXPECT_TRUE(platform::files::exists("", "7.png"));
  EXPECT_TRUE(view->playerImage.alive());  // the view keeps the new picture
}

// The edit view has a playerImage of its own, and its label opens the same prompt. Only that image
// is replaced; the profile beneath keeps the same object.
TEST_F(ProfilePictureViewTest, TheEditViewChangesItsOwnPictureOnly) {
  auto view = openOwn();
  auto profilePicture = view->playerImage.lock();
  press(view->editButton);
  auto edit = view->editView.lock();
  ASSERT_TRUE(edit);
  auto change = edit->editLabel.lock();
  ASSERT_TRUE(change);
  tap(change->x(), change->y());
  pickThroughCamera();
  EXPECT_EQ(edit->playerImage.lock()->width(), 150);
  EXPECT_EQ(view->playerImage.lock(), profilePicture);
  EXPECT_FALSE(profilePicture->removed());
  // The picture alone is no change of the profile's texts.
  press(edit->closeButton);
  loop().advance(20);
  EXPECT_EQ(lobbyShown, 0);
}

TEST_F(ProfilePictureViewTest, TheFileIsNamedFromTheUserIdInSafeCharacters) {
  struct Case {
    Value id;
    const char* name;
  };
  // Dots, slashes and spaces each become an underscore: the leading "../" turns into three, the
  // later slash and the space into one each. A number is written in its digits, and a missing id
  // falls back to "player".
  for (const Case& c : {Case{"7", "7.png"}, Case{"../etc/x y", "___etc_x_y.png"}, Case{42, "42.png"},
                        Case{Value(), "player.png"}}) {
    // A null case removes the key altogether, so the missing id is tested and not a stored null.
    if (c.id.is_null())
      user().getUserData().erase("user_id");
    else
      user().setUserId(c.id);
    EXPECT_EQ(ProfilePictureView::ownPictureFileName(), c.name) << c.id;
  }
}

}  // namespace
