/*
 * Checks what a profile view shows and does for the own player, for another player at a table and
 * for one outside it. A test first sets the user's record, the configuration and the global
 * switches, then opens the view, because what the view offers is settled as it is drawn. After
 * that it presses buttons or calls the API fake's stored callbacks, and compares labels, visible
 * groups, recorded requests and logged events. Switches changed here are global, so a value left
 * behind would reach later tests.
 */
#include "game-engine/korvanel-profile.h"

#include "app-config.h"
#include "game-engine/clan-detail-view.h"
#include "game-engine/clan-view.h"
#include "game-engine/config-keys.h"
#include "game-engine/level-manager.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "profile-fixture.h"

namespace {

using engine::KorvanelProfileView;
using platform::Value;
namespace http = platform::http;

class KorvanelProfileViewTest : public enginetest::ProfileTest {};

TEST_F(KorvanelProfileViewTest, TheLobbysProfileShowsTheOwnPlayerWithProfileAndStatsTabs) {
  // The id picks the player's value and the name labels the row. The player has no value for
  // never_kept, so its row must fall back to 0.
  engine::ConfigManager::processParams({{"stats",
                                         {{{"id", "quintarels_total_wins"}, {"name", "Wins"}},
                                          {{"id", "never_kept"}, {"name", "Jackpots"}}}}});
  user().setStat("quintarels_total_wins", 12);
  user().getGameData()["premium_currency"] = 2500;
  auto view = openOwn();

  auto onScreen = texts(view->group);
  for (const char* t : {"GUEST", "Profile", "Stats", "edit", "likes: 0", "no status message", "Level 1", "2500",
                        "Connect"})
    EXPECT_TRUE(has(onScreen, t)) << t;
  for (const char* t : {"Gifts", "gift", "report", "like", "join"}) EXPECT_FALSE(has(onScreen, t)) << t;
  for (const auto& s : onScreen) EXPECT_EQ(s.find("Friend Code"), std::string::npos);
  EXPECT_EQ(view->tabSelected, KorvanelProfileView::PROFILE_TAB);
  // The selected tab's button is disabled and the other one enabled; a press swaps both flags
  // together with the visible group.
  EXPECT_TRUE(view->profileTab->disabled);
  EXPECT_TRUE(shown(view->profileGroup));
  EXPECT_FALSE(shown(view->statsGroup));
  // The gift list is asked for although no tab shows it.
  EXPECT_EQ(profileApi->giftRequests, std::vector<Value>{"7"});
  EXPECT_EQ(events(), std::vector<std::string>{engine::PROFILE_PLAYER_OPEN_EVENT});

  press(view->statsTab);
  EXPECT_EQ(view->tabSelected, KorvanelProfileView::STATS_TAB);
  EXPECT_TRUE(shown(view->statsGroup));
  EXPECT_FALSE(shown(view->profileGroup));
  EXPECT_TRUE(view->statsTab->disabled);
  EXPECT_FALSE(view->profileTab->disabled);
  ASSERT_TRUE(view->statsList);
  ASSERT_EQ(view->statsList->rowCount(), 2u);
  auto row = [&](std::size_t i) { return texts(view->statsList->row(i)); };
  EXPECT_EQ(row(0), (std::vector<std::string>{"Wins", "12"}));
  EXPECT_EQ(row(1), (std::vector<std::string>{"Jackpots", "0"}));
  // The missing stat does not just read as 0: by now the 0 has also been written into the game
  // data.
  EXPECT_EQ(user().getGameData()["stats"]["never_kept"], 0);
  // Two rows fit: the list does not scroll.
  EXPECT_EQ(view->statsList->minY(), view->statsList->maxY());

  press(view->profileTab);
  EXPECT_TRUE(shown(view->profileGroup));
  press(view->closeButton);
  EXPECT_FALSE(view->group.alive());
  view->close();  // a second close is no second closing
  EXPECT_EQ(eventCount(engine::PROFILE_PLAYER_CLOSE_EVENT), 1);
}

TEST_F(KorvanelProfileViewTest, WithoutAStatsListTheStatsTabIsEmpty) {
  auto view = openOwn();
  EXPECT_FALSE(view->statsList);
  EXPECT_TRUE(texts(view->statsGroup).empty());
}

// The middle part is 20 wide per byte of text, but at least 60. "ok" would need 40 and gets 60,
// "ten bytes!" has 10 bytes and gets 200. Without a status the bubble holds "no status message",
// 17 bytes, so 340.
TEST_F(KorvanelProfileViewTest, TheStatusBubbleGrowsWithTheStatus) {
  struct Case {
    Value status;
    double width;
  };
  for (const Case& c : {Case{"ok", 60}, Case{"a", 60}, Case{"ten bytes!", 200}, Case{Value(), 20 * 17}}) {
    if (c.status.is_null())
      user().getProfile().erase("status");
    else
      user().setStatus(c.status);
    // The width is worked out when the profile is drawn, so each status needs a newly opened view.
    auto view = openOwn();
    auto middle = view->statusBubbleMiddle.lock();
    ASSERT_TRUE(middle);
    EXPECT_DOUBLE_EQ(middle->width(), c.width) << c.status;
    view->close();
  }
}

// The fill is the share of the way from the level's threshold to the next one, held between 0 and
// 1. Level 2 with 200 gives (200 - 100) / (300 - 100) = 0.5. Level 1 with 900 is cut to 1, and
// level 2 with 40, below its own threshold, to 0. The last level and one beyond the curve count as
// full.
TEST_F(KorvanelProfileViewTest, TheLevelBarIsFilledWithinItsEnds) {
  engine::levelArray = Value::array({{{"cumlativeXP", 0}, {"name", "One"}},
                                     {{"cumlativeXP", 100}, {"name", "Two"}},
                                     {{"cumlativeXP", 300}, {"name", "Three"}}});
  // The curve is a global that the view reads, so it must be ready before the first profile opens.
  engine::levelCurve = std::make_unique<engine::LevelManager>();
  engine::levelCurve->init(engine::levelArray);
  struct Case {
    int level;
    double xp, fill;
  };
  for (const Case& c : {Case{1, 50, 0.5}, Case{2, 200, 0.5}, Case{3, 300, 1}, Case{5, 0, 1}, Case{1, 900, 1},
                        Case{2, 40, 0}}) {
    user().setLevelNumber(c.level);
    user().setXp(c.xp);
    auto view = openOwn();
    ASSERT_TRUE(view->levelBar);
    EXPECT_DOUBLE_EQ(view->levelBar->progress, c.fill) << c.level << " " << c.xp;
    view->close();
  }
  // Dropped again so that later tests do not draw their bars from this curve.
  engine::levelCurve.reset();
}

TEST_F(KorvanelProfileViewTest, TheGiftListIsDrawnFromTheCatalogueAndAFailureSaysSo) {
  engine::ConfigManager::processParams(
      {{"gifts", {{{"id", 4}, {"name", "Rose"}, {"description", "A red rose"}, {"image", "btn_200x100.png"}}}}});
  auto view = open(other("9"), nullptr, false);
  EXPECT_TRUE(has(texts(view->group), "Gifts"));
  ASSERT_EQ(profileApi->giftRequests, std::vector<Value>{"9"});
  // The fake keeps the callbacks of the request, so the test decides when the reply comes. Each
  // gift is matched to the catalogue by gift_catalog_id: 4 finds the Rose, 99 finds nothing.
  profileApi->giftSuccess({{"gifts",
                            {{{"gift_catalog_id", 4}, {"from_user_display_name", "Ann"}, {"from_user_picture", ""}},
                             {{"gift_catalog_id", 99}, {"from_user_display_name", "Bo"}}}}});
  ASSERT_TRUE(view->giftList);
  ASSERT_EQ(view->giftList->rowCount(), 2u);
  auto first = texts(view->giftList->row(0));
  for (const char* t : {"Rose", "A red rose", "Ann"}) EXPECT_TRUE(has(first, t)) << t;
  EXPECT_TRUE(has(texts(view->giftList->row(1)), "Bo"));  // an unknown gift keeps its sender
  // The list is filled while its tab is still hidden; a press on the tab only brings it up.
  EXPECT_FALSE(shown(view->giftGroup));
  press(view->giftsTab);
  EXPECT_TRUE(shown(view->giftGroup));

  profileApi->giftFailure({{"error", "server says no"}});
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->title, "Error Getting Gifts");
  EXPECT_EQ(platform::dialogs::top()->message, "server says no");
  ASSERT_EQ(platform::dialogs::top()->buttons.size(), 1u);
  EXPECT_EQ(platform::dialogs::top()->buttons[0].label, "OK");

