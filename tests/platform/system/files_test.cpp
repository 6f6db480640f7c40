#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
  // The documents folder one level down, so that its parent is the test's own.
  files::setDocumentsFolder((dir / "docs").string());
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
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_F(Files, FailingWriteLeavesTheOldFileWholeAndLogsWhy) {
  // Folders where the temporary file or the file would go make the write fail, even for
  // root: the open, then the rename.
  struct Case {
    const char* name;
    fs::path blocker;
    bool hadFile;
  };
  for (const Case& c : {Case{"config.dat", dir / ("config.dat.tmp" + std::to_string(::getpid())), true},
                        Case{"folder.dat", dir / "folder.dat", false}}) {
    SCOPED_TRACE(c.name);
    if (c.hadFile) {
      ASSERT_TRUE(files::write("", c.name, "old contents"));
    }
    fs::create_directory(c.blocker);
    LogCapture cap;
    LogCapture::setQuiet(true);
    EXPECT_FALSE(files::write("", c.name, "new"));
    LogCapture::setQuiet(false);
    if (c.hadFile) {
      EXPECT_EQ(*files::read("", c.name), "old contents");
    }
    std::string reason = std::strerror(EISDIR);
    EXPECT_TRUE(cap.contains("error opening file for write\t" + (dir / c.name).string() + "\t" + reason)) << cap.text();
    EXPECT_FALSE(fs::exists(dir / ("folder.dat.tmp" + std::to_string(::getpid()))));
  }
}

TEST_F(Files, FilesAre0600WhateverTheUmask) {
  mode_t old = ::umask(0);
  ASSERT_TRUE(files::write("", "user.dat", "{}"));
  ::umask(old);
  EXPECT_EQ(fs::status(dir / "user.dat").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Files, AFileBeyondTheCapIsRefusedByName) {
  ASSERT_TRUE(files::write("", "big.dat", std::string(files::kMaxFileBytes + 1, ' ')));
  ASSERT_TRUE(files::write("", "ok.dat", std::string(files::kMaxFileBytes, ' ')));
  LogCapture cap;
  LogCapture::setQuiet(true);
  EXPECT_FALSE(files::read("", "big.dat").has_value());
  LogCapture::setQuiet(false);
  EXPECT_TRUE(cap.contains("file too large; not read\t" + (dir / "big.dat").string()));
  EXPECT_EQ(files::read("", "ok.dat")->size(), files::kMaxFileBytes);
}

TEST_F(Files, OnlyTempFilesOfWritersThatAreGoneAreRemovedAtStart) {
  // A pid far above any that runs stands for a writer that was killed.
  const std::vector<std::string> stale = {"user.dat.tmp999999999", "pictures/a.png.tmp999999998"};
  const std::vector<std::string> kept = {"user.dat", "notes.tmp", "x.tmp12a", ".tmp123", "user.dat.tmp" + std::to_string(::getppid())};
  fs::create_directories(dir / "pictures");
  for (auto& n : stale) ASSERT_TRUE(files::writeAtomic((dir / n).string(), "x"));
  for (auto& n : kept) ASSERT_TRUE(files::writeAtomic((dir / n).string(), "x"));
  LogCapture cap;
  LogCapture::setQuiet(true);
  files::removeStaleTemps(dir.string());
  LogCapture::setQuiet(false);
  for (auto& n : stale) EXPECT_FALSE(fs::exists(dir / n)) << n;
  for (auto& n : kept) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_TRUE(cap.contains("removed temp file of an unfinished write\tuser.dat.tmp999999999"));
}

// The kill hook ends the process at the asked write, before or after its rename: the
// file then holds the old or the new contents whole, and the cut write's temp file stays.
TEST_F(Files, TheKillHookEndsTheProcessAtTheNthWrite) {
  ASSERT_TRUE(files::write("", "a.dat", "old"));
  auto writeTwice = [] {
    files::write("", "b.dat", "first");
    files::write("", "a.dat", "new");
  };
  EXPECT_EXIT((::setenv("TINSELPARK_KILL_AT", "write-before:2", 1), writeTwice()), testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(*files::read("", "a.dat"), "old");
  EXPECT_EQ(*files::read("", "b.dat"), "first");
  EXPECT_EQ(files::list("").size(), 3u);  // a.dat, b.dat and the temp file of the cut write
  EXPECT_EXIT((::setenv("TINSELPARK_KILL_AT", "write-after:2", 1), writeTwice()), testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(*files::read("", "a.dat"), "new");
}
