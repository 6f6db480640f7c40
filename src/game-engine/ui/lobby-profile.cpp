/*
 * Draws one cell for a player or an invitation, in a horizontal or a vertical layout, straight
 * into the caller's group. The factory picks the layout; each layout first settles the case
 * without a player and returns early. For a player the background button comes first, because the
 * icon, picture, name and message line are all placed from its position and original size. Presses
 * travel from the button through two global handlers that a screen sets, and the player object is
 * given the cell's position and message line.
 */
#include "game-engine/ui/lobby-profile.h"

#include "game-engine/application-globals.h"
#include "game-engine/display-helpers.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-profile.h"
#include "game-engine/ui/profile-picture.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;
using platform::Value;

// Both handlers are shared by all cells and are looked up at the moment of the press, so setting
// or replacing one also affects cells that already exist.
std::function<void(const std::shared_ptr<CardPlayer>&)> profileTouch;
std::function<void()> inviteCellTouch;

namespace {
void load() {
  // The module's load hook empties both handlers, so a handler must be set after it has run; one
  // set earlier would be lost.
  profileTouch = nullptr;
  inviteCellTouch = nullptr;
}
}  // namespace

constinit const Module kLobbyProfileModule{"game-engine/ui/lobby-profile", {&kButtonModule, &kProfilePictureModule},
                                           &load};

const std::map<std::string, std::string>& lobbyGameIcons() {
  // Built once, on the first call, and then shared, so the returned reference stays valid for
  // later callers.
  static const std::map<std::string, std::string> icons = {
      {"blackjack", "engine-images/engine/profile/blackjack-icon.png"},
      {"poker", "engine-images/engine/profile/poker-icon.png"},
      {"roulette", "engine-images/engine/profile/roulette-icon.png"},
  };
  return icons;
}

std::string lobbyGameIcon(const Value& appId) {
  // An application id that is not a string, such as a null value, must be caught before get is
  // called; it gets the general icon, just as an unlisted id does.
  if (!appId.is_string()) return LOBBY_GAME_ICON_IMAGE;
  auto it = lobbyGameIcons().find(appId.get<std::string>());
  return it == lobbyGameIcons().end() ? LOBBY_GAME_ICON_IMAGE : it->second;
}

namespace {

// Adds a text whose left and top are its box's corner, unlike pictures, which are placed by their
// centre. Without a height the box is the size plus 8, so size 14 gives 22; callers that centre a
// line vertically subtract half of that.
platform::Handle<platform::Text> text(const std::string& content, double size, double left, double top, double width,
                                      platform::TextAlign align, const platform::Handle<platform::Group>& group,
                                      std::optional<double> height = std::nullopt) {
  display::TextOptions t;
  t.text = content;
  t.font = KORVANEL_PROFILE_FONT.value_or(DEFAULT_APP_FONT.value_or(""));
  t.size = size;
  t.left = left, t.top = top, t.width = width, t.height = height.value_or(size + 8);
  t.align = align;
  t.group = group;
  return display::newText(t);
}

ButtonAction pressFor(const std::shared_ptr<CardPlayer>& player) {
  // The cell keeps its player: a caller may hand one over and keep none.
  return [p = player](Button&, const platform::TouchEvent&) {
    if (profileTouch)
      profileTouch(p);
    else
      platform::log("LobbyProfile: no profileTouch");
  };
}

// The player's picture, its downloaded copy put in the placeholder's place at its size.
Picture pictureOf(const CardPlayer& player, double side, const platform::Handle<platform::Group>& group) {
  // The callback captures nothing and works on the placeholder it is handed, so a download that
  // ends late does not depend on the cell object.
  Picture p = newProfilePictureWithOptions(
      {.url = player.getPublicPicture(), .width = side, .height = side, .callback = [](const std::string& bytes,
                                                                                      const Picture& placeholder) {
         imageLoadedWithWidthAndHeight(bytes, placeholder);
       }});
  // The picture is inserted only if both it and the group still exist; callers lock the returned
  // handle again before placing it.
  if (auto g = group.lock(); g && p) g->insert(p);
  return p;
}

// The empty line across the top 36 units of the cell, kept by the player too.
void messageLine(LobbyProfile& cell, CardPlayer& player, double x, double y, double w, double h,
                 const platform::Handle<platform::Group>& group) {
  cell.messageText = text("", 18, x - w / 2, y - h / 2, w, platform::TextAlign::Center, group, 36);
  // The player records where its cell stands and which text is its message line. A player drawn in
  // several cells keeps only the values of the last one drawn.
  player.x = cell.backgroundButton ? cell.backgroundButton->x : x;
  player.y = cell.backgroundButton ? cell.backgroundButton->y : y;
  player.message = cell.messageText;
}

}  // namespace

