#pragma once
// A player's cell for the maker's multiplayer lobbies, horizontal or vertical: a
// background button, the player's picture, an icon of the game the player is in, the
// first name and an empty message line over the cell; without a player, an invitation
// cell. Presses go to the hosting screen's profileTouch and inviteCellTouch. This game
// never shows one.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/casino/card-player.h"
#include "game-engine/modules.h"
#include "game-engine/ui/button.h"
#include "platform/display/display-api.h"

namespace engine {

extern const Module kLobbyProfileModule;

// The general game icon, for players of a game the icon table does not name.
inline constexpr char LOBBY_GAME_ICON_IMAGE[] = "engine-images/engine/profile/casino-icon.png";
inline constexpr char LOBBY_PROFILE_BACKGROUND_IMAGE[] = "assets/casino/lobby/players_club_back_large.png";
inline constexpr char LOBBY_PROFILE_VERTICAL_IMAGE[] = "engine-images/engine/profile/lobby-cell-vertical.png";
// The maker's table games by application id, each with its icon (the profile's too).
const std::map<std::string, std::string>& lobbyGameIcons();
std::string lobbyGameIcon(const platform::Value& appId);

// Defined by the hosting screen; a press without one only logs.
extern std::function<void(const std::shared_ptr<CardPlayer>& player)> profileTouch;
extern std::function<void()> inviteCellTouch;

struct LobbyProfileOptions {
  std::shared_ptr<CardPlayer> player{};  // another player; none for an invitation cell
  platform::Handle<platform::Group> group{};  // required
  double x = 0, y = 0;
  bool inList = false;
  std::optional<std::string> background{};  // horizontal form only
  bool vertical = false;
};

class LobbyProfile {
 public:
  void init(const std::shared_ptr<CardPlayer>& player, const platform::Handle<platform::Group>& group, double x,
            double y, bool inList, const std::optional<std::string>& background);
  void initVertical(const std::shared_ptr<CardPlayer>& player, const platform::Handle<platform::Group>& group,
                    double x, double y, bool inList);

  // What the cell drew (all in the caller's group).
  std::shared_ptr<Button> backgroundButton;
  platform::Handle<platform::Image> backgroundImage, picture, gameIcon;
  platform::Handle<platform::Rect> pictureFrame;
  platform::Handle<platform::Text> nameText, messageText, inviteText;
};

std::shared_ptr<LobbyProfile> newLobbyProfileWithOptions(const LobbyProfileOptions& options);

}  // namespace engine
