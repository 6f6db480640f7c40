/*
 * Exercises a key-value store whose table lives in memory, goes to defaults.dat on sync and comes
 * back on restore. Two token keys take another way: sync puts them into protected storage and
 * leaves them out of the file. The tests look at the file and at protected storage directly, to
 * see where each value went. A restart is played by resetting the modules and restoring.
 */
#include "game-engine/user-defaults.h"

#include "fresh-start.h"
#include "game-engine/helpers.h"

using engine::requireModule;
using engine::resetModules;
using engine::writeToFile;
using engine::kUserDefaultsModule;
using UD = engine::UserDefaults;
using platform::Value;

class UserDefaults : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    requireModule(kUserDefaultsModule);
  }
  // A new run: memory forgotten, the store read back.
  void restart() {
    // The modules must be forgotten first, so that requiring this one again loads it anew with an
    // empty table.
    resetModules();
    requireModule(kUserDefaultsModule);
    UD::restore();
  }
};


TEST_F(UserDefaults, FirstRunIsEmptyAndFalseCountsAbsent) {
  UD::restore();
  EXPECT_TRUE(log.contains("defaults file has 0 bytes - will be created"));
  EXPECT_TRUE(UD::getValue("FIRST_SESSION_COMPLETE").is_null());
  EXPECT_FALSE(UD::exists("FIRST_SESSION_COMPLETE"));
  UD::setValue("flag", false);
  UD::setValue("zero", 0);
  // A stored false counts as absent for exists, though getValue still returns it. A stored 0
  // counts as present.
  EXPECT_FALSE(UD::exists("flag"));
  EXPECT_EQ(UD::getValue("flag"), false);
  EXPECT_TRUE(UD::exists("zero"));
}

TEST_F(UserDefaults, OnlySyncedKeysSurviveARestart) {
  UD::setValue("FTUE_STEP_COUNTER", 3);
  UD::sync();
  UD::setValue("unsynced", "x");
  // Restoring replaces the table and does not merge into it, so a value set after the last sync is
  // lost even without a restart.
  UD::restore();  // the file's table replaces memory
  EXPECT_TRUE(UD::getValue("unsynced").is_null());
  restart();
  EXPECT_TRUE(log.contains("defaults restored from disk"));
  Value counter = UD::getValue("FTUE_STEP_COUNTER");
  // The number must come back as an integer, not as text or a float, so that callers can count on
  // from it.
  ASSERT_TRUE(counter.is_number_integer());
  EXPECT_EQ(counter.get<int>() + 1, 4);
}

TEST_F(UserDefaults, CredentialsLiveInProtectedStorageOnly) {
  UD::setValue(UD::SESSION_TOKEN_KEY, "sess-secret");
  UD::setValue(UD::FACEBOOK_TOKEN_KEY, "fb-secret");
  UD::setValue("FACEBOOK_EXPIRATION_DATE", 1700000000);
  UD::sync();
  std::string file = fileText("defaults.dat");
  // Both test tokens contain this word, so one search covers the two.
  EXPECT_EQ(file.find("secret"), std::string::npos);
  // The expiry date is no credential and stays in the plain file.
  EXPECT_NE(file.find("FACEBOOK_EXPIRATION_DATE"), std::string::npos);
  EXPECT_EQ(*vault(UD::SESSION_TOKEN_KEY), "sess-secret");

  // Deleting the file (logging out) keeps the stored credentials.
  platform::files::remove("", "defaults.dat");
  restart();
  EXPECT_EQ(UD::getValue(UD::SESSION_TOKEN_KEY), "sess-secret");
  UD::remove(UD::FACEBOOK_TOKEN_KEY);
  UD::sync();
  // Removal has to reach protected storage, or the next restore would bring the token back.
  EXPECT_FALSE(vault(UD::FACEBOOK_TOKEN_KEY));
  restart();
  EXPECT_TRUE(UD::getValue(UD::FACEBOOK_TOKEN_KEY).is_null());
  EXPECT_EQ(UD::getValue(UD::SESSION_TOKEN_KEY), "sess-secret");
  EXPECT_EQ(log.text().find("secret"), std::string::npos);
}

TEST_F(UserDefaults, OldFileWithATokenMovesItToProtectedStorage) {
  writeToFile("defaults.dat", R"({"KORVANEL_SESSION_TOKEN":"old","FIRST_SESSION_COMPLETE":1})");
  UD::restore();
  // With nothing in protected storage, the token found in the file is used.
  EXPECT_EQ(UD::getValue(UD::SESSION_TOKEN_KEY), "old");
  // When both places hold a token, the one in protected storage wins over the file's.
  platform::protected_storage::store(UD::SESSION_TOKEN_KEY, "newer");
  UD::restore();
  EXPECT_EQ(UD::getValue(UD::SESSION_TOKEN_KEY), "newer");
  // Writes the file again without the token, which ends the move.
  UD::sync();
  EXPECT_EQ(fileText("defaults.dat").find("KORVANEL_SESSION_TOKEN"), std::string::npos);
}

TEST_F(UserDefaults, DamagedFileCountsAsMissingAndKeepsCredentials) {
  platform::protected_storage::store(UD::SESSION_TOKEN_KEY, "tok");
  // Not synced, so it exists in memory alone. It survives the restore below because a file that
  // cannot be parsed does not replace the table.
  UD::setValue("kept", 1);
  writeToFile("defaults.dat", "{\"cut\": ");
  UD::restore();
  EXPECT_EQ(UD::getValue("kept"), 1);
  EXPECT_EQ(UD::getValue(UD::SESSION_TOKEN_KEY), "tok");
  UD::sync();
  EXPECT_EQ(*vault(UD::SESSION_TOKEN_KEY), "tok");
}

TEST_F(UserDefaults, ATokenTheStorageCouldNotKeepIsLoggedAndWrittenAtTheNextSync) {
  // A folder where the credentials file would go makes every store fail.
  std::filesystem::create_directories(platform::protected_storage::path());
  UD::setValue(UD::SESSION_TOKEN_KEY, "sess-secret");
  // The failure is expected, so its message is kept off the output. The capture still receives it,
  // as the check further down needs.
  platform::LogCapture::setQuiet(true);
  UD::sync();
  platform::LogCapture::setQuiet(false);
  // GCC 12 wrongly sees the sum's moved temporary copied past its inline buffer (a known
  // false positive of its, inside char_traits); the sum is sound.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  EXPECT_TRUE(log.contains(std::string("protected storage could not store\t") + UD::SESSION_TOKEN_KEY));
#pragma GCC diagnostic pop
  // A failed store must not fall back to the plain file.
  EXPECT_EQ(fileText("defaults.dat").find("secret"), std::string::npos);
  std::filesystem::remove(platform::protected_storage::path());
  // No value is set again here: the token stayed in memory, still waiting to be written.
  UD::sync();
  EXPECT_EQ(vault(UD::SESSION_TOKEN_KEY), "sess-secret");
  EXPECT_EQ(log.text().find("sess-secret"), std::string::npos);
}
