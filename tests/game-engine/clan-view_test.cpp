/*
 * Runs the crew screens against a fake server that keeps its replies back until the test gives
 * them, so the time between request and answer can be checked too. Touches go in as taps at a
 * button's position; results are read from the sent requests, the texts and dialogs, the player's
 * coins and the saved user.dat. Requests are numbered from 0 in sending order within a test, and
 * an answer names that number, so one request more or less shifts the later ones. The list and
 * detail screens also share the static flag ClanView::loaded.
 */
#include "game-engine/clan-view.h"

#include "app-config.h"
#include "game-engine/application.h"
#include "game-engine/application-globals.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/request-manager.h"
#include "platform/core/random.h"
#include "platform/display/list-view.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "test-app.h"
#include "ui/reward-fixture.h"

namespace {

using platform::Value;
namespace http = platform::http;

const std::string kHost = "https://api.maker.test/v1/";

// Builds a crew as the server would send it. Id, name and member count vary and the rest is fixed,
// so the tests can expect set texts: two members show as "Members: 2/20", and member i is called M
// plus i.
Value crewRecord(const std::string& id, const std::string& name, int members) {
  Value list = Value::array();
  for (int i = 0; i < members; ++i)
    list.push_back({{"display_name", "M" + std::to_string(i)}, {"public_picture", ""}, {"level_number", 3 + i}});
  return {{"clan_id", id}, {"name", name}, {"image", engine::CLAN_SYMBOLS[1]}, {"type", "public"},
          {"min_level", 12}, {"members", list}, {"max_members", 20}};
}

// Common ground for both screens: the fake transport, user 7 with a session, and an empty lobby
// scene whose factory counts its showings. The raw transport pointer does not own anything; http
// holds the object, so the pointer is good only while that transport stays installed.
class CrewFixture : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kClanViewModule);
    engine::requireModule(engine::kConfigManagerModule);
    engine::requireModule(engine::kRequestManagerModule);
    auto fake = std::make_unique<http::FakeTransport>();
    transport = fake.get();
    transport->hold(true);
    http::setTransport(std::move(fake));
    // HOST_NAME alone has a value, so the addresses checked below start with kHost. The token on
    // the next statement and user id 7 make up their "user_id=7&session=tok" tail.
    engine::RequestManager::serverRoot = [](std::string_view name) {
      return name == "HOST_NAME" ? kHost : std::string();
    };
    engine::RequestManager::sessionToken = [] { return std::optional<std::string>("tok"); };
    engine::apiManager = std::make_unique<engine::ApiManager>();
    user().setUserId("7");
    engine::application = std::make_unique<enginetest::TestApp>();
    platform::SceneRegistry::add(enginetest::TestApp::kLobby, [this] {
      ++lobbyShown;
      return std::make_unique<platform::Scene>();
    });
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
  }
  void TearDown() override {
    engine::sceneManager.reset();
    engine::application.reset();
    RewardTest::TearDown();
  }
  // Answers the n-th request and lets the reply arrive.
  void answer(std::size_t n, int status, const Value& body) {
    // The reply is matched by the id of the sent request, so an older request can be answered
    // after a newer one was sent. at() throws if request n was never sent, which ends the test
    // here.
    transport->reply(transport->sent().at(n).id, http::FakeTransport::reply(status, body.dump()));
    loop().advance(20);
  }
  const http::Request& request(std::size_t n) { return transport->sent().at(n).request; }
  std::string dialogTitle() { return platform::dialogs::top() ? platform::dialogs::top()->title : ""; }
  std::string dialogMessage() { return platform::dialogs::top() ? platform::dialogs::top()->message : ""; }
  // Goes in as a touch at the button's coordinates instead of a call to its handler. The pointer
  // is used unchecked, so a button that was never built crashes here rather than failing an
  // expectation.
  void press(const std::shared_ptr<engine::Button>& b) { tap(b->x, b->y); }
  Value savedRecord() { return platform::parseJson(fileText("user.dat")); }

  http::FakeTransport* transport = nullptr;
  int lobbyShown = 0;
};

class ClanView : public CrewFixture {
 protected:
  // Brings the view to its state after a good list reply. That uses up request 0, so the first
  // request a test causes itself is number 1.
  std::shared_ptr<engine::ClanView> open(const Value& clans = Value::array({crewRecord("11", "Aces", 2),
                                                                     crewRecord("12", "Kings", 0)})) {
    auto view = std::make_shared<engine::ClanView>();
    view->init();
    answer(0, 200, {{"clans", clans}});
    return view;
  }
};

