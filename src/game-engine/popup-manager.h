#pragma once
// The stack of open popups: each new popup gets a layer named by its place in the stack
// ("popupLayer_1", "popupLayer_2" ...) and a draw level above everything in the scene.
#include <map>
#include <string>

#include "game-engine/modules.h"
#include "platform/display/display.h"

namespace engine {

extern const Module kPopupManagerModule;

class PopupManager {
 public:
  static constexpr const char* LAYER_NAME_BASE = "popupLayer_";

  // One more popup open: its layer, made on demand above the popup layer and below the
  // chat layer, later positions above earlier ones.
  platform::LayerRef getLayer();
  // One popup fewer; never below 0.
  void releaseLayer();
  // The highest draw level in the current scene's group plus 30000.
  static int getLevel();

  int currentLayer = 0;
  std::map<int, platform::LayerRef> layers;
};

}  // namespace engine