  // A reply after the close is dropped.
  platform::dialogs::reset();
  view->close();
  // The callback can still be called after the close, and must then raise no dialog.
  profileApi->giftFailure({{"error", "late"}});
  EXPECT_EQ(platform::dialogs::top(), nullptr);
}

TEST_F(KorvanelProfileViewTest, OfflineTheGiftRequestFailsOverTheProfile) {
  // Puts the engine's ApiManager in place of the fixture's fake, so the gift request really goes
  // to the transport. Both this and the queued missing reply must come before the opening, which
  // sends the request.
  engine::apiManager = std::make_unique<engine::ApiManager>();
  transport->queue(http::FakeTransport::noReply());
  auto view = openOwn();
  ASSERT_FALSE(transport->sent().empty());
  EXPECT_NE(transport->sent()[0].request.url.find("/gifts"), std::string::npos);
  loop().advance(50);
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->title, "Error Getting Gifts");
  EXPECT_EQ(platform::dialogs::top()->message, "You must be connected to the internet to play");
  // The error is a dialog over the profile and does not close it.
  EXPECT_TRUE(view->group.alive());
}

// The view opened for the local player is the own one even without an id. A player handed in from
// elsewhere is recognised by an id equal to the record's, and two missing ids do not count as
// equal.
TEST_F(KorvanelProfileViewTest, TheLocalPlayerIsTheOwnProfileWithoutAnIdOthersNeedEqualIds) {
  user().getUserData().erase("user_id");
  auto view = openOwn();
  EXPECT_TRUE(profileApi->giftRequests.empty()) << "no id, no gift request";
  EXPECT_TRUE(view->ownProfile());
  EXPECT_EQ(view->ownProfile(), view->player.isItMe());
  EXPECT_EQ(label(view->editButton), "edit");
  view->close();
  EXPECT_EQ(events(), (std::vector<std::string>{engine::PROFILE_PLAYER_OPEN_EVENT, engine::PROFILE_PLAYER_CLOSE_EVENT}));

  // A table player without an id is never taken for a record without one.
  engine::CardPlayer nobody;
  // Has to run while the record still lacks its id: here both sides have none, which is the case
  // that must not match.
  nobody.init({{"name", "guest"}, {"playerId", 3}, {"userVariables", Value::object()}}, "room");
  EXPECT_FALSE(open(nobody, nullptr, true)->ownProfile());
  user().setUserId("7");
  EXPECT_TRUE(open(other("7"), nullptr, true)->ownProfile());
  EXPECT_FALSE(open(other("9"), nullptr, true)->ownProfile());
}

