// The transport, the calls and the record against the development server, over the
// real HTTP client on loopback.
#include <gtest/gtest.h>

#include "dev-server-client.h"
#include "game-engine/api-manager.h"
#include "game-engine/game.h"
#include "app-config.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/request-manager.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/device.h"
#include "platform/system/http.h"
#include "temp-folder.h"
#include "tinselpark/scratch-card-user.h"

using engine::Value;

namespace {

// Tests that pass callbacks keep the results in locals captured by reference, so they must wait
// for the reply before those locals go out of scope.
class ServerCommunication : public integrationtest::DevServerClient {
 protected:
  ServerCommunication() : DevServerClient("integration-record") {}
};

// Runs one call against each kind of reply and checks that exactly one callback comes, once. The
// "error" member counts as much as the status: a 200 that has one is a failure with the server's
// own text, while a 404 with JSON but no "error" is reported as a missing connection.
TEST_F(ServerCommunication, ReplyConventionAgainstInjectedFaults) {
  using F = devserver::FaultKind;
  struct Case {
    const char* name;
    // Empty means that no fault is injected and the server answers normally.
    std::optional<F> fault;
    // Status and body are filled in only for the Reply rows; the other rows leave them at 0 and
    // "".
    int status;
    const char* body;
    bool success;
    std::optional<std::string> error;  // the failure's error text
  } cases[] = {
      {"served", std::nullopt, 0, "", true, std::nullopt},
      {"empty 200", F::Empty200, 0, "", false, engine::PARSE_ERROR},
      {"html 200", F::Html200, 0, "", false, engine::PARSE_ERROR},
      {"500 with json", F::Error500Json, 0, "", false, "Internal Server Error"},
      {"500 empty", F::Error500Empty, 0, "", false, engine::NO_CONNECTION_ERROR},
      {"dropped", F::Drop, 0, "", false, engine::NO_CONNECTION_ERROR},
      {"404 json without error", F::Reply, 404, R"({"a":1})", false, engine::NO_CONNECTION_ERROR},
      {"200 with error", F::Reply, 200, R"({"error":"refused","upgrade_url":"u"})", false, "refused"},
  };
  // The fault is tied to the path of the one call under test.
  const std::string path = std::string("/v1/configs/") + APP_ID_QUINTARELS;
  for (const auto& c : cases) {
    // The rows share one server, so the previous row's fault must go first or the next row would
    // meet it too.
    server->clearFaults();
    if (c.fault) {
      devserver::Fault f;
      f.kind = *c.fault;
      f.path = path;
      f.status = c.status;
      f.body = c.body;
      server->setFault(f);
    }
    Result r;
    int calls = 0;
    // Both callbacks raise the same counter, so a call that reported success and then failure
    // would count 2.
    engine::apiManager->getConfig([&](const Value& v) { ++calls, r = {true, true, v}; },
                                  [&](const Value& v) { ++calls, r = {true, false, v}; });
    wait(r);
    // The wait ends at the first callback. Running the loop a little longer gives a wrong second
    // one time to arrive; without this the count could be read too early.
    platform::loop().advance(100);
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_EQ(r.success, c.success) << c.name << ": " << r.value.dump();
    // The success row has no error text to compare.
    if (c.error) {
      EXPECT_EQ(platform::getString(r.value, "error"), *c.error) << c.name;
    }
    if (c.success) {
      EXPECT_TRUE(r.value.contains("config")) << c.name;
    }
  }
}

// Goes through the calls in table order against one player, and the order matters. createClan
// supplies the id that getClan, joinClan and leaveClan use, findClan searches for the clan just
// made, and createGame fills the record that updateGame sends.
TEST_F(ServerCommunication, EveryLiveCallIsAcceptedAndItsReplyMerges) {
  createPlayer();
  ASSERT_TRUE(engine::globalAppUser->userValid());
  engine::User& u = *engine::globalAppUser;
  u.setDisplayName("Ann");
  // Changed before the loop so that the updateProfile and updateGameData rows have something to
  // send and compare.
  u.addPremiumCurrency(25);
  // Still null when the table is built. The lambdas capture it by reference and so read the id
  // that the createClan row stores later.
  Value clanId;
  // The development server names a new turn game itself.
  engine::Game game(Value{{"current_player", {{"player_id", *u.getUserId()}}}});
  struct Case {
    // Also the key for the extra checks at the end of the loop: renaming a row here without
    // renaming it there silently drops its follow-up.
    const char* name;
    std::function<void(engine::ReplyCallback, engine::ReplyCallback)> call;
    // Null when the row requires no particular member in the reply.
    const char* replyKey;  // a member the success reply carries
  } cases[] = {
      {"getUser", [](auto ok, auto fail) { engine::apiManager->getUser(ok, fail); }, "user"},
      {"getConfig", [](auto ok, auto fail) { engine::apiManager->getConfig(ok, fail); }, "config"},
      {"updateProfile", [](auto ok, auto fail) { engine::apiManager->updateProfile(ok, fail); }, "profile"},
      {"updateGameData", [](auto ok, auto fail) { engine::apiManager->updateGameData(ok, fail); }, "game_data"},
      {"updateFacebookData",
       [&](auto ok, auto fail) {
         // The social log-in happens when the row runs, not when the table is built, since it
         // stands inside the lambda.
         engine::apiManager->updateFacebookData(
             {{"facebook_id", "100002"}, {"facebook_token", *server->socialLogin("100002")}}, ok, fail);
       },
       "user"},
      {"getGifts", [&](auto ok, auto fail) { engine::apiManager->getGifts(*u.getUserId(), ok, fail); }, "gifts"},
      {"getClans", [](auto ok, auto fail) { engine::apiManager->getClans(ok, fail); }, "clans"},
      {"createClan",
       [](auto ok, auto fail) {
         // The spaces and the ampersand are there on purpose: unescaped in a query or form body,
         // "&" would end the value after "Crew ". findClan sends the same name again.
         engine::apiManager->createClan({{"name", "Crew & Co"}, {"description", "d"}, {"type", "public"},
                                         {"image", "i"}, {"min_level", 12}},
                                        ok, fail);
       },
       "clan"},
      {"findClan", [](auto ok, auto fail) { engine::apiManager->findClan("Crew & Co", ok, fail); }, "clans"},
      {"getClan", [&](auto ok, auto fail) { engine::apiManager->getClan(clanId, ok, fail); }, "clan"},
      {"joinClan", [&](auto ok, auto fail) { engine::apiManager->joinClan(clanId, ok, fail); }, "clan"},
      {"leaveClan", [&](auto ok, auto fail) { engine::apiManager->leaveClan(clanId, ok, fail); }, nullptr},
      {"slotsBet", [](auto ok, auto fail) { engine::apiManager->slotsBet(3, {{"wager", 5}, {"paylines", 1}}, ok, fail); },
       "payout"},
      {"createGame", [&](auto ok, auto fail) { engine::apiManager->createGame(game, ok, fail); }, "game"},
      {"updateGame", [&](auto ok, auto fail) { engine::apiManager->updateGame(game, ok, fail); }, "game"},
      {"createRandomGame", [](auto ok, auto fail) { engine::apiManager->createRandomGame({{"kind", "x"}}, ok, fail); },
       "game"},
      {"updateKorvanelData", [](auto ok, auto fail) { engine::apiManager->updateKorvanelData({{"username", "ann"}}, ok, fail); },
       "user"},
      {"updateUser", [](auto ok, auto fail) { engine::apiManager->updateUser(ok, fail); }, "profile"},
      {"emailExists", [](auto ok, auto fail) { engine::apiManager->emailExists("Ann@Example.Test", ok, fail); }, nullptr},
      {"getGames", [](auto ok, auto fail) { engine::apiManager->getGames(ok, fail); }, nullptr},
  };
  for (const auto& c : cases) {
    Result r;
    // note() gives a success and a failure callback that both write to `r`, which is new for each
    // row.
    auto [ok, fail] = note(r);
    c.call(ok, fail);
    // One call at a time, because later rows depend on what earlier replies stored.
    wait(r);
    EXPECT_TRUE(r.success) << c.name << ": " << r.value.dump();
    if (c.replyKey) {
      EXPECT_TRUE(r.value.contains(c.replyKey)) << c.name << ": " << r.value.dump();
    }
    if (std::string(c.name) == "updateGameData") {
      // The server must return the balance that was sent, with the 25 added above.
      EXPECT_EQ(r.value["game_data"]["premium_currency"], u.getPremiumCurrency());
      // This reply is merged whole, while the updateFacebookData row below merges only its "user"
      // member.
      u.updateUserObject(r.value);
    }
    if (std::string(c.name) == "createClan") clanId = r.value["clan"]["clan_id"];
    // Without a "game_id" in the reply the local record stays as it was built.
    if (std::string(c.name) == "createGame" && r.value["game"].contains("game_id")) game.record = r.value["game"];
    if (std::string(c.name) == "updateFacebookData") {
      // The flag arrives as the text "false", not as a JSON boolean, so testing it for truth would
      // mislead.
      EXPECT_EQ(r.value["existing_data"], "false");
      u.updateUserObject(r.value["user"]);
    }
    if (std::string(c.name) == "updateProfile") {
      EXPECT_EQ(r.value["profile"]["display_name"], "Ann");
    }
  }
  // The link was merged in the middle of the loop and must have outlasted the rows after it.
  EXPECT_EQ(u.getProfile()["facebook_id"], "100002");
}

// These calls take no callbacks, so the log is the only place where their outcome can be seen.
TEST_F(ServerCommunication, ReportsLogTheirReplies) {
  createPlayer();
  // Created after the player, so the capture starts with the calls under test.
  platform::LogCapture log;
  engine::Game game;
  engine::apiManager->setToken("push-1");
  engine::apiManager->createPurchase("pack.google", 500, 4.99, "USD");
  engine::apiManager->updateDailyBonus();
  engine::apiManager->likePlayer(*engine::globalAppUser->getUserId());
  engine::apiManager->buyGift("g1", *engine::globalAppUser->getUserId());
  engine::apiManager->submitBlackjackOutcome(10, "win", 20, 5, 0);
  engine::apiManager->nudgeGame(game);
  // One text for each of the seven calls. The daily bonus is expected to be refused here, and
  // "nudg" is cut short so that it matches more than one wording.
  const char* lines[] = {"successfully updated PN token", "successfully created transaction", "daily bonus failure",
                         "liked success", "buy gift success", "successfully updated outcome", "nudg"};
  // The replies may come in any order; the wait ends when every text has been logged, and a
  // timeout prints the log.
  ASSERT_TRUE(platform::loop().runUntil(
      [&] {
        for (const char* l : lines)
          if (!log.contains(l)) return false;
        return true;
      },
      60000, 20000))
      << log.text();
  // Neither the session token nor the push token may reach the log. This comes after the wait,
  // when the lines of all the calls are there to be searched.
  EXPECT_FALSE(log.contains(*token));
  EXPECT_FALSE(log.contains("push-1"));
}

TEST_F(ServerCommunication, RequestsWithoutTheSessionAreRefused) {
  createPlayer();
  // The player exists and the server still holds the real session, so the wrong token is the only
  // reason for the refusal.
  token = "not-the-token";
  Result r;
  auto [ok, fail] = note(r);
  engine::apiManager->getUser(ok, fail);
  wait(r);
  EXPECT_FALSE(r.success);
  EXPECT_TRUE(r.value.contains("error"));
}

}  // namespace
