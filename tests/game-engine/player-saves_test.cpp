#include "game-engine/player-saves.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"
#include "game-engine/track.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "progression-fixture.h"

using platform::Value;
namespace http = platform::http;

namespace {

class PlayerSaves : public progressiontest::SavesFixture {
 protected:
  void SetUp() override {
    SavesFixture::SetUp();
    u().user["game_data"]["premium_currency"] = 100;
    transport->hold(true);
  }
  // A server reply: the user state with these game-data keys.
  static Value state(Value gameData, Value extra = Value::object()) {
    Value s = {{"user_id", "7"}, {"profile", Value::object()}, {"game_data", std::move(gameData)}};
    for (auto& [k, v] : extra.items()) s[k] = v;
    return s;
  }
  // The n-th request sent (from 0), answered now.
  void answer(std::size_t n, int status, const Value& body) {
    transport->reply(transport->sent().at(n).id, http::FakeTransport::reply(status, body.dump()));
    platform::loop().advance(20);
  }
  Value sentGameData(std::size_t n) { return sentBody(transport->sent().at(n))["game_data"]; }
  double coins() { return u().getPremiumCurrency(); }
  // A restart: the record from "user.dat", the kept file read again.
  void restart() {
    auto stored = engine::PlayerSaves::loadRecord();
    ASSERT_TRUE(stored);
    engine::globalAppUser = std::make_unique<engine::User>();
    u().user = *stored;
    engine::PlayerSaves::restore();
    transport->clear();
    transport->hold(true);
  }
};

TEST_F(PlayerSaves, ASaveInFlightNeverTakesBackCoinsWonMeanwhile) {
  engine::PlayerSaves::saveUserToServer(&u());
  EXPECT_EQ(sentGameData(0)["premium_currency"], 100);
  u().addPremiumCurrency(50);  // a card won while the save is in flight
  answer(0, 200, state({{"premium_currency", 100}, {"level_number", 2}}));
  EXPECT_EQ(coins(), 150);
  EXPECT_EQ(u().getLevelNumber(), 2);  // not written locally since: the server's
  EXPECT_EQ(engine::readFromFile(engine::USER_DATA_FILENAME)->at("game_data")["premium_currency"], 150);
}

TEST_F(PlayerSaves, ALateReplyToAnOlderSaveLosesToLocalWrites) {
  engine::PlayerSaves::saveUserToServer(&u());
  u().addPremiumCurrency(100);
  engine::PlayerSaves::saveUserToServer(&u());
  answer(1, 200, state({{"premium_currency", 200}}, {{"profile", {{"likes", 6}}}}));
  answer(0, 200, state({{"premium_currency", 100}}, {{"profile", {{"likes", 5}}}}));
  EXPECT_EQ(coins(), 200);
  // A key only the server writes follows every reply, in the order they come.
  EXPECT_EQ(u().getProfile()["likes"], 5);
  // The server may have applied the two in either order: the coins stay unsent until a
  // save with none before it in flight is answered.
  EXPECT_EQ(engine::PlayerSaves::pendingKeys().count({engine::Section::GameData, "premium_currency"}), 1u);
  engine::PlayerSaves::saveUserToServer(&u());
  answer(2, 200, state({{"premium_currency", 200}}));
  EXPECT_EQ(engine::PlayerSaves::pendingKeys().count({engine::Section::GameData, "premium_currency"}), 0u);
}

TEST_F(PlayerSaves, ServerOnlyKeysFollowTheServerBetweenSaves) {
  for (int likes : {3, 4}) {
    engine::PlayerSaves::saveUserToServer(&u());
    Value reply = state({{"premium_currency", 100}}, {{"friends", {std::to_string(likes)}}});
    reply["profile"]["likes"] = likes;
    answer(transport->sent().size() - 1, 200, reply);
    EXPECT_EQ(u().getProfile()["likes"], likes);
    EXPECT_EQ(u().getFriends(), Value::array({std::to_string(likes)}));
  }
}

TEST_F(PlayerSaves, ProgressThatNeverReachedTheServerSurvivesTheStartUpFetch) {
  u().addPremiumCurrency(200);
  u().setDisplayName("Ann");
  engine::PlayerSaves::saveUserToDisk(&u());
  engine::PlayerSaves::saveUserToServer(&u());
  answer(0, 500, Value());  // the save failed
  restart();
  engine::PlayerSaves::mergeStartupFetch(state({{"premium_currency", 100}, {"xp", 40}}, {{"profile", {{"display_name", "Old"}}}}));
  EXPECT_EQ(coins(), 300);
  EXPECT_EQ(u().getDisplayName(), "Ann");
  EXPECT_EQ(u().getXp(), 40);
  ASSERT_EQ(transport->sent().size(), 2u);  // one game-data save and one profile save
  EXPECT_EQ(sentGameData(0)["premium_currency"], 300);
  EXPECT_EQ(sentBody(transport->sent()[1])["profile"]["display_name"], "Ann");
  answer(0, 200, state({{"premium_currency", 300}}));
  EXPECT_EQ(engine::PlayerSaves::pendingKeys().count({engine::Section::GameData, "premium_currency"}), 0u);
}

TEST_F(PlayerSaves, AFetchForAnotherPlayerOrAFileOfAnotherIdFollowsTheServer) {
  u().addPremiumCurrency(200);
  engine::PlayerSaves::saveUserToDisk(&u());
  restart();
  engine::PlayerSaves::mergeStartupFetch(state({{"premium_currency", 100}}, {{"user_id", "8"}}));
  EXPECT_EQ(coins(), 100);
  EXPECT_TRUE(transport->sent().empty());

  // The kept file of player 9 beside the record of player 7 is ignored.
  engine::globalAppUser = std::make_unique<engine::User>();
  u().setUserId("9");
  u().addPremiumCurrency(500);
  engine::PlayerSaves::saveUserToDisk(&u());
  u().setUserId("7");
  engine::writeToFile(engine::USER_DATA_FILENAME, engine::storedForm(u().user));
  restart();
  engine::PlayerSaves::mergeStartupFetch(state({{"premium_currency", 100}}));
  EXPECT_EQ(coins(), 100);
}

TEST_F(PlayerSaves, AnAwardIsCreditedOnceAcrossAFailedClearingSaveAndARestart) {
  u().updateUserObject(state({{"tapjoy_award", 250}}));
  EXPECT_TRUE(engine::PlayerSaves::checkTapjoyAward());
  EXPECT_EQ(coins(), 350);
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->message, "You've earned 250 coins");
  EXPECT_EQ(sentGameData(0)["tapjoy_award"], 0);
  EXPECT_FALSE(u().getGameData().contains("tapjoy_award"));
  EXPECT_EQ(engine::readFromFile(engine::USER_DATA_FILENAME)->at("game_data")["tapjoy_award"], 0);
  answer(0, 500, Value());  // the clearing save failed: the server still holds 250

