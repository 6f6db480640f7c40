#pragma once
// The gifts inbox: the requests the player's friends sent through the social network,
// from the run's cached list, each to accept (the run of five free cards), to answer
// with a gift back or to remove; "Give gifts" invites friends. Its edits are made to the
// cached list, so that they last for the run.
#include <cstddef>
#include <memory>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"
#include "platform/display/list-view.h"

namespace tinselpark {

extern const engine::Module kGiftsSceneModule;
inline constexpr char GIFTS_SCENE_PATH[] = "tinselpark/gifts-scene";

// What the shown inbox holds.
struct GiftsInbox {
  platform::Handle<platform::Group> group;
  // The list: a top cell, a row per request in the cached order, a bottom cell.
  std::shared_ptr<platform::ListView> giftList;
  // Element numbers (as built: the request at position i is element i + 1) removed with X.
  std::vector<std::size_t> removedElements;
  std::shared_ptr<engine::Button> inviteButton;  // of the top cell or the empty view
  platform::Handle<platform::Text> emptyText;
  struct Row {
    platform::Value request;
    std::shared_ptr<engine::Button> accept, giftBack, remove;
  };
  std::vector<Row> rows;  // by build position
};
// The inbox on show (none while another scene is).
GiftsInbox* giftsInbox();

void appRequestsReceived(bool success);
void displayGifts();
void acceptButtonPressed(const platform::Value& request, std::size_t row);
void cancelGiftButtonPressed(const platform::Value& request, std::size_t element);
void giftBackButtonPressed(const platform::Value& request);
void inviteGiftButtonPressed();
void closeButtonTouch();

}  // namespace tinselpark
