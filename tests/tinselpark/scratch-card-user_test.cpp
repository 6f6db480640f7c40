/*
 * Tests the player record in three respects: how updateUserObject merges a reply into it, how
 * restore reads it back from user.dat, and how its operations cope when either source is
 * malformed. The fixture gives each test its own documents folder, a fixed device clock and a new
 * ScratchCardUser in globalAppUser, which the tests reach through the engine's User type. The
 * merge rules are a table of cases, each with a starting patch, a reply and the places to look
 * afterwards, run by one parameterised test.
 */
#include "tinselpark/scratch-card-user.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/files.h"
#include "temp-folder.h"

using engine::Section;
using engine::Value;

namespace {

// Seconds, as setDeviceTimeSeconds takes them. The merge cases expect this same number back as
// local_time when a reply brings a server_time.
constexpr double kNow = 1'700'000'000;

class ScratchCardUser : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::loop().reset();
    engine::loadUserModule();
    platform::setDeviceTimeSeconds(kNow);
    // Set before the player is made and before a test writes user.dat, so that reads and writes
    // stay in this test's folder.
    platform::files::setDocumentsFolder(dir_.string());
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
  }
  void TearDown() override {
    engine::loadUserModule();
    // The device time is set for the whole process, so it has to be put back for the tests that
    // follow.
    platform::resetDeviceTime();
  }
  // Looks up the global on each call, so it follows a test that swaps the player. A reference held
  // across such a swap would dangle.
  engine::User& u() { return *engine::globalAppUser; }
  TempFolder temp_{std::string("record-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  // Refers into temp_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::filesystem::path& dir_ = temp_.path;
};

// Where an expectation looks: a JSON pointer into the record, or one of the fields
// beside it.
struct Expect {
  const char* where;
  Value value;  // discarded: the key must be absent
};
// Discarded differs from null, so a key that is present with a null value is not mistaken for a
// missing one.
Value absent() { return Value(Value::value_t::discarded); }

Value lookUp(engine::User& u, const std::string& where) {
  if (where == "daily_bonus") return u.daily_bonus.value_or(absent());
  if (where == "tournaments") return u.tournaments.value_or(absent());
  if (where == "server_time") return u.server_time ? Value(*u.server_time) : absent();
  if (where == "local_time") return u.local_time ? Value(*u.local_time) : absent();
  // A JSON pointer must be empty or start with a slash, so a misspelt field name throws here
  // instead of passing as absent.
  Value::json_pointer p(where);
  // Asks with contains first, because indexing a mutable record by pointer would create the
  // missing key and so change what is being examined.
  return u.user.contains(p) ? u.user[p] : absent();
}

struct MergeCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* name;
  Value before;  // merged over the default record first (JSON merge patch)
  Value reply;
  std::vector<Expect> expect;
  // Lets a failure print the case's name instead of its whole contents.
  friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }
};

// Adds the parameter to the plain fixture. WithParamInterface is not itself a Test, so there is
// still a single Test base.
class ScratchCardUserMerge : public ScratchCardUser, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(ScratchCardUserMerge, TakesPresentValuesAndReplacesMapsWhole) {
  const MergeCase& c = GetParam();
  // A case written with {} for its start holds null, not an object. Merging a null patch would
  // replace the entire default record with null, so it is skipped.
  if (c.before.is_object()) u().user.merge_patch(c.before);
  u().updateUserObject(c.reply);
  for (const auto& e : c.expect) {
    Value got = lookUp(u(), e.where);
    // A discarded value does not compare equal even to another discarded one, so absence needs its
    // own check.
    if (e.value.is_discarded())
      EXPECT_TRUE(got.is_discarded()) << e.where << " = " << got.dump();
    else
      EXPECT_EQ(got, e.value) << e.where;
  }
}

// Has a game_data table without keys, which is not the same as a reply lacking game_data: the
// tallies react to the table's presence.
const Value kGd = {{"game_data", Value::object()}};