TEST_F(ClanView, ListArrivesInTheServersOrderAndBringsTheTabs) {
  auto view = std::make_shared<engine::ClanView>();
  view->init();
  EXPECT_TRUE(has(texts(view->group), "Loading..."));
  EXPECT_EQ(request(0).url, kHost + "clans/quintarels?user_id=7&session=tok");
  EXPECT_EQ(view->createTabButton, nullptr);  // Create and Search wait for the list
  answer(0, 200, {{"clans", {crewRecord("11", "Aces", 2), crewRecord("12", "Kings", 0)}}});
  auto listed = texts(view->group);
  EXPECT_FALSE(has(listed, "Loading..."));
  for (const char* t : {"JOIN A CREW", "Aces", "Members: 2/20", "Kings", "Members: 0/20", "Tap for details"})
    EXPECT_TRUE(has(listed, t)) << t;
  ASSERT_EQ(view->clanList->rowCount(), 2u);
  EXPECT_EQ(view->tabSelected, engine::ClanView::CLAN_LIST_TAB);
  EXPECT_TRUE(view->listTabButton->disabled);
  EXPECT_FALSE(view->createTabButton->disabled);

  press(view->createTabButton);
  EXPECT_EQ(view->tabSelected, engine::ClanView::CLAN_CREATE_TAB);
  EXPECT_TRUE(shown(view->createGroup));
  EXPECT_FALSE(shown(view->listGroup));
  EXPECT_TRUE(view->createTabButton->disabled);
  EXPECT_FALSE(view->listTabButton->disabled);
  press(view->listTabButton);

  // The second cell opens the detail view of its own crew.
  auto cell = view->cells[1];
  auto row = view->clanList->row(1).lock();
  auto content = view->clanList->content().lock();
  // Content, row and cell each hold a position relative to their parent, so the three are added to
  // get the point on the screen.
  tap(content->x() + row->x() + cell->x, content->y() + row->y() + cell->y);
  loop().advance(200);
  ASSERT_EQ(transport->sent().size(), 2u);
  EXPECT_EQ(request(1).url, kHost + "clans/quintarels/12?user_id=7&session=tok");
  EXPECT_TRUE(engine::ClanView::loaded);

}

TEST_F(ClanView, FailedListLeavesOnlyTheCloseButtonWhichWorks) {
  auto view = std::make_shared<engine::ClanView>();
  view->init();
  answer(0, 500, {{"error", "down"}});
  EXPECT_EQ(dialogTitle(), "Error Getting Clans");
  EXPECT_EQ(dialogMessage(), "down");
  EXPECT_FALSE(has(texts(view->group), "Loading..."));
  EXPECT_EQ(view->listTabButton, nullptr);
  EXPECT_FALSE(shown(view->createGroup));
  press(view->closeButton);
  EXPECT_FALSE(view->group.alive());
}

// Takes one create from refusal to success at a price of 500. Coins are tested first, then the
// fields, then the reply, and only a reply that carries a crew takes the coins: 501 - 500 leaves
// 1.
TEST_F(ClanView, CreateTestsCoinsThenFieldsAndChargesOnceAfterTheCrewArrives) {
  engine::ConfigManager::setValue(CREATE_CLAN_COST_CONFIG, 500);
  auto view = open();
  press(view->createTabButton);
  EXPECT_TRUE(has(texts(view->createGroup), "$500"));
  // Holding exactly the price is refused, as the view asks for more than 500; the single coin
  // added next is what lets the press reach the field test.
  user().addPremiumCurrency(500);  // exactly the price
  press(view->createFormButton);
  EXPECT_EQ(dialogMessage(), "Not enough currency to create clan");
  user().addPremiumCurrency(1);
  view->nameField->setText("  Night Owls ");
  press(view->createFormButton);
  EXPECT_EQ(dialogMessage(), "Please fill out all fields");
  EXPECT_EQ(transport->sent().size(), 1u);

  view->descriptionField->setText(" we play late ");
  press(view->createFormButton);
  ASSERT_EQ(transport->sent().size(), 2u);
  EXPECT_EQ(request(1).method, http::Method::Post);
  Value body = platform::parseJson(request(1).body);
  EXPECT_EQ(body["name"], "Night Owls");
  EXPECT_EQ(body["description"], "we play late");
  // The test sets neither type nor level, so these two are what the form sends untouched.
  EXPECT_EQ(body["type"], "public");
  EXPECT_EQ(body["min_level"], 12);
  EXPECT_EQ(body["image"], view->symbol);
  EXPECT_EQ(body["user_id"], "7");
  EXPECT_EQ(user().getPremiumCurrency(), 501);  // nothing before the reply

  // A success without the crew is no success: nothing charged, the view stays.
  answer(1, 200, {{"ok", true}});
  EXPECT_EQ(dialogTitle(), "Error Creating Clan");
  EXPECT_EQ(user().getPremiumCurrency(), 501);
  EXPECT_TRUE(log.contains("no clan returned from create call"));
  EXPECT_TRUE(view->group.alive());

  // The failed reply must have lifted the block on a second create and left the fields filled, or
  // this press would send no request 2.
  press(view->createFormButton);
  answer(2, 200, {{"clan", crewRecord("40", "Night Owls", 1)}});
  EXPECT_EQ(dialogTitle(), "New Crew");
  EXPECT_EQ(dialogMessage(), "Your crew is born");
  EXPECT_EQ(user().getPremiumCurrency(), 1);
  EXPECT_EQ(user().getClanId(), "40");
  EXPECT_EQ(savedRecord()["game_data"]["clan"]["clan_id"], "40");
  EXPECT_EQ(savedRecord()["game_data"]["premium_currency"], 1);
  loop().advance(20);
  EXPECT_EQ(lobbyShown, 1);
}

