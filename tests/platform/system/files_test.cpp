#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/log.h"
#include "temp-folder.h"
#include "platform/system/files.h"

namespace fs = std::filesystem;
using namespace platform;

class Files : public ::testing::Test {
 protected:
  // The documents folder one below a folder of the test's own, so that nothing escaping it
  // can be confused with what others put beside it.
  void SetUp() override {
    fs::create_directories(dir);
    files::setDocumentsFolder(dir.string());
  }
  TempFolder temp{"files"};
  const fs::path dir = temp.path / "documents";
};

TEST_F(Files, WriteReadListDeleteInFolders) {
  EXPECT_FALSE(files::exists("", "user.dat"));
  EXPECT_FALSE(files::read("", "user.dat").has_value());
  ASSERT_TRUE(files::write("", "user.dat", "one"));
  ASSERT_TRUE(files::write("pictures", "a.png", "png"));
  EXPECT_EQ(*files::read("", "user.dat"), "one");
  ASSERT_TRUE(files::write("", "user.dat", "two"));
  EXPECT_EQ(*files::read("", "user.dat"), "two");
  EXPECT_EQ(files::list("pictures"), std::vector<std::string>{"a.png"});
  EXPECT_TRUE(files::remove("", "user.dat"));
  EXPECT_FALSE(files::exists("", "user.dat"));
}

TEST_F(Files, UnsafeNamesAreRefusedAndLogged) {
  LogCapture cap;
  LogCapture::setQuiet(true);
  for (const char* bad : {"../x", "a/b", "..", "", "a\\b", "x..y"}) {
    EXPECT_FALSE(files::write("", bad, "x")) << bad;
    EXPECT_FALSE(files::read("", bad).has_value()) << bad;
  }
  EXPECT_FALSE(files::write("..", "ok.txt", "x"));
  EXPECT_FALSE(files::write("a/b", "ok.txt", "x"));
  LogCapture::setQuiet(false);
  EXPECT_TRUE(cap.contains("refused file name"));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "x"));
}

TEST_F(Files, FailingWriteLeavesTheOldFileWhole) {
  ASSERT_TRUE(files::write("", "config.dat", "old contents"));
  // A folder where the temporary file would go makes the write fail, even for root.
  fs::create_directory(dir / ("config.dat.tmp" + std::to_string(::getpid())));
  LogCapture cap;
  LogCapture::setQuiet(true);
  EXPECT_FALSE(files::write("", "config.dat", "new"));
  LogCapture::setQuiet(false);
  EXPECT_EQ(*files::read("", "config.dat"), "old contents");
  EXPECT_TRUE(cap.contains("error opening file for write"));
}
