#include "game-engine/ui/lobby-profile.h"

#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"

namespace engine {

namespace display = platform::display;

constinit const Module kLobbyProfileModule{"game-engine/ui/lobby-profile", {&kButtonModule}, nullptr};

namespace {

// Picture and name side by side, or the name under the picture.
void build(LobbyProfile& p, const LobbyProfileOptions& o, bool vertical) {
  p.backgroundButton = createButtonWithOptions(
      {.defaultImage = o.background, .x = o.x, .y = o.y, .group = o.group, .inList = o.inList});
  double w = p.backgroundButton->originalWidth, h = p.backgroundButton->originalHeight;
  display::TextOptions t;
  t.font = DEFAULT_APP_FONT.value_or("");
  t.group = o.group;
  t.align = platform::TextAlign::Center;
  if (!o.player) {
    t.text = "invite";
    t.size = 18;
    t.left = o.x - w / 2, t.top = o.y - 12, t.width = w, t.height = 24;
    p.inviteText = display::newText(t);
    return;
  }
  const platform::Value& player = *o.player;
  double side = vertical ? w / 2 : h * 0.7;
  double px = vertical ? o.x : o.x - w / 2 + side / 2 + 8, py = vertical ? o.y - h / 4 : o.y;
  p.picture = display::newImageRect(DEFAULT_PROFILE_PICTURE_SMALL_FILENAME, side, side, {o.group, nullptr});
  if (auto pic = p.picture.lock()) pic->setPosition(px, py);
  std::string icon = platform::getString(player, "icon", LOBBY_GAME_ICON_IMAGE);
  p.gameIcon = display::newImageRect(icon, side / 3, side / 3, {o.group, nullptr});
  if (auto gi = p.gameIcon.lock()) gi->setPosition(px + side / 3, py + side / 3);
  std::string name = platform::getString(player, "first_name", platform::getString(player, "name", ""));
  t.text = getFirstName(name).value_or("");
  t.size = 16;
  if (vertical) {
    t.left = o.x - w / 2, t.top = py + side / 2 + 4, t.width = w, t.height = 20;
  } else {
    t.align = platform::TextAlign::Left;
    t.left = px + side / 2 + 8, t.top = o.y - 20, t.width = w - side - 24, t.height = 20;
  }
  p.nameText = display::newText(t);
  t.text = "";
  t.top += 22;
  p.messageText = display::newText(t);
}

}  // namespace

void LobbyProfile::buildVertical(const LobbyProfileOptions& o) { build(*this, o, true); }
void LobbyProfile::buildHorizontal(const LobbyProfileOptions& o) { build(*this, o, false); }

std::shared_ptr<LobbyProfile> newLobbyProfileWithOptions(const LobbyProfileOptions& o) {
  auto p = std::make_shared<LobbyProfile>();
  if (o.vertical)
    p->buildVertical(o);
  else
    p->buildHorizontal(o);
  return p;
}

}  // namespace engine