// A present zero or empty text overwrites, but false does not turn off sound_on, music_on or
// profile_public. Maps are replaced, not joined: stats {a:1, b:2} with a reply of {b:5} becomes
// {b:5}. A tapjoy_award of 250 is stored, 0 and -5 remove the key, and a missing one changes
// nothing. A reply with game_data but no cards_scratched or coins_won sets both to 0; one with
// just a profile leaves them. daily_bonus and tournament_results land in fields beside the record.
INSTANTIATE_TEST_SUITE_P(
    ScratchCardUser, ScratchCardUserMerge,
    ::testing::Values(
        MergeCase{"ZeroIsPresent",
                  {{"game_data", {{"premium_currency", 500}, {"xp", 40}}}},
                  {{"game_data", {{"premium_currency", 0}}}},
                  {{"/game_data/premium_currency", 0}, {"/game_data/xp", 40}}},
        MergeCase{"FalseNeverSetsABoolean",
                  {},
                  {{"game_data", {{"sound_on", false}, {"music_on", false}}}, {"profile", {{"profile_public", false}}}},
                  {{"/game_data/sound_on", true}, {"/game_data/music_on", true}, {"/profile/profile_public", true}}},
        MergeCase{"EmptyTextIsPresent",
                  {{"profile", {{"display_name", "Ann"}}}},
                  {{"profile", {{"display_name", ""}, {"facebook_id", "f1"}}}},
                  {{"/profile/display_name", ""}, {"/profile/facebook_id", "f1"}}},
        MergeCase{"TapjoyPositiveSets", {}, {{"game_data", {{"tapjoy_award", 250}}}}, {{"/game_data/tapjoy_award", 250}}},
        MergeCase{"TapjoyZeroRemoves",
                  {{"game_data", {{"tapjoy_award", 250}}}},
                  {{"game_data", {{"tapjoy_award", 0}}}},
                  {{"/game_data/tapjoy_award", absent()}}},
        MergeCase{"TapjoyNegativeRemoves",
                  {{"game_data", {{"tapjoy_award", 250}}}},
                  {{"game_data", {{"tapjoy_award", -5}}}},
                  {{"/game_data/tapjoy_award", absent()}}},
        MergeCase{"TapjoyMissingLeaves",
                  {{"game_data", {{"tapjoy_award", 250}}}},
                  kGd,
                  {{"/game_data/tapjoy_award", 250}}},
        MergeCase{"MapsAreReplacedWhole",
                  {{"game_data", {{"stats", {{"a", 1}, {"b", 2}}}, {"collections", {{"c", {{"items", {{"i", 1}}}}}}}}}},
                  {{"game_data", {{"stats", {{"b", 5}}}, {"collections", Value::object()}}}},
                  {{"/game_data/stats", {{"b", 5}}}, {"/game_data/collections", Value::object()}}},
        MergeCase{"FriendListsAreReplacedWhole",
                  {{"friends", {"1", "2"}}},
                  {{"friends", {"3"}}, {"pending_friends", {{{"user_id", "4"}}}}},
                  {{"/friends", {"3"}}, {"/pending_friends", {{{"user_id", "4"}}}}}},
        MergeCase{"TalliesFollowTheGameData",
                  {{"game_data", {{"cards_scratched", 9}, {"coins_won", 90}, {"wins", 3}}}},
                  {{"game_data", {{"wins", false}, {"last_award_time", 0}}}},
                  {{"/game_data/cards_scratched", 0},
                   {"/game_data/coins_won", 0},
                   {"/game_data/wins", false},
                   {"/game_data/last_award_time", 0}}},
        MergeCase{"AProfileOnlyReplyLeavesTheTallies",
                  {{"game_data", {{"cards_scratched", 9}, {"coins_won", 90}}}},
                  {{"profile", {{"likes", 3}}}},
                  {{"/game_data/cards_scratched", 9}, {"/game_data/coins_won", 90}, {"/profile/likes", 3}}},
        MergeCase{"LevelRisesWithoutItsName",
                  {{"game_data", {{"level_name", "Novice"}}}},
                  {{"game_data", {{"level_number", 5}}}},
                  {{"/game_data/level_number", 5}, {"/game_data/level_name", "Novice"}}},
        MergeCase{"KeysNoReplyChanges",
                  {{"game_data", {{"tournament_data", {{"o", 1}}}, {"game_type", "scratch"}}}},
                  {{"game_data", {{"tournament_data", Value::object()}, {"game_type", "x"}}}},
                  {{"/game_data/tournament_data", {{"o", 1}}}, {"/game_data/game_type", "scratch"}}},
        MergeCase{"OffersAndResultsGoBesideTheRecord",
                  {},
                  {{"user_id", "u9"},
                   {"server_time", 100},
                   {"game_data", {{"daily_bonus", {{"streak", 2}}}, {"tournament_results", {{{"result_id", 1}}}}}}},
                  {{"/user_id", "u9"},
                   {"daily_bonus", {{"streak", 2}}},
                   {"tournaments", {{{"result_id", 1}}}},
                   {"server_time", 100},
                   {"local_time", kNow},
                   {"/game_data/daily_bonus", absent()}}},
        MergeCase{"AReplyWithoutTheClockLeavesIt", {}, kGd, {{"server_time", absent()}, {"daily_bonus", absent()}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScratchCardUser, MergeAsksBeforeTakingAKey) {
  u().getGameData()["premium_currency"] = 70;
  u().getGameData()["cards_scratched"] = 4;
  // True means the record's own value stays. Premium currency remains 70 against the reply's 10,
  // and cards_scratched remains 4 though its absence from game_data would otherwise make it 0.
  // Nothing holds xp back, so it becomes 5.
  auto keep = [](Section s, std::string_view key) {
    return s == Section::GameData && (key == "premium_currency" || key == "cards_scratched");
  };
  u().updateUserObject({{"game_data", {{"premium_currency", 10}, {"xp", 5}}}}, keep);
  EXPECT_EQ(u().getPremiumCurrency(), 70);
  EXPECT_EQ(u().getGameData()["cards_scratched"], 4);
  EXPECT_EQ(u().getXp(), 5);
}

TEST_F(ScratchCardUser, RestoreTakesTheStoredRecordAsItIs) {
  Value stored = {{"user_id", "u1"}, {"game_data", {{"premium_currency", 12}}}};
  ASSERT_TRUE(platform::files::write("", "user.dat", stored.dump()));
  auto player = tinselpark::ScratchCardUser::restore();
  // Since defaults are not added on restore, the operations must cope with missing keys in a
  // stored record.
  EXPECT_EQ(player->user, stored);  // no default key is filled in
  engine::globalAppUser = std::move(player);
  EXPECT_TRUE(u().userValid());
  EXPECT_EQ(u().getPremiumCurrency(), 12);
  EXPECT_FALSE(u().server_time.has_value());
}

TEST_F(ScratchCardUser, ADamagedOrMissingFileGivesADefaultRecord) {
  // In turn: an empty file, JSON cut off before its end, valid JSON that is not an object, plain
  // text, and nullptr for no file at all. The earlier passes leave a file behind, so the last one
  // has to remove it.
  for (const char* content : std::initializer_list<const char*>{"", "{\"user_id\": \"u1\"", "[1,2]", "not json", nullptr}) {
    if (content)
      ASSERT_TRUE(platform::files::write("", "user.dat", content));
    else
      platform::files::remove("", "user.dat");
    // New for each pass, so a line logged for an earlier content can't satisfy the check below.
    platform::LogCapture log;
    auto player = tinselpark::ScratchCardUser::restore();
    EXPECT_EQ(player->user, engine::User::defaultRecord());
    EXPECT_TRUE(log.contains("ScratchCardUser: user does not exist, new one will be created"));
  }
}

TEST_F(ScratchCardUser, LastAwardTimeStoresZeroWhenMissing) {
  u().getGameData().erase("last_award_time");
  EXPECT_EQ(u().getLastAwardTime(), 0);
  // The getter also writes: a key that was merely created by indexing would hold null, not 0.
  EXPECT_EQ(u().getGameData()["last_award_time"], 0);
  u().setLastAwardTime(kNow);
  EXPECT_EQ(u().getLastAwardTime(), kNow);
  engine::User base;  // the engine's version reads through to the current player
  EXPECT_EQ(base.getLastAwardTime(), kNow);
}

}  // namespace

namespace {

// Replies and stored records of the wrong shapes: every operation still answers.
TEST_F(ScratchCardUser, MalformedRepliesAndRecordsNeverBreakTheOperations) {
  // The first state has whole tables of the wrong type, the second has proper tables filled with
  // wrong values, and the third has a well-shaped daily bonus whose fields are wrong.
  const Value states[] = {
      {{"profile", 5}, {"game_data", Value::array()}},
      {{"game_data",
        {{"stats", "x"}, {"collections", {1, 2}}, {"item_mastery", 3}, {"achievements", "a"}, {"clan", "c"},
         {"premium_currency", "lots"}, {"level_number", "high"}, {"tapjoy_award", "abc"}, {"last_award_time", "x"},
         {"daily_bonus", 5}, {"tournament_results", {{"a", 1}}}}},
       {"friends", "f"},
       {"pending_friends", {{"a", 1}}},
       {"server_time", "soon"},
       {"user_id", {{"nested", true}}}},
      {{"game_data", {{"daily_bonus", {{"next_award_time", "t"}, {"amount", Value::array()}}}}}},
  };
  for (const auto& state : states) {
    // A new player for each state, so damage from one reply does not carry over to the next.
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
    engine::User& p = u();
    p.updateUserObject(state);
    // Most results are ignored from here on: the point is that no call throws, which would fail
    // the test.
    p.getPremiumCurrency();
    p.addPremiumCurrency(5);
    p.getLevelNumber();
    p.addCardScratched();
    p.addQuintarelsWin(10);
    p.getMasteryLevelForItem("k");
    p.addAchievementProgress("a", 1);
    p.addCollectionItem("c", "i");
    p.getCollectionStartTime("c");
    p.setCollectionBonusPool("c", 3);
    p.hasClan();
    p.getClanImage();
    p.setClanImage("i");
    p.isFriend("1");
    p.removeFriend("1");
    p.addPendingFriend("2");
    p.hasDailyBonus();
    p.getDailyBonusAmount();
    p.hasTournamentResult();
    p.getNextTournamentResult();
    p.hasTapjoyAward();
    p.getLastAwardTime();
    p.getTimeTillDayEnd();
    p.getUserId();
    // One addQuintarelsWin must count as one win, even for the state whose stats arrived as the
    // text "x".
    EXPECT_EQ(p.getStat(engine::StatsType::QUINTARELS_TOTAL_WINS), 1) << state.dump();
  }
  // A stored record whose tables are not tables.
  ASSERT_TRUE(platform::files::write("", "user.dat", R"({"profile": "p", "game_data": 7, "friends": 3})"));
  engine::globalAppUser = tinselpark::ScratchCardUser::restore();
  // A game_data of 7 holds no balance, so adding starts from 0 and gives 4.
  EXPECT_EQ(u().addPremiumCurrency(4), 4);
  // The number 3 stored in place of the friend list must not be read as a friend with the id "3".
  EXPECT_FALSE(u().isFriend("3"));
  EXPECT_TRUE(u().getDisplayName().is_null());
}

}  // namespace
