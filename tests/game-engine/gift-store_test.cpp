/*
 * Tests the gift store popup: choosing a gift, paying for it in one of two currencies, and sending
 * it to one player or to a whole table. A test sets the user's balances, opens the store through
 * the fixture, selects and buys, then compares the balances, the gifts handed to the fake API, the
 * dialogs and the logged events. A gift has to be selected before buying, otherwise the store only
 * asks for a choice. Purchases at a table are also recorded by the fake table.
 */
#include "game-engine/gift-store.h"

#include "game-engine/casino/card-player.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/track.h"
#include "platform/system/dialogs.h"
#include "ui/reward-fixture.h"
#include "services/analytics.h"

namespace {

using engine::GiftStoreView;
using platform::Value;
namespace dialogs = platform::dialogs;

// The view the store was opened from: it only counts its closes.
class Opener : public engine::PopupBase {
 public:
  // Logging an event places this close in the same ordered list as the store's own events.
  void close() override {
    if (engine::track) engine::track->logEvent("OPENER_CLOSE");
  }
};

// Count and seats are set separately so that a test can make them disagree. Buying only records
// gift, giver and receiver, in that order.
class Table : public engine::CardTable {
 public:
  int getPlayerCount() override { return count; }
  std::vector<Seat> tableSeats() override { return seats; }
  void buyGift(const Value& giftId, const Value& from, const Value& to, GiftStoreView&) override {
    given.push_back(Value::array({giftId, from, to}));
  }
  int count = 0;
  std::vector<Seat> seats;
  std::vector<Value> given;
};

class GiftStoreTest : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    engine::requireModule(engine::kGiftStoreModule);
    // Ownership of the fake passes to the services; the pointer kept here only looks at the calls
    // it recorded.
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::track = std::make_unique<engine::Track>();
    // The gifts cover the choice of price. Rose has both prices and is charged 10 in premium
    // currency, cake's premium price of 0 leads to 30 in game currency, and hug is free because
    // both are 0.
    engine::ConfigManager::setValue(GIFTS_CONFIG, platform::parseJson(R"([
      {"id": "rose", "name": "Rose", "image": "rose.png", "premium_currency_price": 10, "game_currency_price": 99, "duration": 3600},
      {"id": "cake", "name": "Cake", "image": "cake.png", "premium_currency_price": 0, "game_currency_price": 30, "duration": 60},
      {"id": "hug", "name": "Hug", "premium_currency_price": 0, "game_currency_price": 0, "duration": 5}
    ])"));
    user().setUserId("me");
  }
  void TearDown() override {
    engine::track.reset();
    RewardTest::TearDown();
  }
  // The fixture keeps the opener, so it is still alive when the store closes it after this
  // function has returned.
  std::shared_ptr<GiftStoreView> open(const Value& to, std::shared_ptr<engine::CardTable> table = nullptr) {
    opener = std::make_shared<Opener>();
    auto store = std::make_shared<GiftStoreView>();
    store->init(opener);
    store->display(to, std::move(table));
    return store;
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& c : analytics->calls())
      if (c.name == "logEvent") out.push_back(c.args[0].get<std::string>());
    return out;
  }
  std::string topTitle() { return dialogs::top() ? dialogs::top()->title : std::string(); }
  // The user id travels as JSON text inside public_profile, hence the dump. Every player made here
  // gets playerId 1, so only the user id tells them apart.
  static std::shared_ptr<engine::CardPlayer> seated(const char* id) {
    auto p = std::make_shared<engine::CardPlayer>();
    Value profile{{"user_id", id}, {"profile", {{"display_name", id}}}};
    p->init(Value{{"name", id}, {"playerId", 1}, {"userVariables", {{"public_profile", profile.dump()}}}}, Value());
    return p;
  }

  services::FakeAnalytics* analytics = nullptr;
  std::shared_ptr<Opener> opener;
};

TEST_F(GiftStoreTest, PurchaseTakesThePriceInItsCurrencyOrRefuses) {
  struct Case {
    const char* gift;
    double coins, gold;
    const char* to;
    bool taken;
    double coinsAfter, goldAfter;
  } cases[] = {
      {"rose", 10, 500, "p2", true, 0, 500},    // the whole balance is affordable
      {"rose", 9, 500, "p2", false, 9, 500},    // too low
      {"cake", 100, 30, "p2", true, 100, 0},    // coin price 0: paid in game currency
      {"cake", 100, 29, "p2", false, 100, 29},
      {"hug", 0, 0, "p2", true, 0, 0},          // free
      {"rose", 50, 0, "me", true, 40, 0},       // to oneself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gift) + " " + std::to_string(c.coins) + " to " + c.to);
    // All cases share one user, so the active gift, both balances, the sent gifts and the dialogs
    // are set back before each.
    user().getGameData().erase("active_gift_id");
    user().getGameData()["premium_currency"] = c.coins;
    user().getGameData()["game_currency"] = c.gold;
    api->gifts.clear();
    dialogs::reset();
    auto store = open(c.to);
    store->selectGift(c.gift);
    store->buyGift(c.to);
    EXPECT_EQ(user().getPremiumCurrency(), c.coinsAfter);
    EXPECT_EQ(user().getGameCurrency(), c.goldAfter);
    EXPECT_EQ(api->gifts.size(), c.taken ? 1u : 0u);
    // A completed purchase closes the store; a refused one leaves it open under the dialog.
    EXPECT_EQ(store->group.alive(), !c.taken);
    EXPECT_EQ(topTitle(), c.taken ? "" : "Need more cash");
    // Only a gift bought for oneself becomes the active gift, so a gift to p2 leaves the value
    // null.
    EXPECT_EQ(user().getActiveGiftId(), std::string(c.to) == "me" && c.taken ? Value(c.gift) : Value());
    if (c.taken) {
      EXPECT_EQ(api->gifts[0].toId, c.to);
      EXPECT_NE(fileText("user.dat").find("\"premium_currency\":" + platform::scalarText(Value(std::int64_t(c.coinsAfter)))),
                std::string::npos);
    }
  }
}