  engine::PlayerSaves::saveUserToServer(&u());
  EXPECT_EQ(sentGameData(1)["tapjoy_award"], 0);  // every save asks it cleared
  answer(1, 200, state({{"premium_currency", 350}, {"tapjoy_award", 250}}));
  EXPECT_FALSE(u().hasTapjoyAward());
  engine::PlayerSaves::saveUserToDisk(&u());

  restart();
  engine::PlayerSaves::mergeStartupFetch(state({{"premium_currency", 350}, {"tapjoy_award", 250}}));
  EXPECT_FALSE(engine::PlayerSaves::checkTapjoyAward());
  EXPECT_EQ(coins(), 350);
  ASSERT_EQ(transport->sent().size(), 1u);
  EXPECT_EQ(sentGameData(0)["tapjoy_award"], 0);
  answer(0, 200, state({{"premium_currency", 350}}));  // the server holds no award now
  EXPECT_EQ(engine::PlayerSaves::creditedAward(), std::nullopt);

  // A later grant, even of the same amount, is credited.
  u().updateUserObject(state({{"tapjoy_award", 250}}));
  EXPECT_TRUE(engine::PlayerSaves::checkTapjoyAward());
  EXPECT_EQ(coins(), 600);
}

TEST_F(PlayerSaves, ANewGrantAfterAFailedClearingSaveAndARestartIsCredited) {
  u().updateUserObject(state({{"tapjoy_award", 250}}));
  engine::PlayerSaves::checkTapjoyAward();
  answer(0, 500, Value());
  restart();
  engine::PlayerSaves::mergeStartupFetch(state({{"premium_currency", 350}, {"tapjoy_award", 100}}));
  EXPECT_TRUE(engine::PlayerSaves::checkTapjoyAward());
  EXPECT_EQ(coins(), 450);
}

