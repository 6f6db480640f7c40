#pragma once
// The prizes of a leaderboard tournament, over the current scene: a title and one row per
// prize (its description, an icon and its amount) in a scrolling list clipped to the
// panel. One open at a time; the open flag clears when the close button closes it, or
// when the popup goes with its scene.
#include <memory>
#include <optional>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "game-engine/ui/popup-base.h"
#include "platform/core/value.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kPrizesPopupModule;

class PrizesView : public PopupBase {
 public:
  static constexpr double kRowHeight = 80;

  ~PrizesView() override;
  // Opens the popup unless one is open. Without a list only the panel and its close
  // button show; a list, even an empty one, adds the title and a row per prize.
  void init(const std::optional<platform::Value>& prizes);
  void drawInitialElements();
  void close() override;
  void showPrizeDetails(const platform::Value& prizes);

  // Where the list scrolls for a number of rows: every row can be brought into the band.
  static double lowestPosition(std::size_t rows);

  static bool loaded;

  std::optional<platform::Value> prizes;
  std::shared_ptr<Button> closeButton;
  platform::Handle<platform::Text> title;
  std::shared_ptr<platform::ListView> list;

 private:
  bool open_ = false;  // this instance set `loaded` and has not given it back
  void giveBack();
};

}  // namespace engine
