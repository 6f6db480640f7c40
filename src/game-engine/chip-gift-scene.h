#pragma once
// The older gift inbox: a full-screen scene listing the requests the player received
// through the social network, each to accept for a surprise amount of coins, to answer
// with a gift back, or to remove; "Give gifts" invites friends. No scene path of this
// game names it and no load list loads it: a game that shows it requires the module and
// shows "game-engine/chip-gift-scene".
//
// An accepted request pays once: the coins and the request's id are saved at once (disk,
// then server), and a request that comes back marked accepted (its delete failed before)
// shows accepted and pays nothing.
#include <memory>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kChipGiftSceneModule;
inline constexpr char CHIP_GIFT_SCENE_PATH[] = "game-engine/chip-gift-scene";

inline constexpr char FRAME_IMAGE[] = "engine-images/engine/gifts/frame.png";
inline constexpr char CHIP_GIFT_BUTTON_IMAGE[] = "engine-images/engine/gifts/gift-button.png";
inline constexpr char CHIP_GIFT_BIG_BUTTON_IMAGE[] = "engine-images/engine/gifts/give-gifts-big-button.png";
inline constexpr char CHIP_GIFT_BACK_BUTTON_IMAGE[] = "engine-images/engine/gifts/back-button.png";
inline constexpr char CHIP_GIFT_LIST_BOTTOM_IMAGE[] = "engine-images/engine/gifts/list-bottom.png";
inline constexpr char CHIP_GIFT_COIN_IMAGE[] = "engine-images/engine/gifts/coin.png";
inline constexpr char CHIP_GIFT_HEADER_IMAGE[] = "assets/quintarels/lobby/header/bar_header.png";
inline constexpr char CHIP_GIFT_HEADER_LIGHTS_IMAGE[] = "assets/quintarels/lobby/header/bar_header_lights.png";
inline constexpr char CHIP_GIFT_LOGO_IMAGE[] = "engine-images/engine/gifts/logo.png";

// What the scene shows of one request, kept by the row's build position.
struct ChipGiftRow {
  platform::Value request;
  platform::Handle<platform::Image> picture;
  platform::Handle<platform::Text> message;
  std::shared_ptr<Button> acceptButton, giftBackButton, removeButton;
};

// The scene's state while it is shown.
struct ChipGiftScene {
  platform::Handle<platform::Group> group;
  std::shared_ptr<platform::ListView> list;
  std::vector<ChipGiftRow> rows;
  std::vector<std::size_t> removedRows;  // build positions removed during this showing
  std::shared_ptr<Button> inviteButton;
  platform::Handle<platform::Text> emptyPrompt;
};
// The shown scene's state (none while it is not shown).
ChipGiftScene* chipGiftScene();

void displayGifts();
void cancelGiftButtonPressed(const platform::Value& item, std::size_t cellIndex);
void appRequestsReceived(bool ok);
void acceptButtonPressed(std::size_t i, const platform::Value& item);
void giftBackButtonPressed(const platform::Value& item);
void inviteGiftButtonPressed();
void closeButtonTouch();

}  // namespace engine
