#pragma once
// A tournament's prizes over the current scene under the title "Prizes", on the level-up
// layer and outside the popup stack. One open at a time, whichever object opened it.
// Nothing in this game opens it.
#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kTournamentAwardPopupModule;

class TournamentAwardPopup {
 public:
  // Opens the popup unless one is open; the prizes are a list of {description, amount}.
  void init(const platform::Value& prizes);
  void drawInitialElements();
  // One line per prize: its description, then its amount; other entries are skipped.
  void showPrizeDetails(const platform::Value& prizes);
  void close();

  static bool loaded;

  platform::Value prizes;
  platform::Handle<platform::Group> group;
  platform::LayerRef layer;
  platform::Handle<platform::Group> popupGroup;
  std::shared_ptr<Button> popupBackground, detailsCloseButton;
  platform::Handle<platform::Text> title;
  std::vector<platform::Handle<platform::Text>> prizeLines;
};

}  // namespace engine
