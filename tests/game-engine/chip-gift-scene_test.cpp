/*
 * Checks a scene that lists gift requests received through Facebook. Its rows come from the list
 * held in FacebookManager, or from an HTTP fetch when no list is held. Accepting a request pays
 * from the pay table, saves the user and deletes the request; cancelling deletes it without
 * paying. The tests call the button handlers directly with a row position and its request, then
 * compare the rows, the held list, the user record and the calls made to the fakes.
 */
#include "game-engine/chip-gift-scene.h"

#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/request-manager.h"
#include "game-engine/track.h"
#include "platform/core/random.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/http.h"
#include "ui/reward-fixture.h"
#include "services/analytics.h"
#include "services/social-network.h"
#include "test-app.h"

namespace {

using engine::FacebookManager;
using platform::Value;
namespace http = platform::http;

const std::string kGraph = "http://127.0.0.2:9";

class ChipGiftSceneTest : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    platform::settings::set("FACEBOOK_GRAPH_API_ROOT", kGraph + "/");
    sdk = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::requireModule(engine::kChipGiftSceneModule);
    engine::requireModule(engine::kTrackModule);
    engine::requireModule(engine::kFacebookManagerModule);
    engine::requireModule(engine::kRequestManagerModule);
    auto fake = std::make_unique<http::FakeTransport>();
    // The HTTP layer takes ownership on the next line; this pointer is kept to queue replies and
    // read what was sent.
    transport = fake.get();
    http::setTransport(std::move(fake));
    engine::globalAppUser = std::make_unique<engine::User>();
    user().setUserId("7");
    engine::track = std::make_unique<engine::Track>();
    engine::betManager = std::make_unique<engine::BetManager>();
    // A single row with probability 100 leaves nothing to chance: a gift is worth 250 as long as a
    // test keeps this table.
    engine::ConfigManager::setValue(MYSTERY_GIFT_PAY_TABLE,
                                    Value::array({{{"probability", 100}, {"multiplier", 250}}}));
    engine::application = std::make_unique<enginetest::TestApp>();
    platform::SceneRegistry::add("test/lobby", [this] {
      ++lobbyShown;
      return std::make_unique<platform::Scene>();
    });
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
    // The held list is static and outlives a test, so it is cleared to make each test start with
    // none held.
    FacebookManager::appRequests.reset();
  }
  void TearDown() override {
    // Goes first, so that the scene it holds is gone before the application and the managers are.
    engine::sceneManager.reset();
    engine::application.reset();
    engine::betManager.reset();
    engine::track.reset();
    // Accepting a gift switches this global on, and it would carry over into the next test.
    engine::freeScratchMode = false;
    RewardTest::TearDown();
  }
  static Value request(const char* id, const char* name) {
    return Value{{"id", id}, {"from", {{"id", std::string("fb-") + id}, {"name", name}}}};
  }
  // Puts the list in place directly, so that showing the scene needs no fetch.
  void hold(Value data) { FacebookManager::appRequests = Value{{"data", std::move(data)}}; }
  // The scene comes up through the loop, so time has to pass before s() can be used.
  void showScene() {
    engine::sceneManager->show(engine::CHIP_GIFT_SCENE_PATH);
    loop().advance(20);
  }
  // Valid only while the scene is showing; after it closes, chipGiftScene() returns null and this
  // must not be called.
  engine::ChipGiftScene& s() { return *engine::chipGiftScene(); }
  // Dereferences the held list, so one must be held when this is called.
  std::vector<std::string> heldIds() {
    std::vector<std::string> out;
    for (auto& r : (*FacebookManager::getReceivedAppRequests())["data"]) out.push_back(r["id"]);
    return out;
  }
  // A delete is recognised by its URL, and it counts as soon as it is sent, whatever the reply.
  int deletes() {
    int n = 0;
    for (auto& sent : transport->sent())
      if (sent.request.url.find("method=delete") != std::string::npos) ++n;
    return n;
  }

  services::FakeSocialNetwork* sdk = nullptr;
  services::FakeAnalytics* analytics = nullptr;
  http::FakeTransport* transport = nullptr;
  int lobbyShown = 0;
};

TEST_F(ChipGiftSceneTest, AcceptPaysOnceSavesAtOnceAndStaysHere) {
  hold(Value::array({request("r1", "Ann Lee"), request("r2", "!!!")}));
  showScene();
  ASSERT_EQ(s().rows.size(), 2u);
  // Only the first name is shown, so "Ann Lee" becomes "Ann".
  EXPECT_EQ(s().rows[0].message->text(), "Ann sent you a surprise gift");
  EXPECT_EQ(s().rows[1].message->text(), " sent you a surprise gift");  // no letters: no name

  engine::acceptButtonPressed(0, s().rows[0].request);
  EXPECT_EQ(user().getPremiumCurrency(), 250);
  EXPECT_TRUE(engine::freeScratchMode);
  EXPECT_EQ(s().rows[0].message->text(), " sent you a surprise gift250 credits");
  EXPECT_EQ(s().rows[0].acceptButton->getButtonText()->text(), "ACCEPTED");
  EXPECT_TRUE(s().rows[0].acceptButton->disabled);
  // Paid and remembered on disk at once, then sent to the server.
  std::string saved = fileText("user.dat");
  EXPECT_NE(saved.find("\"premium_currency\":250"), std::string::npos);
  EXPECT_NE(saved.find("r1"), std::string::npos);
  EXPECT_EQ(api->gameDataSaves, 1);
  EXPECT_EQ(deletes(), 1);
  EXPECT_EQ(heldIds(), std::vector<std::string>{"r2"});

  // Calling the handler directly goes past the disabled button, so the handler itself has to
  // refuse. A second payment would show as 500.
  engine::acceptButtonPressed(0, s().rows[0].request);  // a second touch
  EXPECT_EQ(user().getPremiumCurrency(), 250);
  EXPECT_EQ(engine::sceneManager->currentPath(), engine::CHIP_GIFT_SCENE_PATH);

  showScene();  // a later showing no longer lists it
  ASSERT_EQ(s().rows.size(), 1u);
  EXPECT_EQ(s().rows[0].request["id"], "r2");
}

