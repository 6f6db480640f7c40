#pragma once
// A modal popup meant to list the player's achievements. No source of achievements is
// settled, so the list is built from an empty one: the popup shows its background, its
// close button and an empty list until closed. Nothing in this game opens it.
#include <memory>

#include "game-engine/modules.h"
#include "game-engine/ui/popup-base.h"
#include "platform/core/value.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kAchievementViewModule;

class AchievementView : public PopupBase {
 public:
  // Needs a shared owner (std::make_shared), as every PopupBase view.
  void init();
  void showAchievementList();

  std::shared_ptr<Button> closeButton;
  platform::Value achievements = platform::Value::array();
  std::shared_ptr<platform::ListView> list;
};

}  // namespace engine