// No price is configured, so the fallback of 1000 holds: the 409 leaves all 5000, and the second
// press ends at 4000 without any retyping. The price is looked for before the Create tab is
// pressed, so that group must be built once the list arrives.
TEST_F(ClanView, FailedCreateChargesNothingAndTheDefaultPriceIsAThousand) {
  auto view = open();
  EXPECT_TRUE(has(texts(view->createGroup), "$1000"));
  user().addPremiumCurrency(5000);
  view->nameField->setText("A");
  view->descriptionField->setText("B");
  press(view->createTabButton);
  press(view->createFormButton);
  answer(1, 409, {{"error", "name taken"}});
  EXPECT_EQ(dialogTitle(), "Error Creating Clan");
  EXPECT_EQ(dialogMessage(), "name taken");
  EXPECT_EQ(user().getPremiumCurrency(), 5000);
  EXPECT_FALSE(user().hasClan());
  EXPECT_EQ(view->nameField->getText(), "A");
  press(view->createFormButton);
  answer(2, 200, {{"clan", crewRecord("41", "A", 0)}});
  EXPECT_EQ(user().getPremiumCurrency(), 4000);
}

TEST_F(ClanView, TheSymbolSentIsTheOneChosenInThePicker) {
  auto view = open();
  press(view->createTabButton);
  press(view->symbolButton);
  // The symbols start at index 1 of the buttons, so symbol i is at 1 + i, and button 7 gives
  // CLAN_SYMBOLS[6].
  ASSERT_EQ(view->selectorButtons.size(), 13u);
  press(view->selectorButtons[1 + 6]);  // the seventh symbol
  EXPECT_EQ(view->symbol, engine::CLAN_SYMBOLS[6]);
  EXPECT_FALSE(view->symbolSelector.alive());
  EXPECT_EQ(view->symbolImage->path(), engine::CLAN_SYMBOLS[6]);
  user().addPremiumCurrency(2000);
  view->nameField->setText("N");
  view->descriptionField->setText("D");
  press(view->createFormButton);
  EXPECT_EQ(platform::parseJson(request(1).body)["image"], engine::CLAN_SYMBOLS[6]);
}

// Makes three searches: a good one, one too short to send, and one of blanks. The length is
// measured on the raw text, while the query carries the trimmed one.
TEST_F(ClanView, SearchRefusesOneByteEncodesTheTextAndReplacesResults) {
  auto view = open();
  press(view->searchTabButton);
  view->searchField->setText("a& b ");
  press(view->searchButton);
  // The end space is cut, then & becomes %26 and the inner space +. A bare & would end the query
  // value and start another parameter.
  EXPECT_EQ(request(1).url, kHost + "clans/quintarels?query=a%26+b&user_id=7&session=tok");
  answer(1, 200, {{"clans", {crewRecord("13", "A&B", 3)}}});
  ASSERT_NE(view->searchResults, nullptr);
  EXPECT_EQ(view->searchResults->rowCount(), 1u);
  EXPECT_TRUE(has(texts(view->searchGroup), "A&B"));

  view->searchField->setText("x");
  press(view->searchButton);
  EXPECT_EQ(dialogTitle(), "Name to short");
  EXPECT_EQ(view->searchResults, nullptr);  // the old results went all the same
  EXPECT_EQ(transport->sent().size(), 2u);

  view->searchField->setText("  ");  // two bytes pass, and go trimmed
  press(view->searchButton);
  EXPECT_EQ(request(2).url, kHost + "clans/quintarels?query=&user_id=7&session=tok");
  // Changing the tab does not cancel the search; its failure is still reported, as the view is
  // open.
  press(view->listTabButton);
  answer(2, 500, {{"error", "no index"}});
  EXPECT_EQ(dialogTitle(), "Error finding Clan");
  EXPECT_EQ(dialogMessage(), "no index");
}