// The kill came while the clearing save was in flight: the server took the clear, and
// then granted the same amount again. Its count of credited grants tells the two apart.
TEST_F(PlayerSaves, AGrantOfTheSameAmountAfterTheClearLandedIsCredited) {
  u().updateUserObject(state({{"tapjoy_award", 250}}));
  engine::PlayerSaves::checkTapjoyAward();
  EXPECT_EQ(sentGameData(0)[engine::TAPJOY_AWARDS_CREDITED_KEY], 1);
  EXPECT_EQ(sentGameData(0)["tapjoy_award"], 0);
  restart();  // the reply never came
  engine::PlayerSaves::mergeStartupFetch(
      state({{"premium_currency", 350}, {"tapjoy_award", 250}, {engine::TAPJOY_AWARDS_CREDITED_KEY, 1}}));
  EXPECT_TRUE(engine::PlayerSaves::checkTapjoyAward());
  EXPECT_EQ(coins(), 600);
  EXPECT_EQ(sentGameData(transport->sent().size() - 1)[engine::TAPJOY_AWARDS_CREDITED_KEY], 2);
  // Without the clear on the server, the same amount is the old grant.
  restart();
  engine::PlayerSaves::mergeStartupFetch(
      state({{"premium_currency", 350}, {"tapjoy_award", 250}, {engine::TAPJOY_AWARDS_CREDITED_KEY, 1}}));
  EXPECT_FALSE(engine::PlayerSaves::checkTapjoyAward());
  EXPECT_EQ(coins(), 600);
}

TEST_F(PlayerSaves, ADifferentAmountWhileTheOldOneIsKeptIsANewGrant) {
  u().updateUserObject(state({{"tapjoy_award", 250}}));
  engine::PlayerSaves::checkTapjoyAward();
  engine::PlayerSaves::saveUserToServer(&u());
  answer(1, 200, state({{"premium_currency", 350}, {"tapjoy_award", 100}}));
  engine::PlayerSaves::checkTapjoyAward();
  EXPECT_EQ(coins(), 450);
  // A reply to the save sent before that credit says nothing about the award.
  answer(0, 200, state({{"premium_currency", 350}, {"tapjoy_award", 250}}));
  EXPECT_FALSE(u().hasTapjoyAward());
}

TEST_F(PlayerSaves, ACollectedResultIsNeverOfferedAgain) {
  Value result = {{"result_id", "r1"}, {"name", "Weekly"}, {"place", 3}};
  engine::PlayerSaves::mergeStartupFetch(state({{"tournament_results", {result}}}));
  u().getNextTournamentResult();
  engine::PlayerSaves::noteTournamentResultCollected("r1");
  engine::PlayerSaves::saveUserToDisk(&u());
  restart();
  engine::PlayerSaves::mergeStartupFetch(state({{"tournament_results", {result}}}));
  EXPECT_FALSE(u().hasTournamentResult());
}

