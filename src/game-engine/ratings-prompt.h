#pragma once
// The store-rating prompt: asked after a winning card until the player answers once;
// the answer (1 accepted, -1 declined) goes into the player record, saved with its next
// save. A prompt holds no state of its own.
#include "game-engine/modules.h"

namespace engine {

extern const Module kRatingsPromptModule;

class RatingsPrompt {
 public:
  // Whether a winning card should open the prompt: no answer stored yet and more
  // experience than the configuration's threshold (300 by default).
  static bool isDue();
  // Logs the event and opens the dialog.
  void display();
  // 1: "No Thanks", 2: "OK"; anything else changes nothing.
  static void onRatingsDialogDismissed(int resultCode);
};

}  // namespace engine