// A create under way outlives its view: the coins go, 3000 - 1000 = 2000, and the crew is saved,
// but the lobby is not shown. If the reply were dropped, the server would have a crew that the
// player's record knows nothing of.
TEST_F(ClanView, ACrewIsFoundedOnceAndStoredAlsoWhenTheViewClosedMeanwhile) {
  auto view = open();
  user().addPremiumCurrency(3000);
  view->nameField->setText("N");
  view->descriptionField->setText("D");
  press(view->createTabButton);
  press(view->createFormButton);
  // Blocked until the first reply is in, so the count stays at 2: the list and one create. Another
  // request here could found and charge for a second crew.
  press(view->createFormButton);  // a second touch while the first is under way
  ASSERT_EQ(transport->sent().size(), 2u);
  press(view->closeButton);
  answer(1, 200, {{"clan", crewRecord("40", "N", 1)}});
  EXPECT_EQ(user().getPremiumCurrency(), 2000);
  EXPECT_EQ(savedRecord()["game_data"]["clan"]["clan_id"], "40");
  EXPECT_EQ(lobbyShown, 0);
}

// The counterpart of the test above: a list is of no use once its view is closed, so the reply
// builds no list and raises no dialog.
TEST_F(ClanView, RepliesAfterTheViewClosedAreDropped) {
  auto view = std::make_shared<engine::ClanView>();
  view->init();
  press(view->closeButton);
  answer(0, 200, {{"clans", {crewRecord("11", "Aces", 2)}}});
  EXPECT_EQ(view->clanList, nullptr);
  EXPECT_EQ(platform::dialogs::top(), nullptr);
}

// Opens the detail view on a given crew. ClanView::loaded is static and outlives a test, and some
// tests here end with their view still open, so TearDown clears it by hand.
class ClanDetailView : public CrewFixture {
 protected:
  void TearDown() override {
    engine::ClanView::loaded = false;
    CrewFixture::TearDown();
  }
  std::shared_ptr<engine::ClanDetailView> open(const Value& clan, std::size_t n = 0) {
    auto view = std::make_shared<engine::ClanDetailView>();
    view->init(clan["clan_id"]);
    answer(n, 200, {{"clan", clan}});
    return view;
  }
};

// While the first view is open, init of a second makes no group and sends no request. Closing the
// first clears the flag, and the same second object can then be started, so a refused init leaves
// it usable.
TEST_F(ClanDetailView, OneViewAtATime) {
  auto first = std::make_shared<engine::ClanDetailView>();
  first->init("11");
  EXPECT_TRUE(has(texts(first->group), "Loading Details..."));
  auto second = std::make_shared<engine::ClanDetailView>();
  second->init("12");
  EXPECT_FALSE(second->group.alive());
  EXPECT_EQ(transport->sent().size(), 1u);
  press(first->closeButton);
  EXPECT_FALSE(engine::ClanView::loaded);
  second->init("12");
  EXPECT_TRUE(second->group.alive());
  EXPECT_EQ(request(1).url, kHost + "clans/quintarels/12?user_id=7&session=tok");
}

TEST_F(ClanDetailView, AViewGoneWithItsSceneDoesNotBlockTheNext) {
  auto first = std::make_shared<engine::ClanDetailView>();
  first->init("11");
  // Removing the group directly goes round the close path, so loaded stays true. The next init
  // therefore can't go by the flag alone; it has to notice that the earlier view is gone.
  if (auto g = first->group.lock()) g->remove();  // its scene went, and it never closed
  ASSERT_TRUE(engine::ClanView::loaded);
  auto second = std::make_shared<engine::ClanDetailView>();
  second->init("12");
  EXPECT_TRUE(second->group.alive());
  EXPECT_EQ(transport->sent().size(), 2u);
}

