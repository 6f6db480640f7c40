// The older tournament calls, the add-friend popup and the gift store against the
// development server, over the real HTTP client on loopback.
#include <gtest/gtest.h>

#include "dev-server-client.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/gift-store.h"
#include "game-engine/tournament-manager.h"
#include "game-engine/ui/add-friend-popup.h"
#include "game-engine/user-defaults.h"
#include "platform/core/log.h"
#include "platform/system/dialogs.h"

using engine::Value;

namespace {

// Checks calls that mostly report nothing to their caller: a test starts one, pumps the loop until
// no request is open, then reads the outcome from the captured log, the top dialog or the player's
// balance. createPlayer replaces both the session and the global user, so the player made last is
// the one who acts, and one made earlier can serve as the friend or the receiver of a gift.
class DormantViewsServer : public integrationtest::DevServerClient {
 protected:
  DormantViewsServer() : DevServerClient("integration-dormant-views") {}
  // A new player on the server: its record, and its session in use from now on.
  Value createPlayer() {
    Value reply;
    bool done = false;
    engine::apiManager->createUser([&](const Value& v) { reply = v, done = true; },
                                   [&](const Value& v) { reply = v, done = true; });
    EXPECT_TRUE(platform::loop().runUntil([&] { return done; }, 60000, 20000));
    token = reply["session"].get<std::string>();
    engine::UserDefaults::setValue("KORVANEL_SESSION_TOKEN", *token);
    // A new object, so nothing from an earlier player's record is left under the new one.
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
    engine::globalAppUser->setUserId(reply["user"]["user_id"]);
    engine::globalAppUser->updateUserObject(reply["user"]);
    return reply["user"];
  }
  // Returns the result rather than asserting, so that the caller's ASSERT_TRUE stops the test
  // itself on a timeout.
  bool settle() {
    return platform::loop().runUntil([] { return platform::http::transport().inFlight() == 0; }, 60000, 20000);
  }
  std::string topTitle() { return platform::dialogs::top() ? platform::dialogs::top()->title : std::string(); }
  platform::LogCapture log;
};

TEST_F(DormantViewsServer, TournamentsAreListedFetchedAndJoined) {
  createPlayer();
  int lists = 0;
  Value one;
  engine::TournamentManager::getTournaments([&](const Value&) { ++lists; });
  engine::TournamentManager::getTournament("1", [&](const Value& r) { one = r; });
  // The two replies may come in either order; one stays null until its own arrives.
  ASSERT_TRUE(platform::loop().runUntil([&] { return lists == 1 && !one.is_null(); }, 60000, 20000));
  EXPECT_GE(engine::TournamentManager::tournaments.size(), 1u);
  EXPECT_EQ(engine::TournamentManager::getReceivedTournament()["id"], "1");
  engine::TournamentManager::joinTournament("1");
  ASSERT_TRUE(settle());
  // Joining has no callback, so the missing failure line is the evidence that it worked.
  EXPECT_FALSE(log.contains("failed to join tournament"));
  engine::TournamentManager::getTournament("nope", {});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(log.contains("get tournament failure"));
}

TEST_F(DormantViewsServer, AFriendIsAddedByCode) {
  Value other = createPlayer();
  // Read before the next sign-up, which makes another player the one who searches.
  std::string code = other["profile"]["friend_code"];
  createPlayer();
  auto popup = std::make_shared<engine::AddFriendPopup>();
  popup->show();
  popup->searchInputCell->setText("zzzzzzzz");
  popup->find();
  ASSERT_TRUE(settle());
  EXPECT_EQ(topTitle(), "Can't find user");
  // Clears the first dialog, so the title checked next can only come from the second search.
  platform::dialogs::reset();
  ASSERT_GE(code.size(), 5u);
  popup->searchInputCell->setText(code);
  popup->find();
  ASSERT_TRUE(settle());
  EXPECT_EQ(topTitle(), "Friend added");
  EXPECT_FALSE(popup->group.alive());
}

TEST_F(DormantViewsServer, AGiftReachesItsPlayerAndARefusedOneIsRefunded) {
  Value other = createPlayer();
  createPlayer();
  engine::ConfigManager::setValue(GIFTS_CONFIG, Value::array({{{"id", 1}, {"name", "Rose"},
                                                               {"premium_currency_price", 100},
                                                               {"game_currency_price", 0}, {"duration", 60}}}));
  engine::globalAppUser->getGameData()["premium_currency"] = 300;
  // The first receiver exists and the second does not. From 300, the first gift leaves 200; the
  // refused one also costs 100 but is paid back, so the end is 200 and not 100.
  for (const Value& to : {other["user_id"], Value("999999")}) {
    auto store = std::make_shared<engine::GiftStoreView>();
    store->display(to);
    store->selectGift(1);
    store->buyGift(to);
    // Settling inside the loop finishes one purchase, with any refund, before the next begins.
    ASSERT_TRUE(settle());
  }
  EXPECT_TRUE(log.contains("buy gift success"));
  EXPECT_TRUE(log.contains("buy gift failure"));
  EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), 200);  // the unknown player's gift came back
}

}  // namespace
