// The engine's dormant features against the development server, over the real HTTP
// client on loopback: crews (REST and the older calls), turn games and their pictures.
#include <gtest/gtest.h>

#include "dev-server-client.h"
#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/clan-manager.h"
#include "game-engine/game-factory.h"
#include "game-engine/game.h"
#include "game-engine/picture-manager.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/user-defaults.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "platform/system/image-decoder.h"

using engine::Value;

namespace {

// Runs engine calls end to end: a test signs up a player, starts a call and pumps the shared loop
// until a callback, a flag or an idle transport shows that it has finished. The player comes first
// because createPlayer fills the token that later requests send, and making a second player
// switches every later call to that one. The aliases below all name this one fixture, but
// googletest treats each as its own suite, so each gets its own server, and crews or games made
// under one alias are not seen under another.
class DormantFeatures : public integrationtest::DevServerClient {
 protected:
  DormantFeatures()
      : DevServerClient("integration-dormant", {&engine::kUserDefaultsModule, &engine::kGameFactoryModule,
                                                &engine::kPictureManagerModule, &engine::kClanManagerModule}) {}
  // The base set-up has to run first, because it installs the root lookup that is wrapped here.
  void SetUp() override {
    DevServerClient::SetUp();
    platform::Display::instance().setImageDecoder(std::make_shared<platform::BufferImageDecoder>());
    // Held as a copy, so that the new lookup falls back to the base one; reading serverRoot again
    // inside the lambda would make it call itself without end.
    auto plain = engine::RequestManager::serverRoot;
    engine::RequestManager::serverRoot = [this, plain](std::string_view name) {
      // The base lookup answers this name with an empty string, which would leave file downloads
      // without a host.
      return name == "FILE_SERVER_ROOT_NON_SECURE" ? root : plain(name);
    };
  }

  using DevServerClient::wait;
  // Waits for a condition that no callback reports, such as a flag or an idle transport. The using
  // line above is needed because this overload would otherwise hide the base's. On a timeout the
  // assertion leaves only this function, so the test records a failure and carries on.
  void wait(const std::function<bool()>& until) { ASSERT_TRUE(platform::loop().runUntil(until, 60000, 20000)); }
  // Turns a call with two callbacks into a blocking one: it hands over the pair from note() and
  // returns whichever reply came. The callbacks write into the local r, so the wait has to come
  // before the return.
  template <class Call>
  Result call(Call c) {
    Result r;
    auto [ok, fail] = note(r);
    c(ok, fail);
    wait([&] { return r.done; });
    return r;
  }
  // A new player on the server, merged as the connect sequence does; returns its id.
  std::string createPlayer() {
    Result r = call([](auto ok, auto fail) { engine::apiManager->createUser(ok, fail); });
    EXPECT_TRUE(r.success) << r.value.dump();
    engine::globalAppUser->setUserId(r.value["user"]["user_id"]);
    engine::globalAppUser->updateUserObject(r.value["user"]);
    token = r.value["session"].get<std::string>();
    // The session is kept twice: in token, which RequestManager::sessionToken reads for each
    // request, and under this stored key. Changing token alone leaves the stored one as it was.
    engine::UserDefaults::setValue("KORVANEL_SESSION_TOKEN", *token);
    return *engine::globalAppUser->getUserId();
  }
  // A plain one-colour picture; the tests look only at its size after the trip through the server.
  static std::string png(int w, int h) {
    platform::ImageBuffer img(w, h);
    img.fill(200, 30, 30, 255);
    return *platform::encodePng(img);
  }
};

using ApiManagerCrews = DormantFeatures;

TEST_F(ApiManagerCrews, CreateListSearchJoinAndLeave) {
  createPlayer();
  Result made = call([](auto ok, auto fail) {
    // The ampersand and the quotes must survive both the request body here and the search text
    // below.
    engine::apiManager->createClan({{"name", "Owls & \"Larks\""}, {"description", "late"}, {"type", "public"},
                                    {"image", "engine-images/engine/crews/icons/crew_icon_3.png"}, {"min_level", 12}},
                                   ok, fail);
  });
  ASSERT_TRUE(made.success) << made.value.dump();
  std::string id = made.value["clan"]["clan_id"];
  EXPECT_EQ(made.value["clan"]["name"], "Owls & \"Larks\"");

  // The text stops inside the second word, so a match on only part of the name has to be enough.
  Result found = call([](auto ok, auto fail) { engine::apiManager->findClan("Owls & \"L", ok, fail); });
  ASSERT_TRUE(found.success);
  ASSERT_EQ(found.value["clans"].size(), 1u);
  EXPECT_EQ(found.value["clans"][0]["clan_id"], id);
  Result none = call([](auto ok, auto fail) { engine::apiManager->findClan("nobody by that name", ok, fail); });
  EXPECT_TRUE(none.value["clans"].empty());

  // A second player joins and leaves.
  createPlayer();
  // This goes out as the second player. The creator counts as a member, so the join gives 2 and
  // leaving brings it back to 1.
  Result joined = call([&](auto ok, auto fail) { engine::apiManager->joinClan(id, ok, fail); });
  ASSERT_TRUE(joined.success);
  EXPECT_EQ(joined.value["clan"]["members"].size(), 2u);
  Result left = call([&](auto ok, auto fail) { engine::apiManager->leaveClan(id, ok, fail); });
  EXPECT_TRUE(left.success);
  Result one = call([&](auto ok, auto fail) { engine::apiManager->getClan(id, ok, fail); });
  EXPECT_EQ(one.value["clan"]["members"].size(), 1u);

  // A refusal reaches the failure callback with the server's JSON body, not just a status.
  Result missing = call([](auto ok, auto fail) { engine::apiManager->getClan("999999", ok, fail); });
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.value["error"], "no such crew");
}

