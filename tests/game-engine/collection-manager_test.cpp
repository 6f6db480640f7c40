/*
 * Checks how collection items are dropped, counted, timed and saved, with the random numbers and
 * the device clock set by the test. A drop picks an item by weight and adds it to the player's
 * saves; the first item of a collection also starts its clock and its bonus pool. Completion, time
 * left and clearing then work from that stored progress.
 */
#include "game-engine/collection-manager.h"

#include "game-engine/application-globals.h"
#include "game-engine/player-saves.h"
#include "game-engine/track.h"
#include "platform/display/display.h"
#include "platform/system/files.h"
#include "progression-fixture.h"

using platform::Value;

namespace {

class CollectionManager : public progressiontest::SavesFixture {
 protected:
  void SetUp() override {
    SavesFixture::SetUp();
    // The weights 1, 1 and 2 and the rate of 25 give each scripted number one known outcome. The
    // collection "empty" has a rate of 100 but nothing to give.
    cm.setCollections(Value::array({{{"id", "fruit"},
                                     {"items", {{{"id", "a"}, {"texture", "a.png"}, {"dropRate", 1}},
                                                {{"id", "b"}, {"texture", "b.png"}, {"dropRate", 1}},
                                                {{"id", "c"}, {"texture", "c.png"}, {"dropRate", 2}}}},
                                     {"collectionDropRate", 25},
                                     {"timeLimit", 600},
                                     {"initialBonusPool", 500}},
                                    {{"id", "empty"}, {"items", Value::array()}, {"collectionDropRate", 100}}}));
  }
  engine::CollectionManager cm;
};

TEST_F(CollectionManager, DropTestTakesTheRatesShareOfTheHundredValues) {
  // A drop needs a number above 100 - 25 = 75, so 75 is the last to lose and 76 to 100 are the 25
  // that win.
  struct Case {
    std::int64_t r;
    bool drops;
  } cases[] = {{1, false}, {75, false}, {76, true}, {100, true}};
  for (const auto& c : cases) {
    script({c.r});
    EXPECT_EQ(cm.hasCollectionDrop("fruit"), c.drops) << c.r;
  }
  EXPECT_FALSE(cm.hasCollectionDrop("unknown"));
  EXPECT_TRUE(log.contains("AHHHHHHHH colleciton id not found in collection manager\tunknown"));
}

TEST_F(CollectionManager, DroppedItemFollowsTheWeights) {
  // The weights add up to 4 and are used up in order: 1 falls to a, 2 to b, and 3 and 4 to c.
  struct Case {
    std::int64_t r;
    const char* item;
  } cases[] = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "c"}};
  for (const auto& c : cases) {
    script({c.r});
    auto image = cm.getCollectionDrop("fruit");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->fields()["id"], c.item) << c.r;
  }
  EXPECT_EQ(u().getCollectionItemCount("fruit", "c"), 2);
  // Four drops gave c twice; this counts different items, so it is 3 and not 4.
  EXPECT_EQ(cm.getCollectionCount("fruit"), 3);
}

TEST_F(CollectionManager, FirstItemStartsTheClockAndThePoolAndIsSaved) {
  script({1});
  cm.getCollectionDrop("fruit");
  EXPECT_EQ(log.text().find("Track:logEvent\tCOLLECTION_START") != std::string::npos, true);
  EXPECT_EQ(u().getCollectionStartTime("fruit"), progressiontest::kNow);
  EXPECT_EQ(cm.getCollectionBonusPool("fruit"), 500);
  // 530 differs from the initial 500, so a pool set up afresh by the second copy would show.
  cm.setCollectionBonusPool("fruit", 530);
  log.clear();
  platform::loop().advance(5000);
  script({1});
  cm.getCollectionDrop("fruit");  // the second copy: no new start, no new pool
  EXPECT_FALSE(log.contains("COLLECTION_START"));
  EXPECT_EQ(u().getCollectionStartTime("fruit"), progressiontest::kNow);
  EXPECT_EQ(cm.getCollectionBonusPool("fruit"), 530);
  EXPECT_EQ(u().getCollectionItemCount("fruit", "a"), 2);
  EXPECT_EQ(cm.getCollectionCount("fruit"), 1);
  // Saved to disk and sent to the server at once, each time.
  EXPECT_TRUE(platform::files::exists("", engine::USER_DATA_FILENAME));
  EXPECT_EQ(transport->sent().size(), 2u);
  EXPECT_NE(transport->sent()[1].request.url.find("/game_data/"), std::string::npos);
}

TEST_F(CollectionManager, TimeLeftAndExpiry) {
  struct Case {
    double ago;
    double left;
    bool failed;
  } cases[] = {{599, 1, false}, {600, 0, false}, {601, 0, true}};
  for (const auto& c : cases) {
    // Clearing makes the next add a first item again, so the clock starts at the time set back by
    // c.ago. With a limit of 600, a start 599 ago leaves 1, 600 leaves 0 without a failure, and
    // 601 is logged as failed.
    cm.clearCollectionComplete("fruit");
    platform::setDeviceTimeSeconds(progressiontest::kNow - c.ago);
    u().addCollectionItem("fruit", "a");
    platform::setDeviceTimeSeconds(progressiontest::kNow);
    log.clear();
    EXPECT_EQ(cm.getCollectionTimeLeft("fruit"), c.left) << c.ago;
    EXPECT_EQ(log.contains("COLLECTION_FAILED"), c.failed) << c.ago;
  }
  cm.clearCollectionComplete("fruit");
  log.clear();
  // With nothing started, 0 means that no clock runs, so no failure may be logged.
  EXPECT_EQ(cm.getCollectionTimeLeft("fruit"), 0);
  EXPECT_FALSE(log.contains("COLLECTION_FAILED"));
}

TEST_F(CollectionManager, CompletionAndClearing) {
  for (const char* item : {"a", "b"}) cm.addCollectionItem("fruit", item);
  EXPECT_FALSE(cm.isCollectionComplete("fruit"));
  cm.addCollectionItem("fruit", "c");
  EXPECT_TRUE(cm.isCollectionComplete("fruit"));
  EXPECT_TRUE(log.contains("COLLECTION_COMPLETE"));
  cm.clearCollectionComplete("fruit");
  EXPECT_FALSE(cm.isCollectionInProgress("fruit"));
  EXPECT_FALSE(cm.isOwned("fruit", "a"));
  EXPECT_EQ(cm.getCollectionBonusPool("fruit"), 500);  // the first read sets it again
}

TEST_F(CollectionManager, EmptyOrMissingCollectionsDropNothing) {
  EXPECT_FALSE(cm.getCollectionDrop("empty"));
  EXPECT_FALSE(cm.getCollectionDrop("unknown"));
  // A manager that was never given collections has to cope with a lookup just like one that lacks
  // the id.
  engine::CollectionManager none;
  EXPECT_FALSE(none.getCollectionDrop("fruit"));
  EXPECT_FALSE(none.isCollectionComplete("fruit"));
  EXPECT_EQ(transport->sent().size(), 0u);
  EXPECT_TRUE(log.contains("no items to drop in collection empty"));
}

}  // namespace