TEST_F(ChipGiftSceneTest, ARequestAlreadyAcceptedOrWithoutAPayTablePaysNothing) {
  Value paid = request("r1", "Ann");
  paid["accepted"] = true;  // its delete failed in an earlier run
  hold(Value::array({paid, request("r2", "Bo")}));
  showScene();
  EXPECT_EQ(s().rows[0].acceptButton->getButtonText()->text(), "ACCEPTED");
  engine::acceptButtonPressed(0, s().rows[0].request);
  EXPECT_EQ(user().getPremiumCurrency(), 0);

  // Without a pay table the press must leave everything as it was: no coins, the button still
  // usable, the request still held and no delete sent. The gift can then be accepted later.
  engine::ConfigManager::setValue(MYSTERY_GIFT_PAY_TABLE, Value());
  engine::acceptButtonPressed(1, s().rows[1].request);
  EXPECT_EQ(user().getPremiumCurrency(), 0);
  EXPECT_FALSE(engine::freeScratchMode);
  EXPECT_FALSE(s().rows[1].acceptButton->disabled);
  EXPECT_EQ(heldIds(), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(deletes(), 0);
}

TEST_F(ChipGiftSceneTest, RemovingRowsInAnyOrderRemovesExactlyThoseRows) {
  hold(Value::array({request("r0", "A"), request("r1", "B"), request("r2", "C"), request("r3", "D")}));
  showScene();
  ASSERT_EQ(s().list->rowCount(), 5u);  // with the bottom piece
  auto rowOf = [&](std::size_t pos) { return s().rows[pos].message->parent().lock(); };
  // Positions are those the rows were built with, while the list closes up after each removal.
  // Once rows 3 and 0 are gone, the list holds r1, r2 and the bottom piece, so original row 2 is
  // at index 1; taking index 2 literally would remove the bottom piece.
  engine::cancelGiftButtonPressed(s().rows[3].request, 3);  // the last row, not the bottom piece
  engine::cancelGiftButtonPressed(s().rows[0].request, 0);
  engine::cancelGiftButtonPressed(s().rows[2].request, 2);
  ASSERT_EQ(s().list->rowCount(), 2u);
  EXPECT_EQ(s().list->row(0).lock(), rowOf(1));
  EXPECT_EQ(heldIds(), std::vector<std::string>{"r1"});
  EXPECT_EQ(deletes(), 3);

  // An accepted row keeps its remove button, and removing it deletes once more.
  engine::acceptButtonPressed(1, s().rows[1].request);
  engine::cancelGiftButtonPressed(s().rows[1].request, 1);
  // Three deletes from above, one from accepting r1 and one from removing its row make five.
  EXPECT_EQ(deletes(), 5);
  EXPECT_EQ(s().list->rowCount(), 1u);
}

TEST_F(ChipGiftSceneTest, FetchEmptyPromptAndTheDialogs) {
  // An empty list is not the same as no list: it brings up the prompt, while no list at all leads
  // to a fetch.
  hold(Value::array());
  showScene();
  EXPECT_TRUE(s().emptyPrompt.alive());
  EXPECT_EQ(s().emptyPrompt->text(), "Send gifts to get gifts");
  EXPECT_TRUE(transport->sent().empty());  // held: no fetch

  // None held: one fetch; a failed one shows no rows and no prompt.
  FacebookManager::appRequests.reset();
  transport->queue(http::FakeTransport::reply(500, "{}"));
  showScene();
  ASSERT_EQ(transport->sent().size(), 1u);
  EXPECT_NE(transport->sent()[0].request.url.find("/me/apprequests"), std::string::npos);
  EXPECT_TRUE(s().rows.empty());
  EXPECT_FALSE(s().emptyPrompt.alive());

  // The failed fetch left nothing held, so this showing asks the server again and gets one
  // request.
  transport->queue(http::FakeTransport::reply(200, Value{{"data", Value::array({request("r9", "Cy")})}}.dump()));
  showScene();
  ASSERT_EQ(s().rows.size(), 1u);

  engine::giftBackButtonPressed(s().rows[0].request);
  engine::inviteGiftButtonPressed();
  ASSERT_EQ(sdk->count("showRequestDialog"), 2);
  // The gift back was pressed first, so it is the last call but one. It is addressed to the
  // sender's id, fb-r9, not to the request id r9, while the invitation names no recipient.
  EXPECT_EQ(sdk->calls()[sdk->calls().size() - 2].args, Value::array({"Here is a suprise chip gift!", "fb-r9"}));
  EXPECT_EQ(sdk->last("showRequestDialog")->args, Value::array({"Here is a suprise chip gift!", nullptr}));

  engine::closeButtonTouch();
  // The change to the lobby also runs through the loop; only afterwards is the gift scene gone.
  loop().advance(20);
  EXPECT_EQ(lobbyShown, 1);
  EXPECT_EQ(engine::chipGiftScene(), nullptr);
}

}  // namespace
