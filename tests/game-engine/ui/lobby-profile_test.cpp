/*
 * Builds lobby cells for a player or, when none is given, for an invitation, and checks what they
 * show and where a press goes. A cell also writes its position and message line back into its
 * player. Presses go to engine::profileTouch and engine::inviteCellTouch, global callbacks
 * belonging to the hosting screen, so a test sets them before it taps.
 */
#include "game-engine/ui/lobby-profile.h"

#include "widget-fixture.h"

namespace {

using engine::CardPlayer;
using engine::LobbyProfile;
using platform::Value;

class LobbyProfileTest : public enginetest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    engine::requireModule(engine::kCardPlayerModule);
    engine::requireModule(engine::kLobbyProfileModule);
    addAsset("cell_300x100.png", "");
  }
  // public_profile is JSON packed into a string, so the inner object is dumped before it goes into
  // the variables. A null name or app id is left out altogether, which is how the case with
  // missing data is made.
  static std::shared_ptr<CardPlayer> player(const Value& name, const Value& appId) {
    Value profile{{"user_id", "42"}, {"profile", Value::object()}};
    if (!name.is_null()) profile["profile"]["display_name"] = name;
    Value vars{{"public_profile", profile.dump()}};
    if (!appId.is_null()) vars["app_id"] = appId;
    auto p = std::make_shared<CardPlayer>();
    p->init(Value{{"name", "x"}, {"playerId", 2}, {"userVariables", vars}}, Value());
    return p;
  }
  std::string iconOf(const LobbyProfile& cell) { return cell.gameIcon ? cell.gameIcon->path() : ""; }
};

TEST_F(LobbyProfileTest, PlayerCellsShowFirstNameIconAndAMessageLine) {
  struct Case {
    Value name, appId;
    bool vertical;
    const char* first;
    const char* icon;
  } cases[] = {
      {"Ada  Lovelace", "poker", false, "Ada", "engine-images/engine/profile/poker-icon.png"},
      {Value(), Value(), true, "Guest", engine::LOBBY_GAME_ICON_IMAGE},
      {"Bo", "quintarels", false, "Bo", engine::LOBBY_GAME_ICON_IMAGE},  // this game's own id
  };
  // A name is cut at its first space, so the double one does no harm, and a missing name gives
  // Guest. No app id, or this game's own, falls back to the lobby icon.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    auto p = player(c.name, c.appId);
    // The fraction in 300.4 is there to be lost: the player must be given 300, not the value
    // passed in.
    auto cell = engine::newLobbyProfileWithOptions(
        {.player = p, .group = scene, .x = 300.4, .y = 200, .background = "cell_300x100.png", .vertical = c.vertical});
    EXPECT_EQ(cell->nameText->text(), c.first);
    EXPECT_EQ(iconOf(*cell), c.icon);
    ASSERT_TRUE(cell->picture);  // the placeholder while no picture is known
    EXPECT_EQ(cell->picture->contentWidth(), c.vertical ? 100 : 86);
    EXPECT_EQ(p->x, 300);  // the button's whole-unit centre
    EXPECT_EQ(p->y, 200);
    // The player holds the same text object as the cell, so a message written through the player
    // appears in the cell.
    EXPECT_EQ(p->message.lock(), cell->messageText.lock());
    EXPECT_EQ(cell->messageText->text(), "");
    if (c.vertical) {
      EXPECT_EQ(cell->backgroundButton->originalWidth, 64);  // its own image, not the background given
      EXPECT_EQ(cell->gameIcon->xScale(), 0.5);
    } else {
      EXPECT_EQ(cell->backgroundButton->originalWidth, 300);
    }
  }
}

TEST_F(LobbyProfileTest, PressesReachTheHostingScreen) {
  std::vector<std::string> heard;
  engine::profileTouch = [&](const std::shared_ptr<CardPlayer>& p) { heard.push_back(p->getDisplayName()); };
  engine::inviteCellTouch = [&] { heard.push_back("invite"); };
  auto p = player("Cy", Value());
  auto cell = engine::newLobbyProfileWithOptions({.player = p, .group = scene, .x = 300, .y = 200,
                                                  .background = "cell_300x100.png"});
  tap(300, 200);
  // Giving no player makes this an invitation cell.
  auto invite = engine::newLobbyProfileWithOptions({.group = scene, .x = 600, .y = 200, .vertical = true});
  EXPECT_TRUE(invite->backgroundButton->inList);  // always, whatever inList says
  tap(600, 200);
  loop().advance(400);  // a list press waits to tell a tap from a scroll
  EXPECT_EQ(heard, (std::vector<std::string>{"Cy", "invite"}));

  // The horizontal invitation is a plain picture that takes no touch.
  auto plain = engine::newLobbyProfileWithOptions({.group = scene, .x = 300, .y = 500, .background = "cell_300x100.png"});
  EXPECT_FALSE(plain->backgroundButton);
  EXPECT_EQ(plain->inviteText->text(), "invite");
  // Nothing may be added to heard, so its size stays at the two earlier presses.
  tap(300, 500);
  EXPECT_EQ(heard.size(), 2u);

  engine::profileTouch = nullptr;  // no hosting screen: only a log line
  tap(300, 200);
  EXPECT_TRUE(log.contains("LobbyProfile: no profileTouch"));
}

}  // namespace
