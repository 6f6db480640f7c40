/*
 * Drives the SDL overlay as a player would: a dialog or the photo picker is opened through
 * process-wide functions, the overlay reports its buttons, and touches go back in at their
 * rectangles. The outcome returns through a callback, which the tests read after advancing the
 * loop. Because that state is shared by the whole process, the fixture calls resetAll before and
 * after each test.
 */
#include "platform/backend/sdl/overlay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/loop.h"
#include "platform/core/reset.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/photo-picker.h"
#include "temp-folder.h"

using namespace platform;
using namespace platform::sdl;
namespace fs = std::filesystem;

namespace {

using P = ScriptEvent::Phase;

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::resetAll(); }
  void TearDown() override { platform::resetAll(); }
  static PointF centre(const RectF& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
  void tap(PointF p) {
    // Press and release share one point, so both halves land on the same button; the overlay
    // answers on the release.
    overlay_.touch(P::Began, p.x, p.y);
    overlay_.touch(P::Ended, p.x, p.y);
  }
  Overlay overlay_{960, 640};
};

}  // namespace

TEST_F(OverlayTest, DialogButtonsAnswerOnReleaseAndTheDialogIsModal) {
  // -1 means no answer yet, since 0 is itself an answer: a dialog closed by a touch outside.
  int answered = -1;
  dialogs::show("Choose Picture", "Where would you like to find your picture", {"Camera", "Photo Library", "Cancel"},
                false, [&](const dialogs::Result& r) { answered = r.index; });
  ASSERT_TRUE(overlay_.active());
  auto buttons = overlay_.buttons();
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[1].label, "Photo Library");
  EXPECT_LT(buttons[0].rect.x, buttons[1].rect.x);

  EXPECT_TRUE(overlay_.touch(P::Began, 5, 5));  // outside, not cancelable: taken, nothing happens
  EXPECT_TRUE(overlay_.touch(P::Ended, 5, 5));
  EXPECT_TRUE(overlay_.back());  // taken, but the dialog stays
  EXPECT_TRUE(overlay_.active());

  PointF b = centre(buttons[0].rect), c = centre(buttons[1].rect);
  overlay_.touch(P::Began, b.x, b.y);  // pressed on one button, released on another: nothing
  overlay_.touch(P::Ended, c.x, c.y);
  EXPECT_TRUE(overlay_.active());
  tap(c);
  loop().advance(20);
  // Answers count from 1: the second button, at index 1 here, answers 2.
  EXPECT_EQ(answered, 2);
  EXPECT_FALSE(overlay_.active());
  EXPECT_FALSE(overlay_.touch(P::Began, c.x, c.y));  // closed: touches go on to the game
}

TEST_F(OverlayTest, CancelableDialogClosesOnATouchOutside) {
  int answered = -1;
  dialogs::show("Note", "Hello", {"OK"}, true, [&](const dialogs::Result& r) { answered = r.index; });
  tap({5, 5});
  loop().advance(20);
  // 0 tells a dismissal from a press of the only button, which would answer 1.
  EXPECT_EQ(answered, 0);
}

TEST_F(OverlayTest, PickerShowsThumbnailsAndPicksByTouch) {
  TempFolder temp("overlay");
  const fs::path& root = temp.path;
  fs::create_directories(root / "pictures");
  files::setDocumentsFolder((root / "docs").string());
  photos::setPicturesFolder((root / "pictures").string());
  ImageBuffer red(64, 64);
  red.fill(255, 0, 0, 255);
  ASSERT_TRUE(writePng(red, (root / "pictures" / "me.png").string()));
  bool picked = false;
  photos::show(photos::Source::PhotoLibrary, [](const std::string&) {}, [&](bool with) { picked = with; });

  auto buttons = overlay_.buttons();
  ASSERT_EQ(buttons.size(), 2u);  // the picture and Cancel
  EXPECT_EQ(buttons[0].label, "me.png");
  auto canvas = Canvas::create(960, 640);
  {
    // The renderer draws through the canvas's own renderer, so it is scoped to end before the
    // canvas does. The canvas has the overlay's size and the transform is the identity, so button
    // rectangles are pixel positions.
    TreeRenderer r(canvas->renderer());
    canvas->clear();
    overlay_.draw(r, Affine());
  }
  ImageBuffer img = canvas->pixels();
  PointF c = centre(buttons[0].rect);
  // 40 below the button's top edge and halfway across it, where the red picture is expected.
  const std::uint8_t* p = img.at(static_cast<int>(c.x), static_cast<int>(buttons[0].rect.y + 40));
  EXPECT_EQ(p[0], 255);  // the thumbnail
  EXPECT_EQ(p[1], 0);

  tap(c);
  loop().advance(20);
  EXPECT_TRUE(picked);
  EXPECT_FALSE(overlay_.active());
}
