// The saves, the offer-wall award, the leaderboards and the form calls against the
// development server, over the real HTTP client on loopback.
#include <gtest/gtest.h>

#include "dev-server-client.h"
#include "game-engine/achievement-manager.h"
#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/track.h"
#include "game-engine/transaction-manager.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "temp-folder.h"
#include "tinselpark/scratch-card-user.h"

using engine::Value;

namespace {

// Each test gets a new track and a player made on the development server. The tests share one
// shape: change the local record, send it, let the loop run until nothing is in flight, then fetch
// and compare.
class Progression : public integrationtest::DevServerClient {
 protected:
  Progression()
      : DevServerClient("integration-progression", {&engine::kPlayerSavesModule, &engine::kAchievementManagerModule}) {}
  void SetUp() override {
    DevServerClient::SetUp();
    engine::track = std::make_unique<engine::Track>();
    createPlayer();
  }
  // Undoes SetUp in reverse: the track goes before the base fixture tears down.
  void TearDown() override {
    engine::track.reset();
    DevServerClient::TearDown();
  }

  bool runUntil(const std::function<bool()>& done) { return platform::loop().runUntil(done, 60000, 20000); }
  // Runs the loop until no request is in flight.
  void settle() { ASSERT_TRUE(runUntil([] { return platform::http::transport().inFlight() == 0; })); }

  // The start-up fetch, merged as the connect sequence merges it.
  void fetch() {
    // The callbacks capture this local by reference. In the failure callback FAIL() leaves only
    // the lambda, so `done` stays false and the wait below fails as well once it gives up.
    bool done = false;
    engine::apiManager->getUser(
        [&](const Value& v) {
          engine::PlayerSaves::mergeStartupFetch(v["user"]);
          done = true;
        },
        [&](const Value& v) { FAIL() << v.dump(); });
    ASSERT_TRUE(runUntil([&] { return done; }));
  }
  // Looks the global user up at each call, so the tests hold no reference that could outlive a
  // replaced user.
  engine::User& u() { return *engine::globalAppUser; }
  // Needs the id that createPlayer() sets, because the optional is dereferenced unchecked.
  std::string id() { return *u().getUserId(); }

