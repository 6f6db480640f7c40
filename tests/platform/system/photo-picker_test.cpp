/*
 * Drives the photo picker through its whole exchange: show() opens it, choose() or cancel() closes
 * it, the dismissed callback follows on the loop, and resize() then asks for the picture as a
 * file. Callbacks append to ready_ and dismissed_, so the tests can check both how often and when
 * they came.
 */
#include "platform/system/photo-picker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/log.h"
#include "platform/system/files.h"
#include "temp-folder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class PhotoPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    loop().reset();
    photos::reset();
    fs::create_directories(root_ / "pictures");
    files::setDocumentsFolder((root_ / "docs").string());
    photos::setPicturesFolder((root_ / "pictures").string());
    ImageBuffer red(4, 2);
    red.fill(255, 0, 0, 255);
    ASSERT_TRUE(writePng(red, (root_ / "pictures" / "red.png").string()));
    ASSERT_TRUE(files::writeAtomic((root_ / "pictures" / "broken.png").string(), "not a picture"));
    ASSERT_TRUE(files::writeAtomic((root_ / "pictures" / "notes.txt").string(), "text"));
  }
  void TearDown() override {
    photos::reset();
  }
  bool open(OwnerId owner = kNoOwner) {
    return photos::show(
        photos::Source::PhotoLibrary, [this](const std::string& p) { ready_.push_back(p); },
        [this](bool with) { dismissed_.push_back(with); }, owner);
  }
  TempFolder temp_{"picker"};
  // A reference into temp_, which must therefore be declared first: members are built in order of
  // declaration.
  const fs::path& root_ = temp_.path;
  std::vector<std::string> ready_;
  std::vector<bool> dismissed_;
};

}  // namespace

TEST_F(PhotoPicker, DeliversThePickedPictureScaledOncePerPick) {
  ASSERT_TRUE(open());
  EXPECT_FALSE(open());  // one at a time
  // Files are listed by name in sorted order and without being decoded: broken.png appears,
  // notes.txt does not. Index 0 is thus the broken file and index 1 the good one.
  EXPECT_EQ(photos::choices(), (std::vector<std::string>{"broken.png", "red.png"}));
  {
    LogCapture quiet;
    EXPECT_FALSE(photos::choose(0));  // not a picture: stays open
  }
  EXPECT_TRUE(photos::isOpen());
  EXPECT_TRUE(photos::choose(1));
  EXPECT_FALSE(photos::isOpen());
  EXPECT_TRUE(dismissed_.empty());  // never inside the call
  loop().advance(20);
  // True says that a picture was picked; a cancel reports false.
  EXPECT_EQ(dismissed_, std::vector<bool>{true});

  ASSERT_TRUE(photos::resize(100, 100));
  ASSERT_TRUE(photos::resize(100, 100));  // asked again (as on Android): no second answer
  loop().advance(20);
  ASSERT_EQ(ready_.size(), 1u);
  auto img = loadImageFile(ready_[0]);
  ASSERT_TRUE(img);
  // The 4 by 2 source comes back at exactly the size asked for, although its proportions differ.
  EXPECT_EQ(img->width, 100);
  EXPECT_EQ(img->height, 100);
  EXPECT_EQ(img->at(50, 50)[0], 255);
}

TEST_F(PhotoPicker, CancelAndOwnerEnd) {
  ASSERT_TRUE(open());
  photos::cancel();
  loop().advance(20);
  EXPECT_EQ(dismissed_, std::vector<bool>{false});
  EXPECT_FALSE(photos::resize(100, 100));  // nothing picked

  OwnerId owner = newOwner();
  ASSERT_TRUE(open(owner));
  // Ending the owner closes the picker without a callback, so the count stays at the one from the
  // cancel above.
  loop().cancelOwner(owner);
  EXPECT_FALSE(photos::isOpen());
  loop().advance(20);
  EXPECT_EQ(dismissed_.size(), 1u);  // no answer for a gone owner
}

TEST_F(PhotoPicker, MissingFolderOffersNothing) {
  photos::setPicturesFolder((root_ / "nowhere").string());
  ASSERT_TRUE(open());
  EXPECT_TRUE(photos::choices().empty());
  // With no choices even index 0 is out of range, and choosing it is refused.
  EXPECT_FALSE(photos::choose(0));
}
