#pragma once
// A player's picture at a size in pixels, returned at once: a bundled asset or a picture
// of the picture cache when the reference names one, else the standard placeholder, which
// a download (cached under the cache's name for the URL) later replaces through the
// caller's callback. Only bundled assets and cache files are ever opened: a reference
// from another player's data never opens a local file elsewhere. The picture that takes
// the placeholder's place takes over its touch handlers, so that screens' pictures stay
// touchable.
#include <optional>

#include "game-engine/modules.h"
#include "game-engine/picture-manager.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kProfilePictureModule;

struct ProfilePictureOptions {
  platform::Value url{};  // a URL, a bundled asset path or a cache file name
  double width = 0, height = 0;
  PictureCallback callback{};
  platform::LayerRef layer{};
};

Picture newProfilePictureWithOptions(const ProfilePictureOptions& options);
// The picture for a reference that is not a local one.
Picture getRemotePictureWithWidthAndHeight(const std::string& url, double width, double height,
                                           PictureCallback callback, const platform::LayerRef& layer);

}  // namespace engine
