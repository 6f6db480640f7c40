/*
 * Checks a small key-value store for secrets that keeps one file per documents folder, under the
 * folder named by the protected_storage setting. The fixture points both folders into one
 * TempFolder, side by side, so a test can tell where a value landed. Switching the documents
 * folder switches the store at once.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/files.h"
#include "platform/system/protected-storage.h"
#include "platform/system/settings.h"
#include "temp-folder.h"

using namespace platform;

class ProtectedStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, as it would otherwise drop the folder set on the next line.
    settings::reset();
    settings::set("protected_storage", (root / "state").string());
    files::setDocumentsFolder((root / "player-a").string());
  }
  void TearDown() override {
    settings::reset();
  }
  TempFolder dir{"protected"};
  const std::filesystem::path& root = dir.path;
};

TEST_F(ProtectedStorage, StoresReadsAndDeletesInA0600FileOutsideTheDocuments) {
  EXPECT_FALSE(protected_storage::read("KORVANEL_SESSION_TOKEN").has_value());
  ASSERT_TRUE(protected_storage::store("KORVANEL_SESSION_TOKEN", "secret-1"));
  ASSERT_TRUE(protected_storage::store("FACEBOOK_LOGIN_TOKEN", "secret-2"));
  EXPECT_EQ(protected_storage::read("KORVANEL_SESSION_TOKEN"), std::optional<std::string>("secret-1"));

  std::string file = protected_storage::path();
  // A search from position 0 backwards can match only at the start, so a result of 0 means that
  // the path begins with the state folder.
  EXPECT_EQ(file.rfind((root / "state").string(), 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_TRUE(files::list("").empty());  // nothing in the documents folder

  EXPECT_TRUE(protected_storage::remove("KORVANEL_SESSION_TOKEN"));
  // Removing a key that is already gone still succeeds, so callers need not check for it first.
  EXPECT_TRUE(protected_storage::remove("KORVANEL_SESSION_TOKEN"));
  EXPECT_FALSE(protected_storage::read("KORVANEL_SESSION_TOKEN").has_value());
  EXPECT_EQ(protected_storage::read("FACEBOOK_LOGIN_TOKEN"), std::optional<std::string>("secret-2"));
}

TEST_F(ProtectedStorage, EachDocumentsFolderHasItsOwn) {
  ASSERT_TRUE(protected_storage::store("KORVANEL_SESSION_TOKEN", "player-a-token"));
  std::string fileA = protected_storage::path();
  files::setDocumentsFolder((root / "player-b").string());
  // The file's path depends on the documents folder, so the second player neither sees nor
  // overwrites the first one's token.
  EXPECT_NE(protected_storage::path(), fileA);
  EXPECT_FALSE(protected_storage::read("KORVANEL_SESSION_TOKEN").has_value());
  ASSERT_TRUE(protected_storage::store("KORVANEL_SESSION_TOKEN", "player-b-token"));
  // The same folder named another way is the same folder.
  files::setDocumentsFolder((root / "x" / ".." / "player-a").string());
  EXPECT_EQ(protected_storage::read("KORVANEL_SESSION_TOKEN"), std::optional<std::string>("player-a-token"));
}

TEST_F(ProtectedStorage, DamagedFileReadsAsEmptyAndIsReplaced) {
  ASSERT_TRUE(protected_storage::store("k", "v"));
  ASSERT_TRUE(files::writeAtomic(protected_storage::path(), "{not json", 0600));
  // Text that does not parse counts as an empty store. The next store() writes a new file, so
  // whatever the damaged one held is gone.
  EXPECT_FALSE(protected_storage::read("k").has_value());
  EXPECT_TRUE(protected_storage::store("k", "w"));
  EXPECT_EQ(protected_storage::read("k"), std::optional<std::string>("w"));
}