TEST_F(GiftStoreTest, EventsAndDialogsOfEachOutcome) {
  user().getGameData()["premium_currency"] = 100;
  auto store = open("p2");
  store->buyGift("p2");
  EXPECT_EQ(topTitle(), "No Gift Selected");
  EXPECT_TRUE(store->group.alive());
  store->selectGift("rose");
  store->buyGift("p2");
  // The store's close event and then the opener's both fall between the two buy events.
  EXPECT_EQ(events(), (std::vector<std::string>{engine::PROFILE_GIFT_MEMBER_OPEN_EVENT,
                                                engine::GIFT_STORE_BUY_SELF_GIFT_EVENT,
                                                engine::PROFILE_GIFT_MEMBER_CLOSE_EVENT, "OPENER_CLOSE",
                                                engine::GIFT_STORE_BUY_SELF_GIFT_EVENT}));

  // A failed post gives the price back and saves it.
  api->gameDataSaves = 0;
  // The failure callback is called by hand. The purchase had taken the balance from 100 to 90, and
  // the 10 come back.
  api->gifts[0].failure(Value{{"error", "no such user"}});
  EXPECT_EQ(user().getPremiumCurrency(), 100);
  EXPECT_EQ(api->gameDataSaves, 1);
  EXPECT_NE(fileText("user.dat").find("\"premium_currency\":100"), std::string::npos);

  engine::onGiveGiftFailure(Value{{"error", "Nope"}});
  EXPECT_EQ(dialogs::top()->message, "Nope");
  dialogs::reset();
  // Without an error text in the reply no dialog is shown.
  engine::onGiveGiftFailure(Value());
  EXPECT_EQ(dialogs::top(), nullptr);
  engine::onGiveGiftSuccess(Value());
  EXPECT_EQ(topTitle(), "Gift Sent");
}

TEST_F(GiftStoreTest, GiveRoundChargesForTheOccupiedSeats) {
  auto table = std::make_shared<Table>();
  table->count = 5;  // the count may say otherwise: the seats decide
  // Two of the three seats are taken, the buyer's own included, so the round costs 2 * 10 = 20 and
  // leaves 5 of the 25. By the count of 5 it would have cost 50 and been refused.
  table->seats = {{seated("me")}, {nullptr}, {seated("p3")}};
  user().getGameData()["premium_currency"] = 25;
  auto store = open("p3", table);
  ASSERT_TRUE(store->giveRoundButton);
  store->selectGift("rose");
  store->buyRound();
  EXPECT_EQ(user().getPremiumCurrency(), 5);
  ASSERT_EQ(api->gifts.size(), 2u);
  EXPECT_EQ(api->gifts[0].toId, "me");
  EXPECT_EQ(api->gifts[1].toId, "p3");
  // Each gift of a round goes both to the API and to the table, in seat order.
  EXPECT_EQ(table->given, (std::vector<Value>{Value::array({"rose", "me", "me"}), Value::array({"rose", "me", "p3"})}));
  EXPECT_FALSE(store->group.alive());

  // No one seated: nothing taken, nothing sent.
  table->seats = {{nullptr}};
  api->gifts.clear();
  auto empty = open("p3", table);
  empty->selectGift("rose");
  empty->buyRound();
  EXPECT_EQ(user().getPremiumCurrency(), 5);
  EXPECT_TRUE(api->gifts.empty());

  // Giving one gift at a table goes through the table alone.
  user().getGameData()["premium_currency"] = 10;
  auto one = open("p3", table);
  one->selectGift("rose");
  one->buyGift("p3");
  EXPECT_TRUE(api->gifts.empty());
  EXPECT_EQ(table->given.back(), Value::array({"rose", "me", "p3"}));
}

TEST_F(GiftStoreTest, ChoosingMovesTheDarkLookAndTheMark) {
  auto store = open("p2");
  ASSERT_EQ(store->giftCells.size(), 3u);
  EXPECT_FALSE(store->giveRoundButton);
  auto marked = [&](std::size_t i) { return shown(store->giftCells[i].checkMarkIcon); };
  auto dark = [&](std::size_t i) { return shown(store->giftCells[i].cell->alpha); };
  store->selectGift("cake");
  EXPECT_TRUE(marked(1));
  EXPECT_TRUE(dark(1));
  EXPECT_TRUE(store->giftCells[1].cell->disabled);
  // Choosing the same gift again keeps it chosen; it doesn't switch the mark off.
  store->selectGift("cake");
  EXPECT_TRUE(marked(1));
  store->selectGift("rose");
  EXPECT_TRUE(marked(0) && dark(0));
  EXPECT_FALSE(marked(1) || dark(1));
  // The chosen cell is disabled, so moving the choice has to enable the previous one again.
  EXPECT_FALSE(store->giftCells[1].cell->disabled);
  EXPECT_EQ(store->currentGift, "rose");

  // Without a catalogue: no rows, and Give Gift asks for a choice.
  engine::ConfigManager::setValue(GIFTS_CONFIG, Value());
  auto bare = open("p2");
  EXPECT_TRUE(bare->giftCells.empty());
  bare->buyGift("p2");
  EXPECT_EQ(topTitle(), "No Gift Selected");
}

}  // namespace
