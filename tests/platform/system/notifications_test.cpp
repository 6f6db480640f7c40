/*
 * Runs local and push notifications on the virtual clock of the loop, so an hour passes in one
 * advance() call. Local ones are mirrored in a JSON file in the documents folder, which restore()
 * reads back after a reset. The fixture notes each delivery with its loop time.
 */
#include <gtest/gtest.h>

#include "platform/core/loop.h"
#include "platform/system/files.h"
#include "platform/system/notifications.h"
#include "temp-folder.h"

using namespace platform;
namespace n = platform::notifications;

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    files::setDocumentsFolder(dir.path.string());
    loop().reset();
    n::reset();
    // The listener holds this fixture, so TearDown resets the module before the fixture is
    // destroyed. It is set after the reset, which clears what an earlier test left.
    n::setLocalListener([this](const Value& m) { delivered.push_back({loop().nowMs(), getString(m, "alert")}); });
  }
  void TearDown() override {
    n::reset();
  }
  TempFolder dir{"notifs"};
  std::vector<std::pair<double, std::string>> delivered;
};

TEST_F(Notifications, LocalOnesAreDeliveredAtTheirVirtualTime) {
  n::scheduleLocal(3600, "an hour");
  n::scheduleLocal(60, "a minute");
  EXPECT_EQ(n::scheduledLocal().size(), 2u);
  EXPECT_TRUE(files::exists("", "local-notifications.json"));
  // Delays are given in seconds but the loop counts milliseconds: 59'000 stops one second short of
  // the first.
  loop().advance(59'000);
  EXPECT_TRUE(delivered.empty());
  loop().advance(3600'000);
  ASSERT_EQ(delivered.size(), 2u);
  // Delivery follows the due time, not the order of scheduling: the minute was scheduled second.
  EXPECT_EQ(delivered[0].second, "a minute");
  EXPECT_NEAR(delivered[0].first, 60'000, 20);
  EXPECT_EQ(delivered[1].second, "an hour");
  EXPECT_NEAR(delivered[1].first, 3600'000, 20);
  EXPECT_TRUE(n::scheduledLocal().empty());
}

TEST_F(Notifications, CancelAllStopsEveryPendingOne) {
  n::scheduleLocal(10, "x");
  n::scheduleLocal(20, "y");
  n::cancelAllLocal();
  loop().advance(30'000);
  EXPECT_TRUE(delivered.empty());
  // Cancelling empties the list in the file but keeps the file, so a restart finds nothing to
  // restore.
  EXPECT_EQ(*files::read("", "local-notifications.json"), "[]");
}

TEST_F(Notifications, KeptInTheFileAcrossARestart) {
  n::scheduleLocal(120, "later");
  n::reset();  // a new run: timers and memory gone, the file stays
  loop().reset();
  n::setLocalListener([this](const Value& m) { delivered.push_back({loop().nowMs(), getString(m, "alert")}); });
  n::restore();
  ASSERT_EQ(n::scheduledLocal().size(), 1u);
  loop().advance(121'000);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].second, "later");
}

TEST_F(Notifications, PushRegistrationAnswersOnTheNextFrame) {
  std::vector<std::pair<n::RegistrationCode, std::string>> outcomes;
  n::setRegistrationListener([&](n::RegistrationCode c, const std::string& t) { outcomes.push_back({c, t}); });
  n::registerForPush();
  // Nothing is reported inside the call, so a caller can finish its own work before the listener
  // runs.
  EXPECT_TRUE(outcomes.empty());
  loop().runFrame(0);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].first, n::RegistrationCode::Registered);
  EXPECT_EQ(outcomes[0].second.size(), 64u);
  // The chosen answer applies to the next registration; a failure comes with an empty token.
  n::setRegistrationAnswer(n::RegistrationCode::Failed);
  n::registerForPush();
  loop().runFrame(0);
  EXPECT_EQ(outcomes[1].first, n::RegistrationCode::Failed);
  EXPECT_EQ(outcomes[1].second, "");

  int pushes = 0;
  n::setRemoteListener([&](const Value&) { pushes++; });
  n::deliverPush({{"alert", "hi"}});
  loop().runFrame(0);
  EXPECT_EQ(pushes, 1);
  n::setBadge(3);
  EXPECT_EQ(n::badge(), 3);
}