TEST_F(KorvanelProfileViewTest, ConnectPaysItsRewardOnceAndLogsIn) {
  engine::ConfigManager::processParams({{FACEBOOK_CONNECT_REWARD_CONFIG, 150}});
  double coins = user().getPremiumCurrency();
  auto view = openOwn();
  ASSERT_TRUE(view->facebookButton);
  EXPECT_EQ(label(view->facebookButton), "Connect");
  press(view->facebookButton);
  // The reward is credited by the press itself, before any result of the log-in is known.
  EXPECT_EQ(user().getPremiumCurrency(), coins + 150);
  EXPECT_EQ(social->count("login"), 1);
  EXPECT_EQ(eventCount(engine::PLAYERS_CLUB_FACEBOOOK_BUTTON_PRESSED_EVENT), 1);
  EXPECT_FALSE(platform::files::exists("", engine::USER_DATA_FILENAME));  // not saved here

  // Cancelled, then pressed again: the log-in starts again, the reward does not.
  social->report(services::SocialEvent::DidNotLogIn);
  loop().advance(20);
  press(view->facebookButton);
  EXPECT_EQ(user().getPremiumCurrency(), coins + 150);
  EXPECT_EQ(social->count("login"), 2);

  // The reward is remembered with the player's data, for later profiles too.
  view->close();
  social->report(services::SocialEvent::DidNotLogIn);
  loop().advance(20);
  auto again = openOwn();
  press(again->facebookButton);
  EXPECT_EQ(user().getPremiumCurrency(), coins + 150);

  // A session that became valid after the profile was drawn: the press does nothing.
  social->valid = true;
  // The count is taken after the session turned valid, so the comparison sees only what the next
  // press does.
  int logins = social->count("login");
  press(again->facebookButton);
  EXPECT_EQ(social->count("login"), logins);
  again->close();
  EXPECT_FALSE(openOwn()->facebookButton);  // a valid session shows no Connect
}

