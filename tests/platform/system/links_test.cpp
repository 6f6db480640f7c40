/*
 * Checks which URLs the link opener accepts, with recording on so that accepted links can be read
 * from opened() and canOpen() queries from asked(). Each test starts from a reset, as these lists
 * and the installed schemes are shared by the whole process.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/system/links.h"

using namespace platform;

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    links::reset();
    links::setRecording(true);
  }
  void TearDown() override { links::reset(); }
};

TEST_F(Links, OpensOnlyWebAndStoreLinks) {
  for (const char* ok : {"https://example.com/a?b=1&c=2#x", "http://example.com", "market://details?id=com.x",
                         "itms-apps://itunes.apple.com/app/id1", "amzn://apps/android?p=com.x", "HTTPS://EXAMPLE.COM"})
    EXPECT_TRUE(links::open(ok)) << ok;
  EXPECT_EQ(links::opened().size(), 6u);
}

TEST_F(Links, RefusesShellMeaningfulAndFileUrls) {
  LogCapture cap;
  LogCapture::setQuiet(true);
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://x.com/$(reboot)", "https://x.com/`id`",
                          "https://x.com/a b", "https://x.com/;rm", "https://x.com/a|b", "https://x.com/\"q\"",
                          "https://x.com/\na", "-https://x.com", "quintarels://open", "", "no-scheme"})
    EXPECT_FALSE(links::open(bad)) << bad;
  LogCapture::setQuiet(false);
  EXPECT_TRUE(links::opened().empty());
  EXPECT_TRUE(cap.contains("refused to open link"));
  // The log has to tell that a link was refused without quoting its path.
  EXPECT_FALSE(cap.contains("/etc/passwd"));
}

TEST_F(Links, CanOpenAnswersForTheBrowserAndInstalledSchemes) {
  EXPECT_TRUE(links::canOpen("https://example.com"));
  EXPECT_FALSE(links::canOpen("quintarels://open"));
  // Schemes compare without regard to case: the capitalised name matches the lower-case URL.
  links::setInstalledSchemes({"Quintarels"});
  EXPECT_TRUE(links::canOpen("quintarels://open"));
  EXPECT_FALSE(links::canOpen("file:///tmp"));
  // Queries answered with false are recorded too, so all four calls count.
  EXPECT_EQ(links::asked().size(), 4u);
}
