/*
 * Passes cover construction straight to the engine-wide constructor, so both names build the same
 * full cover; the bare class just gets an empty group.
 */
#include "game-engine/ui/remote-image.h"

namespace engine {

constinit const Module kRemoteImageModule{"game-engine/ui/remote-image", {}, nullptr};

namespace remote_image {

LoadingScreen::LoadingScreen() : group(platform::display::newGroup()) {}

std::unique_ptr<engine::LoadingScreen> newLoadingScreenWithOptions(const LoadingScreenOptions& options) {
  return engine::newLoadingScreenWithOptions(options);
}

}  // namespace remote_image
}  // namespace engine
