/*
 * Exercises the player and dealer models of a blackjack table. A local player reads the global
 * user record on every call, while a table player is built from a user entry whose variables may
 * carry a public profile as JSON text. Such a player counts as the local one when the entry says
 * so or when its user id matches the global record, and its coin changes then go to that record.
 * The fixture installs a fresh global user, a recording API and a two-step level curve for each
 * test and removes them afterwards.
 */
#include "game-engine/casino/card-player.h"

#include "../fresh-start.h"
#include "app-config.h"
#include "game-engine/api-manager.h"
#include "game-engine/config-manager.h"
#include "game-engine/level-manager.h"
#include "game-engine/user.h"

namespace {

using engine::CardDealer;
using engine::CardDeck;
using engine::CardPlayer;
using platform::Value;

// Replaces the server API: each report is kept as one array in argument order, so a test can
// compare a whole report at once.
class OutcomeApi : public engine::ApiManager {
 public:
  void submitBlackjackOutcome(const Value& wager, const Value& outcome, const Value& payout, const Value& xp,
                              const Value& levels) override {
    outcomes.push_back({wager, outcome, payout, xp, levels});
  }
  std::vector<Value> outcomes;
};

class CardPlayerTest : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    engine::requireModule(engine::kCardPlayerModule);
    engine::requireModule(engine::kConfigManagerModule);
    engine::globalAppUser = std::make_unique<engine::User>();
    auto a = std::make_unique<OutcomeApi>();
    // The global takes ownership on the next line. `api` only borrows the object and is valid
    // until TearDown resets the global.
    api = a.get();
    engine::apiManager = std::move(a);
    engine::levelCurve = std::make_unique<engine::LevelManager>();
    // Level 1 is Rookie and level 2 is Regular, so level 3 lies past the end of the curve.
    engine::levelCurve->init(Value::array({{{"cumlativeXP", 0}, {"name", "Rookie"}},
                                           {{"cumlativeXP", 100}, {"name", "Regular"}}}));
  }
  void TearDown() override {
    engine::apiManager.reset();
    engine::globalAppUser.reset();
    engine::levelCurve.reset();
    KORVANEL_APP_ID = appId;
    FreshStart::TearDown();
  }
  engine::User& user() { return *engine::globalAppUser; }
  // The playerId of 3 is what getSeat() reports. With isItMe left at 0, the player is local only
  // if the user ids match.
  static Value entry(Value vars, Value isItMe = 0) {
    return {{"name", "dana"}, {"playerId", 3}, {"isItMe", isItMe}, {"userVariables", std::move(vars)}};
  }
  // Dereferences the table lookup, so only suits 1 to 4 and ranks 1 to 13 may be passed.
  static const engine::PlayingCard& card(int suit, int rank) { return *CardDeck::getCard(suit, rank); }

  OutcomeApi* api = nullptr;
  // Read when the fixture is constructed, before a test can switch the global id, so TearDown can
  // put the old value back.
  std::string appId = KORVANEL_APP_ID;
};

TEST_F(CardPlayerTest, LocalPlayerReadsTheLiveRecordWithDefaults) {
  CardPlayer me;
  me.initLocalPlayer();
  EXPECT_EQ(me.getDisplayName(), "Guest");
  EXPECT_EQ(me.getLocation(), "unknown location");
  EXPECT_EQ(me.getGender(), "empty");
  EXPECT_EQ(me.getStatus(), "no status message");
  EXPECT_EQ(me.getLikes(), 0);
  EXPECT_TRUE(me.isItMe());
  EXPECT_TRUE(me.getPlayerData().empty());
  EXPECT_TRUE(me.getAppId().is_null());
  EXPECT_EQ(me.getLevelName(), "Rookie");  // a new record starts at level 1

  // Changes made after the model was built show at once: it is no copy.
  user().setDisplayName("Ines");
  user().setStatus("scratching");
  user().setLocation("Leeds");
  user().setGender("female");
  user().getProfile()["likes"] = 4;
  user().setUserId("u-7");
  user().addPremiumCurrency(250);
  user().getGameData()["game_currency"] = 12;
  user().setLevelNumber(3);
  user().setXp(140);
  EXPECT_EQ(me.getDisplayName(), "Ines");
  EXPECT_EQ(me.getStatus(), "scratching");
  EXPECT_EQ(me.getLocation(), "Leeds");
  EXPECT_EQ(me.getGender(), "female");
  EXPECT_EQ(me.getLikes(), 4);
  EXPECT_EQ(me.getUserId(), "u-7");
  EXPECT_EQ(me.getPremiumCurrency(), user().getPremiumCurrency());
  EXPECT_EQ(me.getGameCurrency(), 12);
  EXPECT_EQ(me.getLevel(), 3);
  EXPECT_EQ(me.getXp(), 140);
  EXPECT_EQ(me.getLevelName(), "Expert");  // beyond the curve

  // A statistic the record lacks reads 0 and is left in the record.
  EXPECT_EQ(me.getStat("poker_total_wins"), 0);
  EXPECT_EQ(user().getGameData()["stats"]["poker_total_wins"], 0);

  // A record replaced under the model (a merge, a reset) is still the one read.
  engine::globalAppUser = std::make_unique<engine::User>();
  EXPECT_EQ(me.getDisplayName(), "Guest");
  // A missing level number gives an error text, unlike a level beyond the curve, which still has a
  // name.
  user().getGameData().erase("level_number");
  EXPECT_EQ(me.getLevelName(), "level curve error");
}