// The daily bonus as its popup pays it: the offer claimed, its coins credited and
// saved, the game data sent.
class DailyBonusClaim : public PlayerSaves {
 protected:
  static constexpr double kT = 1'000'000;
  static Value offer(double next, int streak = 2) { return {{"next_award_time", next}, {"streak", streak}, {"amount", 100}}; }
  // A user state holding the offer due at `next`, made at server time `now`.
  static Value holding(double next, double now) { return state({{"daily_bonus", offer(next)}}, {{"server_time", now}}); }
  void collect() {
    ASSERT_TRUE(u().hasDailyBonus());
    double amount = u().getDailyBonusAmount();
    u().claimDailyBonus();
    u().addPremiumCurrency(amount);
    engine::PlayerSaves::saveUserToDisk(&u());
    engine::PlayerSaves::saveUserToServer(&u());
  }
  // The claims sent so far, each checked to be the claim as it always is.
  int claims() {
    int n = 0;
    for (const auto& s : transport->sent())
      if (s.request.url.find("/daily_bonus") != std::string::npos) {
        EXPECT_EQ(s.request.method, http::Method::Post);
        Value body = sentBody(s);
        body.erase("session");
        EXPECT_EQ(body, Value::object());
        ++n;
      }
    return n;
  }
  std::size_t last() { return transport->sent().size() - 1; }
  // A game-data save, answered with `reply`.
  void saveAnswered(const Value& reply) {
    engine::PlayerSaves::saveUserToServer(&u());
    answer(last(), 200, reply);
  }
};

TEST_F(DailyBonusClaim, AClaimThatFailedIsSentAgainUntilTheOfferMovesOnAndIsPaidOnce) {
  engine::PlayerSaves::mergeStartupFetch(holding(kT, kT + 10));
  collect();
  ASSERT_EQ(claims(), 1);
  EXPECT_EQ(coins(), 200);
  // The popup's save was sent before the claim failed: its reply says nothing of it.
  answer(0, 500, Value{{"error", "Internal Server Error"}});
  answer(1, 200, holding(kT, kT + 20));
  EXPECT_EQ(claims(), 1);
  EXPECT_FALSE(u().hasDailyBonus());
  EXPECT_TRUE(log.contains("daily bonus failure"));

  // A later save's reply still holds the offer: the claim goes again, one at a time.
  saveAnswered(holding(kT, kT + 30));
  EXPECT_EQ(claims(), 2);
  saveAnswered(holding(kT, kT + 40));
  EXPECT_EQ(claims(), 2);
  EXPECT_FALSE(u().hasDailyBonus());

  // Killed with that claim out: the next start sends it again, and offers nothing.
  restart();
  engine::PlayerSaves::mergeStartupFetch(holding(kT, kT + 50));
  EXPECT_EQ(claims(), 1);
  EXPECT_FALSE(u().hasDailyBonus());
  engine::PlayerSaves::saveUserToServer(&u());  // sent before the claim lands
  answer(0, 200, Value{{"daily_bonus", offer(kT + 86460)}});

  // The offer has moved on: a later day's offer is offered, and the claim is not sent.
  saveAnswered(holding(kT + 86460, kT + 86450));
  EXPECT_FALSE(u().hasDailyBonus()) << "not yet due";
  saveAnswered(holding(kT + 86460, kT + 86500));
  EXPECT_TRUE(u().hasDailyBonus());
  // A late reply from before the claim landed never brings the paid offer back.
  answer(1, 200, holding(kT, kT + 60));
  EXPECT_FALSE(u().hasDailyBonus());
  EXPECT_EQ(claims(), 1);
  saveAnswered(holding(kT + 86460, kT + 86510));
  EXPECT_TRUE(u().hasDailyBonus());
  collect();
  EXPECT_EQ(coins(), 300);
  EXPECT_EQ(claims(), 2);

  engine::PlayerSaves::saveUserToDisk(&u());
  restart();
  engine::PlayerSaves::mergeStartupFetch(holding(kT + 2 * 86460, kT + 86520));
  EXPECT_EQ(claims(), 0);
  EXPECT_FALSE(u().hasDailyBonus());
}

