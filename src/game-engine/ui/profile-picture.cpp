/*
 * Finds a picture for a reference in a fixed order: the standard placeholder for an empty or
 * default one, then a bundled asset, then the picture cache, then a download. The first three give
 * a finished picture. For a download, the caller gets a placeholder at once, and the callback,
 * wrapped so that touch handlers move to the new picture, is passed on with the request.
 */
#include "game-engine/ui/profile-picture.h"

#include <array>
#include <set>

#include "game-engine/application-globals.h"
#include "platform/core/log.h"
#include "platform/system/files.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

constinit const Module kProfilePictureModule{"game-engine/ui/profile-picture", {&kPictureManagerModule}, nullptr};

namespace {

constexpr char kOldPlaceholderPath[] = "images/placeholder-friend-image.png";

Picture standardPlaceholder(double width, double height, const platform::LayerRef& layer) {
  return display::newImageRect(DEFAULT_PROFILE_PICTURE_FILENAME, width, height, {{}, layer});
}

// A cache file at the size, or nothing when there is none or it is no picture.
Picture cachedAt(const std::string& name, double width, double height, const platform::LayerRef& layer) {
  if (!platform::files::isSafeName(name) || !platform::files::exists(PICTURE_FOLDER, name)) return {};
  return display::newImageFromFile(PICTURE_FOLDER, name, {{}, layer}, platform::TextSize{width, height});
}

// The caller's callback, after which the picture put in the placeholder's place (a new
// image of its group) takes over the placeholder's touch handlers.
PictureCallback handingOverTouches(PictureCallback callback) {
  // A missing callback stays missing rather than becoming a wrapper that would call an empty
  // function.
  if (!callback) return nullptr;
  return [callback](const std::string& bytes, const Picture& placeholder) {
    auto old = placeholder.lock();
    auto parent = old ? old->parent().lock() : nullptr;
    // The callback returns nothing, so the new picture is found by comparing the group's children
    // before and after it. With a frame and the placeholder before, and the frame and a photo
    // after, the photo gets the handlers. They are read beforehand, while the placeholder is still
    // in place.
    std::set<const platform::DisplayObject*> before;
    if (parent)
      for (auto& c : parent->children()) before.insert(c.get());
    std::array<platform::TouchHandler, 4> handlers;
    if (old)
      for (int p = 0; p < 4; ++p) handlers[p] = old->touchHandler(static_cast<platform::TouchPhase>(p));
    callback(bytes, placeholder);
    // A callback that left the placeholder where it was has replaced nothing, so no handlers move.
    if (!parent || !old || !old->removed()) return;
    for (auto& c : parent->children()) {
      if (before.count(c.get()) || c->kind() != platform::ObjectKind::Image) continue;
      for (int p = 0; p < 4; ++p)
        if (handlers[p]) c->setTouchHandler(static_cast<platform::TouchPhase>(p), handlers[p]);
    }
  };
}

}  // namespace

Picture newProfilePictureWithOptions(const ProfilePictureOptions& o) {
  Value url = o.url == kOldPlaceholderPath ? Value(DEFAULT_PROFILE_PICTURE_FILENAME) : o.url;
  // The type is tested first because the other two tests read the value as a string.
  if (!url.is_string() || url.get<std::string>().empty() || url.get<std::string>() == DEFAULT_PROFILE_PICTURE_FILENAME)
    return standardPlaceholder(o.width, o.height, o.layer);
  const std::string& ref = url.get_ref<const std::string&>();
  if (ref.find("://") == std::string::npos) {
    // A local reference: a bundled asset, or a picture the app keeps in its cache.
    if (platform::Display::instance().assetFile(ref))
      return display::newImageRect(ref, o.width, o.height, {{}, o.layer});
    if (Picture p = cachedAt(ref, o.width, o.height, o.layer)) return p;
    return standardPlaceholder(o.width, o.height, o.layer);
  }
  return getRemotePictureWithWidthAndHeight(ref, o.width, o.height, o.callback, o.layer);
}

Picture getRemotePictureWithWidthAndHeight(const std::string& urlIn, double width, double height,
                                           PictureCallback callback, const platform::LayerRef& layer) {
  auto name = getFilenameFromFacebookURL(urlIn);
  if (!name || isSocialDefaultPicture(urlIn)) return standardPlaceholder(width, height, layer);
  // cachedAt gives nothing both for a missing file and for one that is no picture; this separate
  // test makes sure that a missing file alone starts a download.
  if (platform::files::exists(PICTURE_FOLDER, *name)) {
    if (Picture p = cachedAt(*name, width, height, layer)) return p;
    return standardPlaceholder(width, height, layer);  // the file stays, tried again next time
  }
  Picture placeholder = standardPlaceholder(width, height, layer);
  if (auto img = placeholder.lock()) {
    // The callback receives just the bytes and the placeholder, so the size and layer name are
    // left on the placeholder. A null layer is recorded as the main layer's name.
    img->fields()["width"] = width;
    img->fields()["height"] = height;
    img->fields()["layer"] = (layer ? layer : display::mainLayer())->name();
  }
  downloadPicture({*name, pictureRequestUrl(urlIn), 1, width, height, handingOverTouches(std::move(callback)),
                   placeholder},
                  &facebookImageReceived);
  return placeholder;
}

}  // namespace engine