// Horizontal layout. Without a player it draws a plain image and the invitation text, with no
// button, so this form never calls inviteCellTouch. With a player, the button must exist before
// anything else is placed.
void LobbyProfile::init(const std::shared_ptr<CardPlayer>& player, const platform::Handle<platform::Group>& group,
                        double x, double y, bool inList, const std::optional<std::string>& background) {
  std::string image = background.value_or(LOBBY_PROFILE_BACKGROUND_IMAGE);
  if (!player) {
    backgroundImage = display::newImage(image, {group, nullptr});
    if (auto b = backgroundImage.lock()) b->setPosition(x, y);
    // The image handle may be empty, and the width then falls back to 0 instead of being read
    // through it.
    double w = backgroundImage ? backgroundImage->contentWidth() : 0;
    inviteText = text("invite", 24, x - w / 2, y, w, platform::TextAlign::Center, group);
    return;
  }
  backgroundButton = createButtonWithOptions(
      {.defaultImage = image, .over = image, .x = x, .y = y, .group = group, .action = pressFor(player), .inList = inList});
  double w = backgroundButton->originalWidth, h = backgroundButton->originalHeight;
  double cx = backgroundButton->x, cy = backgroundButton->y;
  gameIcon = display::newImage(lobbyGameIcon(player->getAppId()), {group, nullptr});
  // Keeps the icon's right edge 10 units inside the cell: with a cell 300 wide and an icon 40
  // wide, its centre is at cx + 120 and its edge at cx + 140, against the cell's cx + 150.
  if (auto i = gameIcon.lock()) i->setPosition(cx + w / 2 - i->contentWidth() / 2 - 10, cy);
  picture = pictureOf(*player, 86, group);
  // 43 is half of the picture's side of 86, so its left edge is 4 units inside the cell's left
  // edge. The two numbers must change together.
  if (auto p = picture.lock()) p->setPosition(cx - w / 2 + 4 + 43, cy);
  // The name starts 30 units left of the centre and takes half the cell's width less 20, ending at
  // cx + w / 2 - 50 to leave room for the icon. A display name that yields no first name gives an
  // empty text.
  nameText = text(getFirstName(player->getDisplayName()).value_or(""), 12, cx - 30, cy - 10, w / 2 - 20,
                  platform::TextAlign::Left, group);
  messageLine(*this, *player, cx, cy, w, h, group);
}

// Vertical layout. Here the cell without a player is a real button that calls inviteCellTouch, and
// it is created as a list button whatever inList says; the argument counts only for a player's
// cell.
void LobbyProfile::initVertical(const std::shared_ptr<CardPlayer>& player,
                                const platform::Handle<platform::Group>& group, double x, double y, bool inList) {
  if (!player) {
    backgroundButton = createButtonWithOptions({.defaultImage = LOBBY_PROFILE_VERTICAL_IMAGE,
                                                .over = LOBBY_PROFILE_VERTICAL_IMAGE,
                                                .x = x,
                                                .y = y,
                                                .group = group,
                                                .action =
                                                    [](Button&, const platform::TouchEvent&) {
                                                      if (inviteCellTouch)
                                                        inviteCellTouch();
                                                      else
                                                        platform::log("LobbyProfile: no inviteCellTouch");
                                                    },
                                                .inList = true});
    double w = backgroundButton->originalWidth;
    // The box is 14 + 8 = 22 high, so starting 11 above the line centres the text 38 units below
    // the cell's centre, where a player's name would stand.
    inviteText = text("invite", 14, backgroundButton->x - w / 2, backgroundButton->y + 38 - 11, w,
                      platform::TextAlign::Center, group);
    return;
  }
  backgroundButton = createButtonWithOptions({.defaultImage = LOBBY_PROFILE_VERTICAL_IMAGE,
                                              .over = LOBBY_PROFILE_VERTICAL_IMAGE,
                                              .x = x,
                                              .y = y,
                                              .group = group,
                                              .action = pressFor(player),
                                              .inList = inList});
  double w = backgroundButton->originalWidth, h = backgroundButton->originalHeight;
  double cx = backgroundButton->x, cy = backgroundButton->y;
  // The frame is 104 wide and the picture 100, both centred 16 above the cell's centre, which
  // leaves a coloured border of 2 units on each side. The frame is added first so that the picture
  // lies over it.
  pictureFrame = display::newRect(cx - 52, cy - 16 - 52, 104, 104, {group, nullptr});
  if (auto f = pictureFrame.lock()) f->setColor(246, 216, 1);
  picture = pictureOf(*player, 100, group);
  if (auto p = picture.lock()) p->setPosition(cx, cy - 16);
  gameIcon = display::newImage(lobbyGameIcon(player->getAppId()), {group, nullptr});
  if (auto i = gameIcon.lock()) {
    i->setScale(0.5, 0.5);
    i->setPosition(cx + w / 2 - i->width() / 2, cy + h / 2 - i->height() / 2);
  }
  // Size 10 gives a box 18 high, hence the 9: the name is centred 38 units below the cell's
  // centre.
  nameText = text(getFirstName(player->getDisplayName()).value_or(""), 10, cx - w / 2, cy + 38 - 9, w,
                  platform::TextAlign::Center, group);
  messageLine(*this, *player, cx, cy, w, h, group);
}

std::shared_ptr<LobbyProfile> newLobbyProfileWithOptions(const LobbyProfileOptions& o) {
  auto p = std::make_shared<LobbyProfile>();
  if (o.vertical)
    p->initVertical(o.player, o.group, o.x, o.y, o.inList);
  else
    p->init(o.player, o.group, o.x, o.y, o.inList, o.background);
  return p;
}

}  // namespace engine