TEST_F(DailyBonusClaim, AKillRightAfterTheCollectSendsTheClaimAtTheNextStart) {
  engine::PlayerSaves::mergeStartupFetch(holding(kT, kT + 10));
  collect();
  restart();  // nothing reached the server
  EXPECT_EQ(coins(), 200);
  engine::PlayerSaves::mergeStartupFetch(holding(kT, kT + 20));
  EXPECT_EQ(claims(), 1);
  EXPECT_FALSE(u().hasDailyBonus());
  answer(0, 200, Value::object());
  engine::PlayerSaves::saveUserToDisk(&u());

  // It had landed after all (the kill came after the claim went): no claim again.
  restart();
  engine::PlayerSaves::mergeStartupFetch(holding(kT + 86400, kT + 30));
  EXPECT_EQ(claims(), 0);
  saveAnswered(holding(kT, kT + 40));  // nor when a state holds the paid offer
  EXPECT_EQ(claims(), 0);
  EXPECT_FALSE(u().hasDailyBonus());
}

TEST_F(DailyBonusClaim, AStateWithoutTheOfferEndsTheClaimAndOneWithoutGameDataSaysNothing) {
  engine::PlayerSaves::mergeStartupFetch(holding(kT, kT + 10));
  collect();
  answer(0, 500, Value());
  answer(1, 200, holding(kT, kT + 20));
  // A profile reply without game data says nothing; the next game data does.
  engine::PlayerSaves::saveProfileToServer();
  answer(last(), 200, Value{{"user_id", "7"}, {"profile", {{"likes", 1}}}});
  EXPECT_EQ(claims(), 1);
  saveAnswered(holding(kT, kT + 30));
  ASSERT_EQ(claims(), 2);
  answer(last(), 500, Value());
  saveAnswered(state({{"premium_currency", 200}}));  // no offer held: it landed
  saveAnswered(holding(kT, kT + 40));
  EXPECT_EQ(claims(), 2);
  EXPECT_FALSE(u().hasDailyBonus());
}

TEST_F(PlayerSaves, AResultBackInTheQueueWhileItsPopupIsOpenIsNotPaidTwice) {
  Value result = {{"result_id", "r1"}, {"name", "Weekly"}, {"place", 3}};
  engine::PlayerSaves::saveUserToServer(&u());
  engine::PlayerSaves::mergeStartupFetch(state({{"tournament_results", {result}}}));
  u().getNextTournamentResult();  // the lobby opens its popup
  // The reply to a save sent before the collect still lists the result.
  answer(0, 200, state({{"premium_currency", 100}, {"tournament_results", {result}}}));
  engine::PlayerSaves::noteTournamentResultCollected("r1");
  EXPECT_FALSE(u().hasTournamentResult());
}

TEST_F(PlayerSaves, SavesWithoutARecordWriteNothing) {
  engine::PlayerSaves::saveUserToDisk(nullptr);
  engine::PlayerSaves::saveUserToServer(nullptr);
  EXPECT_TRUE(log.contains("Application:saveUserToDisk: appUser is nil. Write FAILED"));
  EXPECT_TRUE(log.contains("Application:saveUserToServer: user is nil. Write FAILED"));
  EXPECT_FALSE(platform::files::exists("", engine::USER_DATA_FILENAME));
  EXPECT_TRUE(transport->sent().empty());
  // A reply without game_data changes nothing; the record's contents never reach the log.
  u().setDisplayName("Secret Name");
  engine::PlayerSaves::saveUserToServer(&u());
  answer(0, 200, Value{{"user_id", "7"}, {"premium_currency", 5}});
  EXPECT_EQ(coins(), 100);
  engine::PlayerSaves::saveUserToDisk(&u());
  EXPECT_FALSE(log.contains("Secret Name"));
}