using ClanManager = DormantFeatures;

TEST_F(ClanManager, OlderCallsReachTheServerAndFailuresOnlyLog) {
  createPlayer();
  platform::LogCapture log;
  engine::ClanManager::createClan("Old Guard", "hello", 5, 2, "public");
  // These older calls take no callbacks, so an idle transport is the only sign that the request is
  // over.
  wait([&] { return platform::http::transport().inFlight() == 0; });
  Result listed = call([](auto ok, auto fail) { engine::apiManager->findClan("Old Guard", ok, fail); });
  ASSERT_EQ(listed.value["clans"].size(), 1u);
  // The key really has three s's, and a lookup under the usual spelling would miss it.
  EXPECT_EQ(listed.value["clans"][0]["messsage"], "hello");
  EXPECT_EQ(listed.value["clans"][0]["shield"], 2);

  // Both calls are sent before one wait, so the log checks below cover the pair together.
  engine::ClanManager::joinClan("999999");
  engine::ClanManager::getClans(3);
  wait([&] { return platform::http::transport().inFlight() == 0; });
  EXPECT_TRUE(log.contains("****************Error****************"));
  EXPECT_FALSE(log.contains("can't find clan"));
}

using GameFactory = DormantFeatures;

TEST_F(GameFactory, TurnsKeepTheDevicesIdAndComeBackInTheBlockingFetch) {
  std::string me = createPlayer();
  auto game = std::make_shared<engine::Game>();
  game->record["current_player"] = {{"player_id", me}};
  game->record["next_player"] = {{"player_id", "0"}};
  game->record["board"] = {{"cells", {1, 0, 2}}};
  Result created = call([&](auto ok, auto fail) { game->createGameOnServer(ok, fail); });
  ASSERT_TRUE(created.success) << created.value.dump();
  // The fetch below looks the game up by this id, so the server has to keep the same one.
  EXPECT_EQ(created.value["game"]["game_id"], game->getGameId());

  auto settled = [] { return platform::http::transport().inFlight() == 0; };
  game->processTurn();
  wait(settled);
  game->endTurn();  // back to this player's turn, on the device only
  game->processTurn();
  wait(settled);
  EXPECT_FALSE(engine::TransactionManager::isTurnSentError());
  // Drops the games held on the device, so the list below has to come from the server.
  engine::GameFactory::clear();

  // Blocks until the list is there, which is why no wait follows.
  auto* list = engine::GameFactory::getAllActiveGames();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(game->getGameId()), 1u);
  const Value& back = list->at(game->getGameId())->record;
  // The second turn sent carries the step that endTurn made on the device alone, so the server's
  // count includes it.
  EXPECT_EQ(back["current_turn_no"], 4);
  EXPECT_EQ(back["board"], game->record["board"]);
}

TEST_F(GameFactory, ATurnWithoutAValidSessionShowsSendError) {
  createPlayer();
  // The session lookup reads token at the time of each request, so replacing it after the sign-up
  // is enough to have the next turn refused.
  token = "not-a-session";
  auto game = std::make_shared<engine::Game>();
  game->processTurn();
  wait([&] { return engine::TransactionManager::isTurnSentError(); });
  ASSERT_NE(platform::dialogs::top(), nullptr);
  EXPECT_EQ(platform::dialogs::top()->title, "Send Error");
}

