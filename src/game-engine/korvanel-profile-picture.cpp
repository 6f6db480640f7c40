// The change of the own picture, shared by the profile view and the edit view.
#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/display-helpers.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/string-manager.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/photo-picker.h"

namespace engine {

namespace display = platform::display;
namespace photos = platform::photos;

namespace {

// The picker is asked to resize to 100 a side, while the picture is drawn at 150, so a resized
// picture is scaled up by 1.5 for the screen.
constexpr int kPickedSize = 100;
constexpr int kShownSize = 150;

// The model must match one of the two names exactly. getImage() uses this to open the photo
// library in place of the camera.
bool onSimulator() {
  const std::string& model = platform::device::facts().model;
  return model == "iPad Simulator" || model == "iPhone Simulator";
}

}  // namespace

// Builds a file name from the user id. Characters other than letters, digits, '-' and '_' become
// '_', so "12:a/b" gives "12_a_b.png" and no path separator gets through. No user, or an empty id,
// gives "player.png".
std::string ProfilePictureView::ownPictureFileName() {
  std::string id = globalAppUser ? globalAppUser->getUserId().value_or("") : "";
  std::string safe;
  // The loop variable is unsigned because std::isalnum is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (unsigned char c : id) safe += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
  if (safe.empty()) safe = "player";
  return safe + ".png";
}

// Stacks three layers around the centre x, y: a coloured border, the picture and the frame. If no
// picture can be made, border and frame are still drawn and playerImage stays empty.
void ProfilePictureView::drawPicture(const platform::Handle<platform::Group>& into, double x, double y,
                                     bool touchable) {
  // The border reaches 3 units past the picture on each side: for x = 285 it runs from 207 to 363,
  // which is 156 wide.
  auto border = display::newRect(x - kShownSize / 2.0 - 3, y - kShownSize / 2.0 - 3, kShownSize + 6, kShownSize + 6,
                                 {into, layer});
  if (auto b = border.lock()) b->setColor(250, 210, 80);
  Picture picture;
  if (ui.newProfilePicture)
    picture = ui.newProfilePicture({.url = player.getPublicPicture(),
                                    .width = kShownSize,
                                    .height = kShownSize,
                                    .callback = fitToPlaceholder,
                                    .layer = layer});
  if (auto p = picture.lock()) {
    p->setPosition(x, y);
    if (auto g = into.lock()) g->insert(p->handle());
    p->setLevel(1);
  }
  auto frame = display::newImageRect(KORVANEL_PROFILE_PHOTO_FRAME_FILE, kShownSize + 10, kShownSize + 10, {into, layer});
  if (auto f = frame.lock()) {
    f->setPosition(x, y);
    f->setLevel(2);  // over the picture, also over one that replaces it later
  }
  // Kept so that onImageReady() can find the picture it has to replace.
  playerImage = picture;
  if (touchable) makeTouchable(picture);
}

// The handlers sit on the image, not on the view, so a replacement picture has to come through
// here again. An empty handle is skipped.
void ProfilePictureView::makeTouchable(const Picture& picture) {
  auto p = picture.lock();
  if (!p) return;
  std::weak_ptr<PopupBase> weak = weak_from_this();
  p->setTouchHandler(platform::TouchPhase::Began, [](const platform::TouchEvent&) { return true; });
  p->setTouchHandler(platform::TouchPhase::Ended, [weak](const platform::TouchEvent&) {
    if (auto view = std::static_pointer_cast<ProfilePictureView>(weak.lock())) view->showChoosePicturePrompt();
    return true;
  });
}

// The order of the buttons is a contract with onPickImageDialogDismissed(), which tells them apart
// by position alone. An answer that comes after the view is gone is dropped.
void ProfilePictureView::showChoosePicturePrompt() {
  std::weak_ptr<PopupBase> weak = weak_from_this();
  platform::dialogs::show(
      StringManager::getString("CHOOSE_PICTURE_TITLE", "Choose Picture"),
      StringManager::getString("CHOOSE_PICTURE_MESSAGE", "Where would you like to find your picture"),
      {StringManager::getString("CHOOSE_PICTURE_CAMERA", "Camera"),
       StringManager::getString("CHOOSE_PICTURE_LIBRARY", "Photo Library"),
       StringManager::getString("CHOOSE_PICTURE_CANCEL", "Cancel")},
      false,
      [weak](const platform::dialogs::Result& result) {
        if (auto view = std::static_pointer_cast<ProfilePictureView>(weak.lock()))
          view->onPickImageDialogDismissed(result.index);
      },
      owner_);
}

// 1 is the camera button and 2 the library button; 3, the cancel button, and other codes do
// nothing.
void ProfilePictureView::onPickImageDialogDismissed(int code) {
  if (code == 1)
    getImage();
  else if (code == 2)
    pickImageButtonOnTouchUp();
}

// On an iOS simulator the photo library opens instead of the camera. On platforms other than iOS
// and Android nothing happens.
void ProfilePictureView::getImage() {
  if (platform::device::isIOS())
    openPicker(!onSimulator());
  else if (platform::device::isAndroid())
    openPicker(true);
}

void ProfilePictureView::pickImageButtonOnTouchUp() {
  if (platform::device::isIOS() || platform::device::isAndroid()) openPicker(false);
}

// Leads to two separate callbacks: the path of the image goes to onImageReady(), the end of the
// picker to onPickerDismissed(). Both look the view up at the time of the call, so the view may
// close while the picker is open.
void ProfilePictureView::openPicker(bool camera) {
  std::weak_ptr<PopupBase> weak = weak_from_this();
  auto view = [weak] { return std::static_pointer_cast<ProfilePictureView>(weak.lock()); };
  photos::show(
      camera ? photos::Source::Camera : photos::Source::PhotoLibrary,
      [view](const std::string& path) {
        if (auto v = view()) v->onImageReady(path);
      },
      [view](bool withImage) {
        if (auto v = view()) v->onPickerDismissed(withImage);
      },
      owner_);
}

void ProfilePictureView::onPickerDismissed(bool withImage) {
  // The picker was left without an image, so there is nothing to resize.
  if (!withImage) return;
  if (platform::device::isIOS() || platform::device::isAndroid()) photos::resize(kPickedSize, kPickedSize);
}

// Stores and uploads the picture first, then swaps the one on screen. If reading, encoding or
// writing fails, it returns before the upload and the old picture stays.
void ProfilePictureView::onImageReady(const std::string& imgFile) {
  if (platform::device::isAndroid()) photos::resize(kPickedSize, kPickedSize);
  auto image = platform::loadImageFile(imgFile);
  if (!image) {
    platform::log("KorvanelProfileView: the picked picture cannot be read");
    return;
  }
  // Apart from the picture cache: this is the player's own copy, the one uploaded.
  std::string name = ownPictureFileName();
  auto png = platform::encodePng(*image);
  if (!png || !platform::files::write("", name, *png)) {
    platform::log("KorvanelProfileView: the picture cannot be stored", name);
    return;
  }
  // Scaled from the image in memory, so the stored file keeps its own size and just the copy on
  // screen is 150 a side.
  auto shownPng = platform::encodePng(platform::scaleImage(*image, kShownSize, kShownSize, platform::ScaleFilter::Linear));
  Picture shown = shownPng ? display::newImageFromBytes(*shownPng, {{}, layer}, platform::TextSize{kShownSize, kShownSize})
                           : Picture();
  // The upload takes the stored file, so it must follow the write above. It does not depend on
  // whether the copy for the screen could be made.
  if (auto path = platform::files::pathOf("", name)) TransactionManager::saveProfilePicToServer(*path);
  auto fresh = shown.lock();
  auto old = playerImage.lock();
  if (!fresh) return;
  // With no old picture to take the place of, the new one has no position or group to inherit and
  // is removed again.
  if (!old) {
    fresh->remove();
    return;
  }
  // Read before replaceImage() takes the old picture away. A picture that could not be touched
  // before stays that way.
  bool touchable = old->hasTouchHandler();
  replaceImage(shown, playerImage);
  playerImage = shown;
  if (touchable) makeTouchable(shown);
}

}  // namespace engine