TEST_F(PlayerSaves, SavedSectionsLandWithTheRecordAndStayOutOfIt) {
  engine::PlayerSaves::setSavedSection("ledger", {{"order-1", 500}});
  engine::PlayerSaves::saveUserToDisk(&u());
  Value file = *engine::readFromFile(engine::USER_DATA_FILENAME);
  EXPECT_EQ(file[engine::SAVED_STATE_KEY]["ledger"]["order-1"], 500);
  EXPECT_EQ(file[engine::SAVED_STATE_KEY]["sync"]["user_id"], "7");
  EXPECT_FALSE(platform::files::exists("", engine::SYNC_DATA_FILENAME));

  engine::PlayerSaves::reset();
  restart();
  EXPECT_FALSE(u().user.contains(engine::SAVED_STATE_KEY));
  EXPECT_EQ(engine::PlayerSaves::savedSection("ledger")["order-1"], 500);
  engine::PlayerSaves::saveUserToServer(&u());
  EXPECT_EQ(transport->sent().at(0).request.body.find(engine::SAVED_STATE_KEY), std::string::npos);

  // Another player's record is written with the same sections; null removes one.
  engine::PlayerSaves::mergeStartupFetch(state({{"premium_currency", 10}}, {{"user_id", "8"}}));
  engine::PlayerSaves::setSavedSection("other", 1);
  engine::PlayerSaves::setSavedSection("other", Value());
  engine::PlayerSaves::saveUserToDisk(&u());
  engine::PlayerSaves::reset();
  restart();
  EXPECT_EQ(u().getUserId(), "8");
  EXPECT_EQ(engine::PlayerSaves::savedSection("ledger")["order-1"], 500);
  EXPECT_TRUE(engine::PlayerSaves::savedSection("other").is_null());
}

TEST_F(PlayerSaves, AnOlderSyncFileIsReadOnceAndThenLivesInTheRecord) {
  engine::writeToFile(engine::USER_DATA_FILENAME, engine::storedForm(u().user));
  engine::writeToFile(engine::SYNC_DATA_FILENAME,
                      Value{{"user_id", "7"}, {"game_data", {"premium_currency"}}, {"credited_award", 250}}.dump());
  restart();
  EXPECT_EQ(engine::PlayerSaves::creditedAward(), 250);
  engine::PlayerSaves::saveUserToDisk(&u());
  EXPECT_FALSE(platform::files::exists("", engine::SYNC_DATA_FILENAME));
  restart();
  EXPECT_EQ(engine::PlayerSaves::creditedAward(), 250);
  EXPECT_EQ(engine::PlayerSaves::pendingKeys().count({engine::Section::GameData, "premium_currency"}), 1u);
}

// A kill before or after the credit's disk write: the record and its sync state are one
// file write, so after the restart the grant is paid exactly once.
TEST_F(PlayerSaves, AKillAtTheAwardsDiskWriteNeitherLosesNorDoublesIt) {
  engine::PlayerSaves::saveUserToDisk(&u());
  for (const char* at : {"write-before:1", "write-after:1"}) {
    SCOPED_TRACE(at);
    auto credit = [&] {
      ::setenv("TINSELPARK_KILL_AT", at, 1);
      u().updateUserObject(state({{"tapjoy_award", 250}}));
      engine::PlayerSaves::checkTapjoyAward();
    };
    EXPECT_EXIT(credit(), testing::KilledBySignal(SIGKILL), "");
    restart();
    engine::PlayerSaves::mergeStartupFetch(state({{"premium_currency", 100}, {"tapjoy_award", 250}}));
    engine::PlayerSaves::checkTapjoyAward();
    EXPECT_EQ(coins(), 350);
    engine::globalAppUser = std::make_unique<engine::User>();
    u().user = *engine::readFromFile(engine::USER_DATA_FILENAME);
    u().user.erase(engine::SAVED_STATE_KEY);
    u().user["game_data"]["premium_currency"] = 100;
    engine::PlayerSaves::reset();
    engine::PlayerSaves::saveUserToDisk(&u());
  }
}

}  // namespace
