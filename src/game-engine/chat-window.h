#pragma once
// The chat overlay of the maker's multiplayer card tables: the table's last lines, a
// column of canned lines from the configuration and a field for a line of the player's
// own; the chosen line goes to the player's room as one public message, the JSON text of
// {text, display_name}. No scene of this game opens it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "game-engine/ui/input-cell.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"
#include "platform/display/list-view.h"

namespace engine {

extern const Module kChatWindowModule;

// An earlier line as the table hands it in.
struct ChatLine {
  std::string name;
  std::string message;
};

class ChatWindow : public std::enable_shared_from_this<ChatWindow> {
 public:
  // The player's user id and the JSON text of a canned line just sent.
  using Callback = std::function<void(const platform::Value& userId, const std::string& json)>;

  // Draws into the scene group; needs a shared owner (std::make_shared).
  void show(const platform::Handle<platform::Group>& sceneGroup, const std::vector<ChatLine>& lines = {},
            Callback callback = {});
  void chatButtonPressed(const std::string& line);
  void onReturn();
  // Removes the overlay; a second call for the same showing does nothing.
  void hide();

  // "Nice Hand" and "You're Hot" unless the configuration lists its own.
  static std::vector<std::string> cannedLines();
  // The message of a line as it goes on the wire.
  static std::string messageFor(const std::string& line);

  Callback callback;
  std::vector<std::shared_ptr<Button>> chatButtons;
  std::vector<platform::Handle<platform::Text>> lineTexts;
  std::shared_ptr<InputCell> chatInputCell;
  platform::Handle<platform::Rect> band;
  std::shared_ptr<Button> closeButton;
  std::shared_ptr<platform::ListView> cannedList;
  platform::Handle<platform::Group> group;
  bool hidden = false;

  static constexpr double kLineHeight = 30;
  static constexpr double kCannedRowHeight = 80;
};

}  // namespace engine