// A facebook_id in the profile marks the player as linked already: the currency stays as it was,
// yet the press still starts a log-in.
TEST_F(KorvanelProfileViewTest, ConnectPaysNothingToALinkedPlayer) {
  user().getProfile()["facebook_id"] = "fb-1";
  double coins = user().getPremiumCurrency();
  auto view = openOwn();
  press(view->facebookButton);
  EXPECT_EQ(user().getPremiumCurrency(), coins);
  EXPECT_EQ(social->count("login"), 1);
}

TEST_F(KorvanelProfileViewTest, GameCenterOnlyOnIosWhenNotSwitchedOff) {
  struct Case {
    const char* system;
    bool disabled, shown;
  };
  // Both conditions are needed: the system must be iOS and the switch must be off.
  for (const Case& c : {Case{"Android", false, false}, Case{"iOS", false, true}, Case{"iOS", true, false}}) {
    platform::device::mutableFacts().systemName = c.system;
    DISABLE_GAMECENTER = c.disabled;
    auto view = openOwn();
    EXPECT_EQ(static_cast<bool>(view->gamecenterButton), c.shown) << c.system << c.disabled;
    view->close();
  }
  // The flag is a global, so it is put back for the tests that follow.
  DISABLE_GAMECENTER = false;
}

// Crews are off in this game; switched on, the own profile outside a table offers the
// crew list to a player without a crew and the crew's details to a member.
TEST_F(KorvanelProfileViewTest, TheCrewButtonFollowsTheSwitchAndThePlayersCrew) {
  EXPECT_FALSE(openOwn()->clanButton) << "off by default";
  // The switch is read when a profile is drawn, so it is set before the next one opens.
  CLANS_ENABLED = true;
  platform::device::mutableFacts().systemName = "iOS";
  auto view = openOwn();
  ASSERT_TRUE(view->clanButton);
  ASSERT_TRUE(view->gamecenterButton);
  ASSERT_TRUE(view->facebookButton);
  EXPECT_EQ(label(view->clanButton), "Join Crew");
  // One above the other: the crew, Game Center, Connect.
  EXPECT_LT(view->clanButton->y, view->gamecenterButton->y);
  // y grows downwards here: the smallest value belongs to the topmost button.
  EXPECT_LT(view->gamecenterButton->y, view->facebookButton->y);
  press(view->clanButton);
  auto list = view->clanView.lock();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->group.alive());
  EXPECT_EQ(profileApi->clanListRequests, 1);
  EXPECT_TRUE(view->group.alive()) << "the profile stays open beneath";
  list->close();

  // The first profile was drawn without a crew, so a new one is opened to see the member's button.
  user().setClan({{"clan_id", "42"}, {"name", "Night Owls"}, {"image", engine::CLAN_SYMBOLS[3]}});
  auto member = openOwn();
  EXPECT_EQ(label(member->clanButton), "View Crew");
  EXPECT_EQ(member->clanButton->unselectedState.lock()->path(), engine::KORVANEL_PROFILE_CREW_VEIW_BUTTON_FILE);
  bool symbolShown = false;
  // The symbol is looked for by its path among the group's children, and its scale and side are
  // judged in the same pass.
  for (auto& c : member->profileGroup.lock()->children())
    if (auto* img = dynamic_cast<platform::Image*>(c.get()); img && img->path() == engine::CLAN_SYMBOLS[3])
      symbolShown = img->xScale() == 0.7 && img->x() < member->clanButton->x;
  EXPECT_TRUE(symbolShown) << "the crew's symbol at 0.7 left of the button";
  press(member->clanButton);
  auto details = member->clanDetailView.lock();
  ASSERT_TRUE(details);
  EXPECT_TRUE(details->group.alive());
  EXPECT_EQ(profileApi->clanRequests, std::vector<Value>{"42"});
  details->close();

  // Not at a table.
  EXPECT_FALSE(open(other("7"), std::make_shared<engine::CardTable>(), true)->clanButton);
  CLANS_ENABLED = false;
}