using PictureManager = DormantFeatures;

TEST_F(PictureManager, GamePicturesInTheBackgroundAndBlocking) {
  std::string me = createPlayer();
  auto game = std::make_shared<engine::Game>();
  game->record["current_player"] = {{"player_id", me}};
  platform::files::write("", "turn.png", png(101, 51));
  engine::TransactionManager::saveGameAndImageToServer(*game, platform::files::pathOf("", "turn.png").value());
  // The upload has to be finished before the picture can be asked for.
  wait([&] { return engine::TransactionManager::isTurnSent(); });

  engine::PictureManager::getRemotePictureAsync(game->getGameId());
  // The call only starts the download; the flag can change only once the loop runs.
  EXPECT_FALSE(engine::PictureManager::isRemotePictureReceivedAsync());
  // Waiting for either flag lets a failed download end the wait at once, and the next line tells
  // the two apart.
  wait([] { return engine::remotePictureReceivedFlag || engine::remotePictureReceivedErrorFlag; });
  ASSERT_TRUE(engine::PictureManager::isRemotePictureReceivedAsync());
  auto picture = engine::PictureManager::getLastAsyncImage().lock();
  ASSERT_NE(picture, nullptr);
  // The background path scales by 1.5 and rounds down: 101 gives 151.5, so 151, and 51 gives 76.5,
  // so 76. The odd sizes make the rounding visible.
  EXPECT_EQ(picture->pixelWidth(), 151);
  EXPECT_EQ(picture->pixelHeight(), 76);

  std::string url = root + "/api/" + game->getGameId() + "/get_file_from_game_id";
  auto doubled = engine::getRemotePictureSync(url).lock();
  ASSERT_NE(doubled, nullptr);
  // The blocking path scales by 2 instead, so 101 becomes 202.
  EXPECT_EQ(doubled->pixelWidth(), 202);
  // A failed download returns nothing, never the picture before it.
  EXPECT_FALSE(engine::getRemotePictureSync(root + "/api/nope/get_file_from_game_id").alive());
  EXPECT_FALSE(platform::files::exists(engine::PICTURE_FOLDER, engine::PUZZLE_IMAGE_FILE));

  engine::PictureManager::getRemotePictureAsync("nope");
  wait([] { return engine::remotePictureReceivedErrorFlag; });
  // The earlier success must not still read as received after this failure.
  EXPECT_FALSE(engine::PictureManager::isRemotePictureReceivedAsync());
}

TEST_F(PictureManager, FeaturedPicturesAreCachedAndServeTheFeaturedGame) {
  createPlayer();
  server->addFeaturedPicture("f1", png(10, 20));
  int heard = 0;
  engine::PictureManager::getFeaturedPictureAsync("f1", [&](const engine::Picture& p) {
    ++heard;
    EXPECT_TRUE(p.alive());
  });
  wait([&] { return heard == 1; });
  EXPECT_TRUE(engine::remotePictureReceivedFlag);
  // An unchanged count of open requests shows that the second call sent nothing.
  std::size_t before = platform::http::transport().inFlight();
  engine::PictureManager::getFeaturedPictureAsync("f1", [&](const engine::Picture&) { ++heard; });
  EXPECT_EQ(heard, 2);  // from the cache, inside the call
  EXPECT_EQ(platform::http::transport().inFlight(), before);

  engine::currentFeaturedPuzzle = {{"id", "f1"}};
  // Cleared by hand, so that a true value below can only come from the next call. No wait follows,
  // as the cached f1 picture answers at once.
  engine::remotePictureReceivedFlag = false;
  engine::PictureManager::getRemotePictureAsync(engine::FEATURE_PUZZLE_GAME_ID);
  EXPECT_TRUE(engine::PictureManager::isRemotePictureReceivedAsync());
  EXPECT_FALSE(engine::PictureManager::isRemotePictureReceivedErrorAsync());

  engine::PictureManager::getFeaturedPictureAsync("missing", [&](const engine::Picture&) { ++heard; });
  wait([] { return engine::remotePictureReceivedErrorFlag; });
  // A failed download sets the error flag but never calls the callback, so the count stays at 2.
  EXPECT_EQ(heard, 2);
}

}  // namespace
