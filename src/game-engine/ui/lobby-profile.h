#pragma once
// A player's cell for the maker's multiplayer lobbies: a background button, the player's
// picture, an icon of the game the player is in, the first name and an empty message
// line; without a player, an invitation cell. This game never shows one.
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kLobbyProfileModule;

// The icon of the game a lobby player is in.
inline constexpr char LOBBY_GAME_ICON_IMAGE[] = "engine-images/engine/lobby-game-icon.png";

struct LobbyProfileOptions {
  std::optional<platform::Value> player{};  // a player map: first_name (or name), game icon under "icon"
  platform::Handle<platform::Group> group{};
  double x = 0, y = 0;
  bool inList = false;
  std::string background{};
  bool vertical = false;
};

class LobbyProfile {
 public:
  void buildVertical(const LobbyProfileOptions& options);
  void buildHorizontal(const LobbyProfileOptions& options);

  std::shared_ptr<Button> backgroundButton;
  platform::Handle<platform::Image> picture, gameIcon;
  platform::Handle<platform::Text> nameText, messageText, inviteText;
};

std::shared_ptr<LobbyProfile> newLobbyProfileWithOptions(const LobbyProfileOptions& options);

}  // namespace engine
