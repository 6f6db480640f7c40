#pragma once
// A loading cover: an optional picture, a dimming cover that eats every touch and a
// message, in one group on the loading layer.
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kLoadingScreenModule;

struct LoadingScreenOptions {
  std::optional<std::string> image{};
  platform::Handle<platform::Group> group{};  // required
  std::optional<std::string> message{};       // default "Loading"
  platform::LayerRef layer{};                 // default the loading layer
};

class LoadingScreen {
 public:
  void init(const std::optional<std::string>& image, const platform::Handle<platform::Group>& group,
            const std::optional<std::string>& message, const platform::LayerRef& layer);
  // The group argument is not used; a second call does nothing.
  void remove(const platform::Handle<platform::Group>& = {});

  platform::Handle<platform::Group> group;
  platform::LayerRef layer;
  std::string message;
  platform::Handle<platform::Text> messageText;
};

std::unique_ptr<LoadingScreen> newLoadingScreenWithOptions(const LoadingScreenOptions& options = {});

}  // namespace engine
