/*
 * Pins down the player's record: a tree of values with game data, a profile and lists, read and
 * changed through User. The objects share one current record, that of globalAppUser, which is made
 * anew for each test. Time is set, not real: the device clock starts at a fixed second and moves
 * with the loop, so gifts, bonuses and countdowns can be checked at their exact edges. Changes
 * made by the player also carry rising write numbers, which merges from the server and default
 * values filled in by reads do not get.
 */
#include "game-engine/user.h"

#include <gtest/gtest.h>

#include <limits>

#include "game-engine/api-manager.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/http.h"

using engine::Section;
using engine::Value;

namespace {

// Device time in seconds, while the loop advances in milliseconds.
constexpr double kNow = 1'700'000'000;

class User : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::loop().reset();
    // Runs before the user is made: state that belongs to the class, such as the last write
    // number, must start over for each test.
    engine::loadUserModule();
    platform::setDeviceTimeSeconds(kNow);
    engine::globalAppUser = std::make_unique<engine::User>();
  }
  void TearDown() override {
    engine::loadUserModule();
    // The device clock is shared by the whole process, so it is handed back for the tests that
    // follow.
    platform::resetDeviceTime();
  }
  engine::User& u() { return *engine::globalAppUser; }
  Value& gd() { return u().getGameData(); }
};

TEST_F(User, NewRecordHoldsTheDefaults) {
  const Value& rec = u().getUserData();
  EXPECT_FALSE(rec.contains("user_id"));
  EXPECT_FALSE(u().userValid());
  EXPECT_EQ(gd()["level_number"], 1);
  EXPECT_EQ(gd()["xp"], 0);
  EXPECT_EQ(u().getPremiumCurrency(), 0);
  EXPECT_EQ(u().getGameCurrency(), 0);
  EXPECT_EQ(gd()["sound_on"], true);
  EXPECT_EQ(gd()["music_on"], true);
  for (const char* map : {"stats", "item_mastery", "achievements", "collections"}) EXPECT_EQ(gd()[map], Value::object()) << map;
  EXPECT_EQ(rec["liked_friends"], Value::array());
  EXPECT_EQ(u().getProfile()["profile_public"], true);
  EXPECT_EQ(u().getProfile()["is_korvanel_picture"], false);
  EXPECT_EQ(u().getProfile()["likes"], 0);
  // Without a picture of the player's own, both getters fall back to the same placeholder.
  EXPECT_EQ(u().getPublicPicture(), "engine-images/engine/placeholder-friend-image.png");
  EXPECT_EQ(u().getAvatar(), "engine-images/engine/placeholder-friend-image.png");
}

TEST_F(User, UserValidNeedsAPresentNonEmptyId) {
  // Empty text, null and false count as no id, but the number 0 is a valid one: the test is for
  // presence, not for truth.
  struct Case {
    Value id;
    bool valid;
  } cases[] = {{"", false}, {Value(), false}, {false, false}, {"u1", true}, {0, true}, {12, true}};
  for (const auto& c : cases) {
    u().setUserId(c.id);
    EXPECT_EQ(u().userValid(), c.valid) << c.id.dump();
  }
}

TEST_F(User, EveryObjectWorksOnTheCurrentPlayersRecord) {
  engine::User other;  // an older object still changes the current player
  other.addPremiumCurrency(40);
  EXPECT_EQ(u().getPremiumCurrency(), 40);
  // The older object's own copy still reads 0 after its call added 40, so code that reads the
  // field directly misses changes made through the methods.
  EXPECT_EQ(other.user["game_data"]["premium_currency"], 0);
  u().getGameData()["premium_currency"] = 7;  // the accessors hand out the record itself
  EXPECT_EQ(other.getPremiumCurrency(), 7);
}