TEST_F(CardPlayerTest, StatusDefaultComesFromTheStringsTable) {
  // An entry in the strings table takes the place of the built-in "no status message" that the
  // other tests see.
  engine::ConfigManager::processParams({{"strings", {{engine::DEFAULT_STATUS_VALUE_STRING, "Say something"}}}});
  CardPlayer me;
  me.initLocalPlayer();
  EXPECT_EQ(me.getStatus(), "Say something");
}

TEST_F(CardPlayerTest, TablePlayerFromTheUserEntry) {
  // The app id picks which part of game_data becomes the player's own: "tinsel" gives level 5,
  // while level 9 of "other" is reachable only through full_game_data.
  KORVANEL_APP_ID = "tinsel";
  Value record = {{"user_id", 88},
                  {"profile", {{"display_name", "Dana"}, {"public_picture", "http://pics/d.png"}, {"likes", 2}}},
                  {"game_data",
                   {{"tinsel", {{"level_number", 5}, {"xp", 20}, {"premium_currency", 40}, {"game_currency", 3}}},
                    {"other", {{"level_number", 9}}}}}};
  CardPlayer p;
  // The profile travels as text inside the user variables, hence the dump(); init() has to parse
  // it before any getter can answer.
  p.init(entry({{"bet", 250}, {"public_profile", record.dump()}, {"app_id", "tinsel"}, {"current_room", 12}}),
         "table-1");
  EXPECT_EQ(p.getDisplayName(), "Dana");
  EXPECT_EQ(p.getPublicPicture(), "http://pics/d.png");
  EXPECT_EQ(p.getLikes(), 2);
  EXPECT_EQ(p.getLevel(), 5);
  EXPECT_EQ(p.getXp(), 20);
  EXPECT_EQ(p.getGameCurrency(), 3);
  EXPECT_EQ(p.getPremiumCurrency(), 40);
  EXPECT_EQ(p.getUserId(), 88);
  EXPECT_FALSE(p.isItMe());
  EXPECT_EQ(p.getAppId(), "tinsel");
  EXPECT_EQ(p.getCurrentRoomId(), 12);
  EXPECT_EQ(p.getSeat(), 3);
  EXPECT_EQ(p.roomName, "table-1");
  EXPECT_EQ(p.getPlayerData()["bet"], 250);
  EXPECT_EQ(p.publicProfile()["full_game_data"]["other"]["level_number"], 9);

  // The user variable wins over the record's coins; both move with a win at the table.
  p.playerData["userVariables"]["premium_currency"] = 500;
  EXPECT_EQ(p.getPremiumCurrency(), 500);
  EXPECT_EQ(p.addPremiumCurrency(100), 600);
  EXPECT_EQ(p.subtractPremiumCurrency(50), 550);
  // The record follows the same two changes from its own start, 40 + 100 - 50 = 90, while the user
  // variable goes from 500 to 600 to 550.
  EXPECT_EQ(p.publicProfile()["game_data"]["premium_currency"], 90);
  // The win above belongs to a peer, so nothing is reported for it.
  EXPECT_TRUE(api->outcomes.empty());

  // The same user id as the local record makes the peer the local user.
  user().setUserId("88");
  EXPECT_TRUE(p.isItMe());
}

