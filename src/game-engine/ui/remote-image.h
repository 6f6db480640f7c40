#pragma once
// A module that no load list names: it holds only a second copy of the loading cover's
// constructor and a bare cover class, kept apart from the full class of
// game-engine/ui/loading-screen so that loading it replaces nothing. It defines nothing
// for remote pictures.
#include <memory>

#include "game-engine/modules.h"
#include "game-engine/ui/loading-screen.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kRemoteImageModule;

namespace remote_image {

// The cover class of this copy: a group of its own and no init or remove.
class LoadingScreen {
 public:
  LoadingScreen();
  platform::Handle<platform::Group> group;
};

// As the loading cover's own constructor: the options' image, group, message and layer
// make a full cover.
std::unique_ptr<engine::LoadingScreen> newLoadingScreenWithOptions(const LoadingScreenOptions& options = {});

}  // namespace remote_image
}  // namespace engine