TEST_F(KorvanelProfileViewTest, AnotherPlayerAtATable) {
  auto table = std::make_shared<engine::CardTable>();
  auto view = open(other("9"), table, true);
  EXPECT_EQ(label(view->reportButton), "report");
  EXPECT_EQ(label(view->likeButton), "like");
  EXPECT_EQ(label(view->friendButton), "add");
  EXPECT_FALSE(view->editButton);
  EXPECT_FALSE(view->facebookButton);
  EXPECT_EQ(events(), std::vector<std::string>{engine::PROFILE_MEMBER_OPEN_EVENT});

  // A like works once: the button changes its label and is disabled, the request goes out, and the
  // liked player is noted in the user's record.
  press(view->likeButton);
  EXPECT_EQ(label(view->likeButton), "liked");
  EXPECT_TRUE(view->likeButton->disabled);
  EXPECT_EQ(profileApi->liked, std::vector<Value>{"9"});
  EXPECT_TRUE(user().isLikedFriend("9"));

  // The report button is a toggle, and each direction logs an event of its own.
  press(view->reportButton);
  EXPECT_EQ(label(view->reportButton), "undo");
  press(view->reportButton);
  EXPECT_EQ(label(view->reportButton), "report");
  EXPECT_EQ(eventCount(engine::PROFILE_REPORT_MEMBER_EVENT), 1);
  EXPECT_EQ(eventCount(engine::PROFILE_UNREPORT_MEMBER_EVENT), 1);

  // Both answers are prepared by address before the presses, and are delivered only when the loop
  // advances.
  transport->answer("https://game.maker.test/api/add_friend", http::FakeTransport::reply(200, "{\"ok\": true}"));
  transport->answer("https://game.maker.test/api/remove_friend", http::FakeTransport::reply(200, "{\"ok\": true}"));
  // The buttons change at once, without waiting for the server: add and report give way to remove.
  press(view->friendButton);
  EXPECT_FALSE(view->friendButton);
  EXPECT_FALSE(view->reportButton);
  ASSERT_TRUE(view->removeButton);
  EXPECT_EQ(label(view->removeButton), "remove");
  ASSERT_FALSE(transport->sent().empty());
  const std::string& body = transport->sent().back().request.body;
  EXPECT_EQ(transport->sent().back().request.url, "https://game.maker.test/api/add_friend");
  EXPECT_NE(body.find("to_user_id"), std::string::npos);
  // Before the server has answered the record holds no friend: remove does nothing.
  press(view->removeButton);
  EXPECT_TRUE(view->removeButton);
  loop().advance(20);  // the fake server's answer: the player becomes a pending friend
  EXPECT_TRUE(user().isFriend("9"));
  // Now the record holds the friend, so remove takes effect, and report and add come back.
  press(view->removeButton);
  EXPECT_FALSE(view->removeButton);
  EXPECT_EQ(label(view->reportButton), "report");
  EXPECT_EQ(label(view->friendButton), "add");
  press(view->closeButton);
  // The closing event follows the record at that moment. The loop has not run since remove was
  // pressed, so the player still counts as a friend, although the view was opened with the member
  // event.
  EXPECT_EQ(events().back(), engine::PROFILE_FRIEND_CLOSE_EVENT);  // still pending until the reply
}

TEST_F(KorvanelProfileViewTest, AnotherPlayerOutsideATableJoinsItsGame) {
  // The other player's app_id equals this one, so joining stays inside the game and needs only a
  // room.
  KORVANEL_APP_ID = "quintarels";
  auto view = open(other("9", {{"app_id", "quintarels"}, {"current_room", 31}}), nullptr, true);
  // Outside a table opening another player's profile logs no event, while closing it logs the
  // member one.
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(label(view->joinButton), "join");
  int shownBefore = lobbyShown;
  press(view->joinButton);
  // The press leaves the room number as the global join target and does not show the lobby again.
  EXPECT_EQ(engine::currentJoinRoomTarget, 31);
  EXPECT_EQ(eventCount(engine::PROFILE_JOIN_FRIEND_EVENT), 1);
  EXPECT_EQ(lobbyShown, shownBefore);
  view->close();
  EXPECT_EQ(events().back(), engine::PROFILE_MEMBER_CLOSE_EVENT);

  // Another game: the later cross-promotion entry with its id opens its store page.
  engine::ConfigManager::processParams(
      {{MORE_GAMES_CONFIG,
        {{{"app_id", "poker"}, {"googleUrl", "https://store.test/first"}},
         {{"app_id", "poker"}, {"googleUrl", "https://store.test/second"}}}}});
  auto poker = open(other("10", {{"app_id", "poker"}}), nullptr, true);
  press(poker->joinButton);
  ASSERT_FALSE(platform::links::opened().empty());
  EXPECT_EQ(platform::links::opened().back(), "https://store.test/second");
}

}  // namespace