// The stored crew 5 differs from the opened crew 11, which brings back and join instead of leave.
// The join reply then replaces crew 5 both in memory and in the save.
TEST_F(ClanDetailView, AnotherCrewShowsBackAndJoinAndAJoinReplacesTheStoredCrew) {
  user().setClan(crewRecord("5", "Old", 1));
  auto view = open(crewRecord("11", "Aces", 3));
  // This local hides the helper shown() that the ClanView tests call, so the helper can't be used
  // in the rest of this test.
  auto shown = texts(view->group);
  for (const char* t : {"Aces", "Members", "3/20", "Type", "public", "Min Score", "12", "M0", "M2"})
    EXPECT_TRUE(has(shown, t)) << t;
  EXPECT_EQ(view->memberList->rowCount(), 3u);
  ASSERT_NE(view->backButton, nullptr);
  ASSERT_NE(view->joinButton, nullptr);
  EXPECT_EQ(view->leaveButton, nullptr);

  press(view->joinButton);
  EXPECT_EQ(request(1).method, http::Method::Post);
  EXPECT_EQ(request(1).url, kHost + "clans/quintarels/11/members");
  answer(1, 200, {{"clan", crewRecord("11", "Aces", 4)}});
  EXPECT_EQ(dialogTitle(), "Joined a crew");
  EXPECT_EQ(user().getClanId(), "11");
  EXPECT_EQ(savedRecord()["game_data"]["clan"]["clan_id"], "11");
  EXPECT_FALSE(engine::ClanView::loaded);
  loop().advance(20);
  EXPECT_EQ(lobbyShown, 1);
}

TEST_F(ClanDetailView, JoinWithoutACrewOrFailedChangesNothing) {
  auto view = open(crewRecord("11", "Aces", 0));
  press(view->joinButton);
  answer(1, 200, {{"ok", true}});
  EXPECT_EQ(dialogTitle(), "Error Joining Crew");
  press(view->joinButton);
  answer(2, 403, {{"error", "crew is full"}});
  EXPECT_EQ(dialogMessage(), "crew is full");
  EXPECT_FALSE(user().hasClan());
  EXPECT_TRUE(fileText("user.dat").empty());
  EXPECT_TRUE(view->group.alive());
  EXPECT_EQ(lobbyShown, 0);
}

TEST_F(ClanDetailView, OwnCrewShowsLeaveOnlyAndALeaveRemovesIt) {
  user().setClan(crewRecord("11", "Aces", 1));
  auto view = open(crewRecord("11", "Aces", 1));
  EXPECT_EQ(view->backButton, nullptr);
  ASSERT_NE(view->leaveButton, nullptr);
  press(view->leaveButton);
  EXPECT_EQ(request(1).method, http::Method::Delete);
  answer(1, 500, {{"error", "try later"}});
  EXPECT_EQ(dialogTitle(), "Error Leaving Crew");
  EXPECT_TRUE(user().hasClan());
  press(view->leaveButton);
  // An empty object is enough: a leave needs no crew in its reply, unlike create and join.
  answer(2, 200, Value::object());
  EXPECT_EQ(dialogTitle(), "Crew Left");
  EXPECT_FALSE(user().hasClan());
  // The key itself has to be gone; a clan entry set to null would still be contained.
  EXPECT_FALSE(savedRecord()["game_data"].contains("clan"));
}

TEST_F(ClanDetailView, FailedOrEmptyCrewReplyLeavesTheCloseButtonAlone) {
  for (int status : {200, 500}) {
    auto view = std::make_shared<engine::ClanDetailView>();
    view->init("11");
    // Each round sends one request, so size() - 1 is 0 in the first and 1 in the second. The 200
    // carries no crew and ends in the same dialog as the 500, but with the view's own text in
    // place of the server's.
    answer(transport->sent().size() - 1, status, status == 200 ? Value{{"ok", true}} : Value{{"error", "gone"}});
    EXPECT_EQ(dialogTitle(), "Error Getting Clan");
    EXPECT_EQ(dialogMessage(), status == 200 ? "need to reload" : "gone");
    EXPECT_FALSE(has(texts(view->group), "Loading Details..."));
    EXPECT_EQ(view->joinButton, nullptr);
    // Closing clears the flag, so the second round can open its view.
    press(view->closeButton);
    EXPECT_FALSE(engine::ClanView::loaded);
  }
}

}  // namespace
