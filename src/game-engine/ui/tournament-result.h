#pragma once
// The modal view of a finished tournament's result: its name, the player's rank and the
// prize, with Collect and a close button. Collect credits the prize, saves the record at
// once (to disk, then to the server) and remembers the result as collected, so that it
// is never shown again; then it closes the view, tells the server and shows the lobby,
// which opens the next queued result. Made with std::make_shared.
#include <memory>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/ui/popup-base.h"
#include "platform/core/value.h"

namespace engine {

extern const Module kTournamentResultModule;

class TournamentResult : public PopupBase {
 public:
  // Builds and opens the view; only the first call does anything.
  void init(const platform::Value& result);
  void collectButtonTouched(const platform::Value& result);
  void close() override { doClose(); }
  static void success(const platform::Value& reply);
  static void failure(const platform::Value& reply);

  bool shown = false;
  bool collected = false;
  std::shared_ptr<Button> collectButton;
  std::shared_ptr<Button> closeButton;
};

}  // namespace engine