// Feeds init() outdated, partial and unreadable profiles and expects usable defaults: name Guest,
// 1000 coins, level 1, bet 100. The `guest` flag marks the cases where no profile object can be
// read at all, and the placeholder picture is checked only for those. A profile of the wrong kind
// still parses, so it is not flagged although its name falls back to Guest.
TEST_F(CardPlayerTest, PeerProfilesOfEveryShapeNeverThrow) {
  KORVANEL_APP_ID = "tinsel";
  struct Case {
    const char* what;
    Value publicProfile;
    const char* name;
    double coins;
    bool guest;
  };
  Value older = {{"display_name", "Old Form"}};
  Value otherGame = {{"profile", {{"display_name", "Elsewhere"}}}, {"game_data", {{"other", {{"level_number", 9}}}}}};
  for (const Case& c : {Case{"older form", older.dump(), "Old Form", 1000, false},
                        Case{"no entry for this game", otherGame.dump(), "Elsewhere", 1000, false},
                        Case{"already an object", older, "Old Form", 1000, false},
                        Case{"broken text", "{\"profile\": ", "Guest", 1000, true},
                        Case{"a number", 5, "Guest", 1000, true},
                        Case{"absent", Value(), "Guest", 1000, true},
                        Case{"profile of the wrong kind", Value{{"profile", "x"}, {"game_data", 3}}.dump(), "Guest",
                             1000, false}}) {
    Value vars = Value::object();
    // The absent case leaves the key out altogether instead of storing a null under it.
    if (!c.publicProfile.is_null()) vars["public_profile"] = c.publicProfile;
    CardPlayer p;
    ASSERT_NO_THROW(p.init(entry(vars), "t")) << c.what;
    EXPECT_EQ(p.getDisplayName(), c.name) << c.what;
    EXPECT_EQ(p.getPremiumCurrency(), c.coins) << c.what;
    EXPECT_EQ(p.getLevel(), 1) << c.what;
    EXPECT_EQ(p.getPlayerData()["bet"], 100) << c.what;  // no bet variable: 100
    EXPECT_EQ(p.getStat("wins"), 0) << c.what;
    EXPECT_EQ(p.getStatus(), "no status message") << c.what;
    if (c.guest) {
      EXPECT_EQ(p.getPublicPicture(), "engine-images/engine/placeholder-friend-image.png") << c.what;
    }
  }
  CardPlayer p;
  // Here the entry itself is a text and the room is null, so there are no user variables to look
  // into.
  ASSERT_NO_THROW(p.init(Value("not an entry"), Value()));
  EXPECT_EQ(p.getDisplayName(), "Guest");
  EXPECT_TRUE(log.contains("public profile data is nil "));
  CardPlayer q;
  q.init(entry(Value{{"public_profile", otherGame.dump()}}), "t");
  // The profile has nothing for the current game, yet the data of the other game must still be
  // kept.
  EXPECT_EQ(q.publicProfile()["full_game_data"]["other"]["level_number"], 9);
}

TEST_F(CardPlayerTest, LocalUserWinsAtTheTableAreRecordedAndReported) {
  CardPlayer p;
  // The flag 1 in the entry is enough to make this the local user, without a matching user id.
  p.init(entry(Value::object(), 1), "t");
  ASSERT_TRUE(p.isItMe());
  double before = user().getPremiumCurrency();
  EXPECT_EQ(p.addPremiumCurrency(75), before + 75);
  ASSERT_EQ(api->outcomes.size(), 1u);
  // The order is wager, outcome, payout, xp, levels. The wager of 37 matches half of the 75 won,
  // rounded down, and not the bet, which is 100 when no bet variable is given.
  EXPECT_EQ(api->outcomes[0], (Value{37, "win", 75, 1, 0}));
  EXPECT_EQ(user().getBlackjackWins(), 1);
  EXPECT_EQ(user().getBlackjackCoinsWon(), 75);
  EXPECT_EQ(user().getBlackjackBiggestWin(), 75);
  // 75 won and 25 taken leave 50 above the start. Taking coins sends no report, so the count of
  // outcomes stays at one.
  EXPECT_EQ(p.subtractPremiumCurrency(25), before + 50);
  EXPECT_EQ(api->outcomes.size(), 1u);
  EXPECT_EQ(p.getPremiumCurrency(), user().getPremiumCurrency());
}