TEST_F(User, CurrenciesHaveNoFloorAndCountMissingAsZero) {
  EXPECT_EQ(u().addPremiumCurrency(100), 100);
  // 100 less 150 gives -50: a balance is not stopped at zero.
  EXPECT_EQ(u().subtractPremiumCurrency(150), -50);
  EXPECT_EQ(gd()["premium_currency"], -50);  // stored as a whole number
  // A false in place of a number reads as 0.
  gd()["premium_currency"] = false;
  EXPECT_EQ(u().getPremiumCurrency(), 0);
  gd().erase("game_currency");
  // The key is gone, so the sum starts from 0 and the add creates it again. Taking 8 from the 5
  // then gives -3.
  EXPECT_EQ(u().addGameCurrency(5), 5);
  EXPECT_EQ(u().subtractGameCurrency(8), -3);
  // A sum past the largest number stays a number, so the stored record keeps a balance.
  u().addPremiumCurrency(1e308);
  // 2e308 is past the largest double, about 1.8e308, and would become infinity, which JSON cannot
  // hold. The sum is held at the largest finite number instead.
  u().addPremiumCurrency(1e308);
  EXPECT_EQ(u().getPremiumCurrency(), std::numeric_limits<double>::max());
  EXPECT_TRUE(gd()["premium_currency"].is_number());
  // The same limit holds downwards: minus infinity ends at the lowest finite number.
  u().addPremiumCurrency(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(u().getPremiumCurrency(), -std::numeric_limits<double>::max());
  // Adding something that is not a number leaves the balance as it was.
  u().addPremiumCurrency(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(u().getPremiumCurrency(), -std::numeric_limits<double>::max());
}

TEST_F(User, StatisticsCountWinsAndKeepTheBiggest) {
  // Takes away the whole map, so the first read must rebuild both the map and the entry inside it.
  gd().erase("stats");
  EXPECT_EQ(u().getCardsScratched(), 0);
  EXPECT_EQ(gd()["stats"][engine::StatsType::QUINTARELS_TOTAL_PLAYED], 0);  // reading stores the entry
  u().addCardScratched();
  u().addCardScratched();
  // Three wins add up to 120, and the biggest stays 50 through a smaller win and an equal one.
  for (double win : {50, 20, 50}) u().addQuintarelsWin(win);
  EXPECT_EQ(u().getCardsScratched(), 2);
  EXPECT_EQ(u().getQuintarelsWins(), 3);
  EXPECT_EQ(u().getQuintarelsCoinsWon(), 120);
  EXPECT_EQ(u().getQuintarelsBiggestWin(), 50);
  // Adding coins won counts the win as well, and each game keeps its own figures.
  u().addBlackjackCoinsWon(30);
  EXPECT_EQ(u().getBlackjackWins(), 1);
  EXPECT_EQ(u().getQuintarelsWins(), 3);
  u().addQuintarelsLoss();
  u().addQuintarelsLoss();
  EXPECT_EQ(u().getQuintarelsLosses(), 2);
}

TEST_F(User, MasteryAndAchievementsCreateTheirEntries) {
  EXPECT_EQ(u().getMasteryLevelForItem("card7"), 0);
  // Asking for the mastery level stores a zero entry for the item, unlike the achievement below,
  // where a read leaves no entry.
  EXPECT_EQ(gd()["item_mastery"]["card7"], (Value{{"key", "card7"}, {"masteryXp", 0}, {"masteryLevel", 0}}));
  EXPECT_EQ(u().getAchievementProgress("a"), 0);
  EXPECT_FALSE(gd()["achievements"].contains("a"));
  u().addAchievementProgress("a", 3);
  // Progress adds to what is there: 3 and 2 make 5.
  u().addAchievementProgress("a", 2);
  EXPECT_EQ(u().getAchievementProgress("a"), 5);
}

TEST_F(User, SoundSettingDrivesTheMasterVolume) {
  std::vector<double> volumes;
  // The hook is static, so it serves every User object. Here it notes the volumes in place of
  // changing one.
  engine::User::setMasterVolume = [&](double v) { volumes.push_back(v); };
  gd().erase("sound_on");
  // A missing setting reads as on and is stored that way. The read sets no volume: the list below
  // holds just the three calls of the setter.
  EXPECT_EQ(u().getSoundSetting(), true);
  EXPECT_EQ(gd()["sound_on"], true);
  u().setSoundSetting(false);
  u().setSoundSetting(true);
  u().setSoundSetting(1);  // only exactly true turns the sound on
  EXPECT_EQ(volumes, (std::vector<double>{0, 1, 0}));
}

TEST_F(User, FriendListsUnderstandIdsAndRecords) {
  Value list = u().getFriends();
  list.push_back("x");
  EXPECT_FALSE(u().getUserData().contains("friends"));  // the empty list is not stored
  EXPECT_FALSE(u().isFriend("7"));

  // Ids come as numbers, as text or inside a record's user_id, spread over two lists. They match
  // by their written form, so "7" finds 7 and 10 finds "10".
  u().getUserData()["friends"] = {7, "8"};
  u().getUserData()["pending_friends"] = {Value{{"user_id", 9}}, "10"};
  struct Case {
    Value id;
    bool friendBefore;
    bool removed;
  } cases[] = {{"7", true, true}, {8, true, true}, {"9", true, true}, {10, true, true}, {"11", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(u().isFriend(c.id), c.friendBefore) << c.id.dump();
    // Removal searches the pending list too, and its answer tells whether the id was found.
    EXPECT_EQ(u().removeFriend(c.id), c.removed) << c.id.dump();
    EXPECT_FALSE(u().isFriend(c.id)) << c.id.dump();
  }
  // A list that has lost its last friend stays as an empty array.
  EXPECT_EQ(u().getUserData()["friends"], Value::array());
  EXPECT_EQ(u().getUserData()["pending_friends"], Value::array());

  u().addLikedFriend("p");
  u().addLikedFriend("p");
  // Liking the same friend twice stores it twice, so a count of this list is not a count of
  // friends.
  EXPECT_EQ(u().getUserData()["liked_friends"], (Value{"p", "p"}));
  EXPECT_TRUE(u().isLikedFriend("p"));
  u().addPendingFriend(42);
  // A pending friend already counts as a friend, here added as a number and asked for as text.
  EXPECT_TRUE(u().isFriend("42"));
}

TEST_F(User, ClanAndLoyalty) {
  u().setClan({{"image", "i.png"}});
  // A clan counts by its clan_id; an image alone is not enough.
  EXPECT_FALSE(u().hasClan());
  u().setClan({{"clan_id", 3}});
  EXPECT_TRUE(u().hasClan());
  EXPECT_EQ(u().getClanId(), 3);
  EXPECT_FALSE(u().getClanImage().get<std::string>().empty());  // the default icon
  u().clearClan();
  EXPECT_FALSE(u().hasClan());
  u().addVipPoints(5);
  u().addVipPoints(3);
  EXPECT_EQ(u().getVipPoints(), 8);
}

TEST_F(User, CollectionItemsCountAndKeepTheFirstStartTime) {
  // The answer for a collection that has no start time is -1, not null.
  EXPECT_EQ(u().getCollectionStartTime("c"), -1);
  EXPECT_FALSE(u().isCollectionInProgress("c"));
  u().addCollectionItem("c", "i1");
  platform::loop().advance(5000);
  // Five seconds have passed, so a start time taken again here would read kNow + 5.
  u().addCollectionItem("c", "i1");
  EXPECT_EQ(u().getCollectionItemCount("c", "i1"), 2);
  EXPECT_EQ(u().getCollectionStartTime("c"), kNow);
  EXPECT_TRUE(u().isCollectionItemOwned("c", "i1"));
  EXPECT_FALSE(u().isCollectionItemOwned("c", "i2"));
  // Asking about an unknown collection is answered with false.
  EXPECT_FALSE(u().isCollectionItemOwned("other", "i1"));
  // The collection exists by now, but its pool stays null until one is set.
  EXPECT_TRUE(u().getCollectionBonusPool("c").is_null());
  u().setCollectionBonusPool("c", 500);
  EXPECT_EQ(u().getCollectionBonusPool("c"), 500);
  u().clearCollection("c");
  // Clearing drops the start time along with the items, so the collection is no longer in
  // progress.
  EXPECT_FALSE(u().isCollectionInProgress("c"));
  EXPECT_EQ(u().getCollectionItemCount("c", "i1"), 0);
}

TEST_F(User, DailyBonusStreakAtItsEdges) {
  const double T = 5'000'000;
  // The bonus is due from the second after T, since T itself still gives 0. Up to 86399 s late the
  // streak of 4 holds; from a full day, 86400 s, it starts again at 1.
  struct Case {
    double serverTime;
    double streak;
  } cases[] = {{T - 1, 0}, {T, 0}, {T + 1, 4}, {T + 86399, 4}, {T + 86400, 1}, {T + 200000, 1}};
  for (const auto& c : cases) {
    u().daily_bonus = Value{{"next_award_time", T}, {"streak", 4}, {"amount", "150"}};
    u().server_time = c.serverTime;
    EXPECT_EQ(u().getDailyBonusStreak(), c.streak) << c.serverTime - T;
    // Having a bonus and having a streak above 0 must agree at each edge.
    EXPECT_EQ(u().hasDailyBonus(), c.streak > 0) << c.serverTime - T;
  }
  // An amount sent as numeric text counts as a number; text that is no number gives 0.
  EXPECT_EQ(u().getDailyBonusAmount(), 150);
  u().daily_bonus = Value{{"next_award_time", T}, {"streak", 4}, {"amount", "lots"}};
  EXPECT_EQ(u().getDailyBonusAmount(), 0);
  // An offer without its time, or no server clock, is not due.
  u().daily_bonus = Value{{"streak", 4}};
  // The server clock still stands at T + 200000 from the last case, so the missing award time
  // alone makes this 0.
  EXPECT_EQ(u().getDailyBonusStreak(), 0);
  u().server_time.reset();
  u().daily_bonus = Value{{"next_award_time", T}, {"streak", 4}};
  EXPECT_FALSE(u().hasDailyBonus());
  u().daily_bonus.reset();
  // No offer at all gives no value, which callers can tell from the 0 of an offer that is not due.
  EXPECT_EQ(u().getDailyBonusStreak(), std::nullopt);
  EXPECT_EQ(u().getDailyBonusAmount(), 0);
}

TEST_F(User, ClaimDropsTheOfferAndSendsOnlyWithAUser) {
  auto fake = std::make_unique<platform::http::FakeTransport>();
  // Borrowed for counting requests: the http layer owns the transport until it is replaced at the
  // end.
  auto* transport = fake.get();
  platform::http::setTransport(std::move(fake));
  engine::apiManager = std::make_unique<engine::ApiManager>();
  // The round without a user goes first, because the id stays set and the list of sent requests
  // keeps growing: 0, then 1.
  for (bool withUser : {false, true}) {
    if (withUser) u().setUserId("u1");
    u().daily_bonus = Value{{"next_award_time", 1}, {"streak", 2}};
    // One second past the award time, so the bonus is due in both rounds.
    u().server_time = 2;
    ASSERT_TRUE(u().hasDailyBonus());
    u().claimDailyBonus();
    EXPECT_FALSE(u().hasDailyBonus());
    EXPECT_EQ(transport->sent().size(), withUser ? 1u : 0u);
  }
  engine::apiManager.reset();
  platform::http::setTransport(nullptr);
}

TEST_F(User, CountdownsMoveOnWithTheDeviceClock) {
  EXPECT_EQ(u().getTimeTillDayEnd(), 0);  // no merge yet
  EXPECT_EQ(u().getTimeTillWeekEnd(), 0);
  u().server_time = 10'000;
  // The device time at which the server times were taken. The server's present is its own time
  // plus what the device clock has moved since, so the two clocks need not agree.
  u().local_time = kNow;
  u().server_next_midnight = 13'600;
  u().server_next_week = 10'000 + 7 * 86400;
  platform::loop().advance(600'000);
  // Midnight was 3600 s away and 600 s have passed, which leaves 3000.
  EXPECT_EQ(u().getTimeTillDayEnd(), 3000);
  EXPECT_EQ(u().getTimeTillWeekEnd(), 7 * 86400 - 600);
  platform::loop().advance(3'000'000);
  // 600 s and 3000 s make up the whole hour, so nothing is left.
  EXPECT_EQ(u().getTimeTillDayEnd(), 0);
}

TEST_F(User, TapjoyAwardIsHandedOutOnce) {
  gd()["tapjoy_award"] = 250;
  EXPECT_TRUE(u().hasTapjoyAward());
  // Reading the award also takes it: the stored amount drops to 0, so a second read cannot pay
  // again.
  EXPECT_EQ(u().getTapjoyAward(), 250);
  EXPECT_FALSE(u().hasTapjoyAward());
  EXPECT_EQ(gd()["tapjoy_award"], 0);
  u().resetTapjoyAward();
  // A reset removes the key, while handing the award out leaves it there as 0.
  EXPECT_FALSE(gd().contains("tapjoy_award"));
}

TEST_F(User, AMergeRefusesCoinsAndAwardsOfTheWrongType) {
  gd()["premium_currency"] = 100;
  gd()["tapjoy_award"] = 50;
  platform::LogCapture log;
  platform::LogCapture::setQuiet(true);
  // Numeric text is refused as well: a merge does not convert it. A refused value leaves the old
  // balance and award in place.
  for (Value bad : {Value("1e308"), Value::array({1}), Value::object(), Value(true)}) {
    u().updateUserObject({{"game_data", {{"premium_currency", bad}, {"tapjoy_award", bad}, {"xp", bad}}}});
    EXPECT_EQ(gd()["premium_currency"], 100) << bad.dump();
    EXPECT_EQ(gd()["tapjoy_award"], 50) << bad.dump();
    // The xp may be missing or keep its old number, but the bad value must not be taken over.
    EXPECT_FALSE(gd().contains("xp") && gd()["xp"] == bad) << bad.dump();
  }
  platform::LogCapture::setQuiet(false);
  EXPECT_TRUE(log.contains("merge refused: not a number\tpremium_currency"));
  EXPECT_TRUE(log.contains("merge refused: not a number\ttapjoy_award"));
  u().updateUserObject({{"game_data", {{"premium_currency", 120}, {"tapjoy_award", 0}}}});
  EXPECT_EQ(gd()["premium_currency"], 120);
  // A merged award of 0 removes the key and does not store a zero.
  EXPECT_FALSE(gd().contains("tapjoy_award"));
}

TEST_F(User, ActiveGiftLastsItsDuration) {
  u().setActiveGift("g1", 60);
  EXPECT_TRUE(u().hasActiveGift());
  platform::loop().advance(60'000);
  // The last second still counts: at exactly 60 s the gift is active, and at 61 s it is gone.
  EXPECT_EQ(u().getActiveGiftId(), "g1");
  platform::loop().advance(1'000);
  EXPECT_FALSE(u().hasActiveGift());
  EXPECT_TRUE(u().getActiveGiftId().is_null());
}

TEST_F(User, TournamentResultsComeOutInOrder) {
  EXPECT_FALSE(u().hasTournamentResult());
  // Asking with no result left gives null.
  EXPECT_TRUE(u().getNextTournamentResult().is_null());
  u().tournaments = Value{{{"result_id", 1}}, {{"result_id", 2}}};
  // Each call takes the result off the front of the list, so the same one is not shown twice.
  EXPECT_EQ(u().getNextTournamentResult()["result_id"], 1);
  EXPECT_TRUE(u().hasTournamentResult());
  EXPECT_EQ(u().getNextTournamentResult()["result_id"], 2);
  EXPECT_FALSE(u().hasTournamentResult());
}

TEST_F(User, RatingPromptAnswers) {
  EXPECT_TRUE(u().seenRatingsPrompt().is_null());
  u().acceptRatingsPrompt();
  EXPECT_EQ(u().seenRatingsPrompt(), 1);
  u().declineRatingsPrompt();
  // The later answer replaces the earlier one: 1 for accepting, -1 for declining, null before
  // either.
  EXPECT_EQ(u().seenRatingsPrompt(), -1);
}

TEST_F(User, EveryChangeOfAKeyMarksItWithARisingNumber) {
  // Each case names a call and the key it must mark. The award case looks like a read, but handing
  // the award out changes the record and so counts as a change.
  struct Case {
    const char* name;
    std::function<void()> op;
    Section section;
    const char* key;
  } cases[] = {
      {"coins", [&] { u().addPremiumCurrency(5); }, Section::GameData, "premium_currency"},
      {"gold", [&] { u().subtractGameCurrency(1); }, Section::GameData, "game_currency"},
      {"xp", [&] { u().setXp(30); }, Section::GameData, "xp"},
      {"level", [&] { u().setLevelNumber(2); }, Section::GameData, "level_number"},
      {"stat", [&] { u().addCardScratched(); }, Section::GameData, "stats"},
      {"collection", [&] { u().addCollectionItem("c", "i"); }, Section::GameData, "collections"},
      {"chest", [&] { u().setLastAwardTime(9); }, Section::GameData, "last_award_time"},
      {"award", [&] { u().getTapjoyAward(); }, Section::GameData, "tapjoy_award"},
      {"rating", [&] { u().acceptRatingsPrompt(); }, Section::GameData, "seen_ratings_prompt"},
      {"sound", [&] { u().setSoundSetting(false); }, Section::GameData, "sound_on"},
      {"name", [&] { u().setDisplayName("Ann"); }, Section::Profile, "display_name"},
      {"picture", [&] { u().setProfilePicture("p.png"); }, Section::Profile, "public_picture"},
      {"facebook", [&] { u().clearFbData(); }, Section::Profile, "facebook_id"},
  };
  // Written straight into the record so that clearing it has something to remove, and before the
  // starting number is read.
  u().getProfile()["facebook_id"] = "f";
  std::uint64_t last = engine::User::lastWriteNumber();
  for (const auto& c : cases) {
    c.op();
    // One counter serves both sections, so each change must get a number above that of the change
    // before it, whatever its key.
    EXPECT_GT(u().writeNumberOf(c.section, c.key), last) << c.name;
    last = u().writeNumberOf(c.section, c.key);
    // The key checked is also the last one the call marked.
    EXPECT_EQ(engine::User::lastWriteNumber(), last) << c.name;
  }
  // The comparison is strict: the sound setting itself is left out, and the three profile changes
  // after it remain.
  auto after = u().keysWrittenAfter(u().writeNumberOf(Section::GameData, "sound_on"));
  EXPECT_EQ(after.size(), 3u);  // name, picture, facebook
}

TEST_F(User, MergesAndDefaultFillingReadsMarkNothing) {
  // Without these keys the reads below have to fill in defaults. That stores values in the record
  // but is no change by the player.
  gd().erase("stats");
  gd().erase("sound_on");
  u().getCardsScratched();
  u().getSoundSetting();
  u().getMasteryLevelForItem("k");
  // The values are taken over, as the last check shows, but they came from outside and get no
  // number.
  u().updateUserObject({{"game_data", {{"premium_currency", 9}, {"stats", {{"a", 1}}}}}, {"profile", {{"status", "s"}}}});
  // Zero means that nothing has been marked since the module was loaded.
  EXPECT_EQ(engine::User::lastWriteNumber(), 0u);
  EXPECT_TRUE(u().keysWrittenAfter(0).empty());
  EXPECT_EQ(u().getPremiumCurrency(), 9);
}

}  // namespace
