/*
 * Hands out display layers and a draw level for popups that stack on one another. currentLayer is
 * the shared state: getLayer raises it and names the new layer from it, and releaseLayer lowers
 * it, so each popup that took a layer has to release exactly one.
 */
#include "game-engine/popup-manager.h"

#include "game-engine/application.h"
#include "game-engine/layer-names.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"

namespace engine {

constinit const Module kPopupManagerModule{"game-engine/popup-manager", {}, nullptr};

platform::LayerRef PopupManager::getLayer() {
  ++currentLayer;
  std::string name = LAYER_NAME_BASE + std::to_string(currentLayer);
  // The first popup goes above POPUP_LAYER, and popupLayer_2 goes above popupLayer_1. When that
  // anchor layer does not exist, the new one is placed just before CHAT_LAYER.
  auto below = currentLayer > 1 ? platform::display::layer(LAYER_NAME_BASE + std::to_string(currentLayer - 1))
                                : nullptr;
  std::string after = below ? below->name() : std::string(POPUP_LAYER);
  platform::LayerPlace place = platform::display::layer(after) ? platform::LayerPlace::after(after)
                                                                : platform::LayerPlace::before(CHAT_LAYER);
  platform::LayerRef layer = platform::display::createLayer(name, nullptr, place);
  layers[currentLayer] = layer;
  platform::log("PopupManager:getLayer", name);
  return layer;
}

void PopupManager::releaseLayer() {
  platform::log("PopupManager:releaseLayer", currentLayer);
  // The entry in layers stays until a popup at the same position replaces it.
  if (currentLayer > 0) --currentLayer;
}

int PopupManager::getLevel() {
  int level = 30000;
  if (sceneManager) {
    // Without a live scene group the level is the bare 30000; a highest level of 12 gives 30012.
    if (auto group = sceneManager->currentGroup().lock()) level += group->highestLevel();
  }
  platform::log("PopupManager:getLevel", level);
  return level;
}

}  // namespace engine