  platform::LogCapture log;
};

// The first save leaves with the starting balance, and its late reply must not put that balance
// back over the 40 coins won meanwhile. The second save then carries the new total, and the fetch
// must neither lose the win nor add it twice.
TEST_F(Progression, CoinsWonWhileASaveIsInFlightStayAndReachTheServer) {
  double start = u().getPremiumCurrency();
  devserver::Fault delay;
  delay.kind = devserver::FaultKind::Delay;
  delay.path = "/v1/users/*";
  // Only POSTs are held back, so a GET on the same path is not slowed.
  delay.method = "POST";
  delay.delayMs = 300;
  server->setFault(delay);
  engine::PlayerSaves::saveUserToServer(&u());
  // The win has to fall between sending the save and settle(); any later and no save would be in
  // flight.
  u().addPremiumCurrency(40);  // a win while the save is on its way
  engine::PlayerSaves::saveUserToDisk(&u());
  settle();
  EXPECT_EQ(u().getPremiumCurrency(), start + 40);
  server->clearFaults();
  engine::PlayerSaves::saveUserToServer(&u());
  settle();
  fetch();
  EXPECT_EQ(u().getPremiumCurrency(), start + 40);
}

// The grant exists only on the server until fetch() merges it into the local record, so
// checkTapjoyAward() has to come after the fetch.
TEST_F(Progression, AnOfferWallGrantIsCreditedOnceAndClearedOnTheServer) {
  double start = u().getPremiumCurrency();
  ASSERT_TRUE(server->grantTapjoyAward(id(), 250));
  fetch();
  EXPECT_TRUE(engine::PlayerSaves::checkTapjoyAward());
  settle();
  fetch();
  EXPECT_FALSE(u().hasTapjoyAward());
  // A second check after the award was cleared must credit nothing: the balance is start + 250,
  // not start + 500.
  engine::PlayerSaves::checkTapjoyAward();
  EXPECT_EQ(u().getPremiumCurrency(), start + 250);
  settle();
  EXPECT_EQ(engine::PlayerSaves::creditedAward(), std::nullopt);
}

// Two advances on the coins board must add up on the server: 120 and 2.5 make 122.5, and the board
// is expected to show the whole number 123. Truncation would give 122.
TEST_F(Progression, CumulativePostsShowOnTheFetchedBoards) {
  engine::AchievementManager::advanceLeaderboard(engine::LEADERBOARD_COINS, 120);
  engine::AchievementManager::advanceLeaderboard(engine::LEADERBOARD_COINS, 2.5);
  engine::AchievementManager::updateLeaderboard(engine::LEADERBOARD_LEVEL, 3);
  settle();
  // The posts take no callbacks here, so a refused one would show only in the log.
  EXPECT_FALSE(log.contains("failed to update leaderboard"));
  // Empty until the callback comes, which keeps "no answer yet" apart from "answered with a
  // failure".
  std::optional<bool> received;
  engine::AchievementManager::getGlobalLeaderboards({engine::LEADERBOARD_COINS, engine::LEADERBOARD_CARDS},
                                                    [&](bool ok) { received = ok; }, {});
  ASSERT_TRUE(runUntil([&] { return received.has_value(); }));
  ASSERT_TRUE(*received);
  auto boards = engine::AchievementManager::getReceivedLeaderboards();
  ASSERT_TRUE(boards && boards->is_array());
  bool found = false;
  // The reply can hold the same board for several time scopes, so both name and scope must match
  // before its entries are searched.
  for (const Value& b : *boards)
    if (b["name"] == engine::LEADERBOARD_COINS && b["timescope"] == "all_time")
      for (const Value& e : b["entries"]) found = found || e["score"] == 123;
  EXPECT_TRUE(found) << boards->dump();
}

TEST_F(Progression, TheProfilePictureUploadBecomesThePlayersPicture) {
  // Bytes whose Base64 text holds "+", "/" and "=": the transport must carry them intact.
  std::string bytes = "\xfb\xef\xbe\xff\xfe";
  // The file is named after the player's id, and the same name is used for the upload path below.
  // Five bytes are not a multiple of three, which is what makes the Base64 text end in padding.
  ASSERT_TRUE(platform::files::write("", id() + ".png", bytes));
  engine::TransactionManager::saveProfilePicToServer(documents / (id() + ".png"));
  // Checked before the loop has run, while the upload cannot have been answered yet.
  EXPECT_FALSE(engine::TransactionManager::isTurnSent());
  // Waits for either flag, so a failed upload ends the wait at once and the next line reports it.
  ASSERT_TRUE(runUntil([] { return engine::gameSavedToServer || engine::gameSavedToServerError; }));
  ASSERT_TRUE(engine::gameSavedToServer);
  std::string url = platform::getString(u().getProfile(), "public_picture");
  // rfind() with position 0 matches only at the start, so this tests for a prefix.
  ASSERT_EQ(url.rfind(root + "/api/picture/", 0), 0u) << url;
  auto got = platform::http::getBlocking(url);
  EXPECT_EQ(got.body, bytes);
  settle();  // the profile save went too
  EXPECT_TRUE(platform::files::exists("", engine::USER_DATA_FILENAME));
}

TEST_F(Progression, TheLogCallAndItsFailure) {
  engine::TransactionManager::log(Value{{"memory_usage", 12}, {"user_id", id()}});
  engine::TransactionManager::log(Value());  // nothing sent
  settle();
  EXPECT_TRUE(log.contains("log success"));
  // Only the path is set; the fault's default kind makes the server answer with the error text
  // expected below.
  devserver::Fault refusal;
  refusal.path = "/api/log";
  server->setFault(refusal);
  engine::TransactionManager::log(Value{{"user_id", id()}});
  settle();
  EXPECT_TRUE(log.contains("error logging\tInternal Server Error"));
}

}  // namespace
