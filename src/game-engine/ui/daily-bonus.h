#pragma once
// The daily-bonus popup: three closed prize boxes over a strip of seven days that shows
// how far the player's run of days has come. A pick credits the day's coins and saves the
// record at once (to disk, then to the server), claims the offer, opens the box with a
// floating amount and a sparkle, marks the day, and closes the popup three seconds later.
// Only a pick closes it; a popup without boxes (the run is unknown) gets a close button,
// so that the screen beneath is never locked. Made with std::make_shared.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/loop.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kDailyBonusModule;

class DailyBonus : public std::enable_shared_from_this<DailyBonus> {
 public:
  // Builds and opens the popup into the group on the first call; later calls only keep
  // the callback.
  void init(const platform::Handle<platform::Group>& group, std::function<void()> callback);
  // One day slot with its line and label, kept in dayImages under the number.
  void drawDay(int number, const std::string& image, double x, double y);
  // The action of prize box 1, 2 or 3.
  void prizeButtonTouched(int button);
  // Removes the popup; nothing when it is gone.
  void close();

  std::function<void()> awardCallback;
  bool shown = false;
  bool opened = false;
  platform::LayerRef layer;
  platform::Handle<platform::Group> popupGroup;
  platform::Handle<platform::Rect> popupTransparentBackground;
  std::shared_ptr<Button> popupBackground;
  std::shared_ptr<Button> button1, button2, button3;
  std::shared_ptr<Button> closeButton;  // only without prize boxes
  std::array<platform::Handle<platform::Image>, 8> dayImages{};  // by day number, 1 to 7
  std::array<std::string, 8> dailyBonusImages{};                 // by day number, 1 to 7
  platform::TimerId closeTimer = 0;
};

}  // namespace engine