// Plays one round from start to end. Hands and cards are numbered from 1, and dealCard() and
// doubleDown() act on the current hand, which startNextHand() moves on.
TEST_F(CardPlayerTest, RoundsHandsSplitAndDoubleDown) {
  CardPlayer p;
  p.init(entry({{"bet", 20}}), "t");
  EXPECT_EQ(p.getCardCount(), 0);
  p.startRound();
  EXPECT_EQ(p.getCurrentHand(), 1);
  EXPECT_EQ(p.getBet(), 20);
  p.dealCard(card(1, 8));
  p.dealCard(card(2, 8));
  EXPECT_EQ(p.getCardCount(), 2);
  p.split();
  EXPECT_EQ(p.getHandCount(), 2);
  EXPECT_EQ(p.getBet(2), 20);
  // The arguments are the card index and then the hand. The card dealt second stays in hand 1 and
  // the first one moves to hand 2, so hand 1 has no second card.
  EXPECT_EQ(p.getCardAtIndex(1, 1)->suit, 2);
  EXPECT_EQ(p.getCardAtIndex(1, 2)->suit, 1);
  EXPECT_EQ(p.getCardAtIndex(2, 1), nullptr);
  p.split();  // two hands already
  EXPECT_EQ(p.getHandCount(), 2);
  // Doubles only the hand being played: hand 1 goes from 20 to 40, and hand 2 still shows 20 after
  // the round.
  p.doubleDown();
  EXPECT_EQ(p.getBet(1), 40);
  EXPECT_EQ(p.getHandsLeft(), 1);
  p.startNextHand();
  p.dealCard(card(3, 3));
  // The split left one card in hand 2 and the deal adds another, so its top card is number 2.
  EXPECT_EQ(p.getTopCardIndex(2), 2);
  EXPECT_EQ(p.getHandsLeft(), 0);
  p.endRound();
  EXPECT_EQ(p.getHandCount(), 1);
  EXPECT_EQ(p.getCardCount(1), 0);
  EXPECT_EQ(p.getBet(2), 20);  // bets stay until the next round
  int called = 0;
  // Starting the timer stores the callback without running it; no time is advanced here, so the
  // counter stays at 0.
  p.startTimer(5, [&] { ++called; });
  EXPECT_TRUE(p.timerExpiredCallback);
  EXPECT_EQ(called, 0);
}

// An ace counts 1, or 11 where that keeps the total within 21. An ace and a 6 make 7 or 17 and the
// text shows both; adding a 10 gives 17 or 27, so only 17 is left. A total of 21 is shown alone,
// and two aces make 2 or 12 because only one can count 11. The dealer's text gives just the total.
TEST_F(CardPlayerTest, HandTotals) {
  struct Case {
    std::vector<std::pair<int, int>> cards;  // suit, rank
    int total;
    const char* text;
  };
  for (const Case& c : {Case{{{1, 1}, {1, 13}}, 21, "21"}, Case{{{1, 1}, {2, 1}}, 12, "2/12"},
                        Case{{{1, 1}, {1, 9}, {1, 5}}, 15, "15"}, Case{{{1, 1}, {1, 5}, {2, 5}}, 21, "21"},
                        Case{{{1, 1}, {1, 6}}, 17, "7/17"}, Case{{{1, 1}, {1, 6}, {1, 10}}, 17, "17"},
                        Case{{{1, 10}, {1, 12}, {3, 5}}, 25, "25"}}) {
    CardPlayer p;
    CardDealer d;
    p.startRound();
    for (auto [s, r] : c.cards) {
      p.dealCard(card(s, r));
      d.dealCard(card(s, r));
    }
    EXPECT_EQ(p.getCardTotal(), c.total) << c.text;
    EXPECT_EQ(p.getCardTotalString(), c.text);
    EXPECT_EQ(d.getCardTotal(), c.total) << c.text;
    EXPECT_EQ(d.getCardTotalString(), std::to_string(c.total));
  }
}

TEST_F(CardPlayerTest, DealerBlackjackAndCardCount) {
  CardDealer d;
  d.dealCard(card(1, 5));
  EXPECT_EQ(d.getCardCount(), 2);  // the hidden card counts before it is dealt
  // Starting the round drops the 5 dealt above, so the count of two below is the king and the ace.
  d.startRound();
  d.dealFaceDownCard(card(1, 13));
  d.dealCard(card(2, 1));
  EXPECT_EQ(d.getCardCount(), 2);
  EXPECT_EQ(d.cards.front().name, "KING");
  EXPECT_TRUE(d.hasBlackjack());

  // The same two ranks the other way round: the total is 21 but hasBlackjack() is false, so its
  // answer depends on which card lies face down and not on the total alone.
  CardDealer aceDown;
  aceDown.dealFaceDownCard(card(2, 1));
  aceDown.dealCard(card(1, 13));
  EXPECT_EQ(aceDown.getCardTotal(), 21);
  EXPECT_FALSE(aceDown.hasBlackjack());
  // Ending the round empties the cards but keeps the face-down card; it is cleared when the next
  // round starts.
  aceDown.endRound();
  EXPECT_TRUE(aceDown.cards.empty());
  EXPECT_TRUE(aceDown.getFaceDownCard());
  aceDown.startRound();
  EXPECT_FALSE(aceDown.getFaceDownCard());
  EXPECT_FALSE(CardDealer().hasBlackjack());
}

}  // namespace
