// The gifts inbox over the cached request list, with the social SDK and its HTTP faked.
#include "tinselpark/gifts-scene.h"

#include "card-scene-fixture.h"
#include "game-engine/facebook-manager.h"
#include "platform/system/http.h"
#include "platform/system/settings.h"
#include "services/social-network.h"
#include "tinselpark/quintarels-application.h"

namespace {

using engine::FacebookManager;
using platform::Value;

Value request(const std::string& id, const std::string& from, const std::string& name) {
  return {{"id", id}, {"from", {{"id", from}, {"name", name}}}};
}

class GiftsScene : public gametest::CardSceneTest {
 protected:
  void SetUp() override {
    CardSceneTest::SetUp();
    engine::requireModule(tinselpark::kGiftsSceneModule);
    auto fake = std::make_unique<platform::http::FakeTransport>();
    transport = fake.get();
    platform::http::setTransport(std::move(fake));
    sdk = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
    sdk->valid = true;
    platform::settings::set("FACEBOOK_GRAPH_API_ROOT", "https://graph.social.test/");
    tinselpark::LOBBY_SCENE_PATH = "test/lobby";
    tinselpark::BACKGROUND_IMAGE = "assets/quintarels/lobby/scratch_i5_background.png";
    tinselpark::HEADER_IMAGE = "assets/quintarels/lobby/header/bar_header.png";
    tinselpark::HEADER_LIGHTS_IMAGE = "assets/quintarels/lobby/header/bar_header_lights.png";
    platform::SceneRegistry::add("test/lobby", [] { return std::make_unique<platform::Scene>(); });
    // The modules' load steps above start from no scene manager.
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
    FacebookManager::appRequests = Value{{"data",
                                          {request("r1", "100003", "Zoe Fischer"), request("r2", "100004", "Marc Roy"),
                                           request("r3", "100002", "Ben Sample")}}};
  }
  void TearDown() override {
    CardSceneTest::TearDown();
    platform::http::setTransport(nullptr);
  }
  tinselpark::GiftsInbox& open() {
    engine::sceneManager->show(tinselpark::GIFTS_SCENE_PATH);
    platform::loop().advance(20);
    return *tinselpark::giftsInbox();
  }
  // The centre of a button in the list, on screen.
  static void press(tinselpark::GiftsInbox& s, const std::shared_ptr<engine::Button>& b, std::size_t element) {
    auto& list = *s.giftList;
    tap(b->x, list.position() + list.rowTop(element) + b->y);
  }
  Value& cached() { return (*FacebookManager::getReceivedAppRequests())["data"]; }
  int deletes(const std::string& id) {
    int n = 0;
    for (const auto& s : transport->sent())
      n += s.request.url.find("/" + id + "?") != std::string::npos && s.request.url.find("method=delete") != std::string::npos;
    return n;
  }
  platform::http::FakeTransport* transport = nullptr;
  services::FakeSocialNetwork* sdk = nullptr;
};

TEST_F(GiftsScene, AcceptIsTakenOnceAndLeadsToTheRunOfFiveFreeCards) {
  auto& s = open();
  EXPECT_EQ(logged(engine::GIFTS_OPEN_EVENT), 1);
  ASSERT_TRUE(s.giftList);
  EXPECT_EQ(s.giftList->rowCount(), 5u);  // top cell, three rows, bottom cell
  auto accept = s.rows[0].accept;
  ASSERT_TRUE(accept);
  press(s, accept, 1);
  press(s, accept, 1);  // a second tap before the lobby shows
  EXPECT_TRUE(engine::freeScratchMode);
  EXPECT_EQ(logged(engine::GIFTS_GIFT_ACCEPT_BUTTON_PRESSED_EVENT), 1);
  EXPECT_EQ(deletes("r1"), 1);
  EXPECT_EQ(cached()[0]["accepted"], true);
  EXPECT_EQ(cached().size(), 3u);  // it stays listed
  platform::loop().advance(20);
  EXPECT_EQ(engine::sceneManager->currentPath(), "test/lobby");
  EXPECT_EQ(logged(engine::GIFTS_CLOSE_EVENT), 1);

  // The lobby's free pick opens a card: its run covers five cards.
  tinselpark::CardScene& card = show();
  EXPECT_FALSE(engine::freeScratchMode);
  ASSERT_TRUE(card.widgets.freeScratchText.alive());
  EXPECT_EQ(card.widgets.freeScratchText.lock()->text(), "5");

  // Listed again without its Accept; the others keep theirs.
  auto& again = open();
  EXPECT_FALSE(again.rows[0].accept);
  EXPECT_TRUE(again.rows[0].giftBack && again.rows[0].remove);
  EXPECT_TRUE(again.rows[1].accept);
  // Accepting while a free run is already due keeps it due and still deletes and marks.
  engine::freeScratchMode = true;
  press(again, again.rows[1].accept, 2);
  EXPECT_TRUE(engine::freeScratchMode);
  EXPECT_EQ(deletes("r2"), 1);
  EXPECT_EQ(cached()[1]["accepted"], true);
}

TEST_F(GiftsScene, EachXRemovesItsOwnRowAndTheCachedRequest) {
  auto& s = open();
  auto& list = *s.giftList;
  auto first = list.row(1), second = list.row(2), third = list.row(3);
  // Elements 2 and 3 (the second and third requests): list positions 2 and then 2 again.
  press(s, s.rows[1].remove, 2);
  EXPECT_EQ(list.rowCount(), 4u);
  press(s, s.rows[2].remove, 2);
  ASSERT_EQ(list.rowCount(), 3u);
  EXPECT_EQ(list.row(1).lock(), first.lock());
  EXPECT_FALSE(second.alive());
  EXPECT_FALSE(third.alive());
  EXPECT_EQ(deletes("r2") + deletes("r3"), 2);
  ASSERT_EQ(cached().size(), 1u);
  EXPECT_EQ(cached()[0]["id"], "r1");
  EXPECT_EQ(logged(engine::GIFTS_GIFT_CANCEL_BUTTON_PRESSED_EVENT), 2);

  // The last row: the top cell with its "Give gifts" and the bottom cell stay; the empty
  // view comes only at the next showing.
  press(s, s.rows[0].remove, 1);
  EXPECT_EQ(list.rowCount(), 2u);
  EXPECT_TRUE(cached().empty());
  EXPECT_FALSE(s.emptyText.alive());
  auto& next = open();
  EXPECT_FALSE(next.giftList);
  ASSERT_TRUE(next.emptyText.alive());
  EXPECT_EQ(next.emptyText.lock()->text(), "Send gifts to get gifts");
  EXPECT_GT(next.emptyText.lock()->level(), 3);  // over the background
  tap(480, 640.0 / 3);                           // its "Give gifts"
  EXPECT_EQ(sdk->count("showRequestDialog"), 1);
  for (const auto& sent : transport->sent()) EXPECT_EQ(sent.request.url.find("apprequests"), std::string::npos);
}

TEST_F(GiftsScene, GiftBackGoesToTheSenderAndInviteToFriendsThePlayerPicks) {
  auto& s = open();
  press(s, s.rows[0].giftBack, 1);
  auto* dialog = sdk->last("showRequestDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->args, (Value{"Here are some free scratch cards for you", "100003"}));
  EXPECT_EQ(logged(engine::FACEBOOK_GIFT_BACK_BUTTON_PRESSED_EVENT), 1);
  sdk->report(services::SocialEvent::DialogDidComplete);
  platform::loop().advance(20);
  EXPECT_EQ(logged(engine::FACEBOOK_GIFT_BACK_ACCEPT_EVENT), 1);
  EXPECT_EQ(cached().size(), 3u);

  press(s, s.inviteButton, 0);
  EXPECT_EQ(sdk->last("showRequestDialog")->args, (Value{"Here are some free scratch cards for you", nullptr}));
  sdk->report(services::SocialEvent::DialogDidNotComplete);
  platform::loop().advance(20);
  EXPECT_EQ(logged(engine::FACEBOOK_GIFT_INVITE_BUTTON_PRESSED_EVENT), 1);
  EXPECT_EQ(logged(engine::FACEBOOK_GIFT_INVITE_REJECT_EVENT), 1);
}

TEST_F(GiftsScene, WithoutACacheItFetchesOnceAndAFailureShowsNothing) {
  FacebookManager::appRequests.reset();
  transport->queue(platform::http::FakeTransport::reply(500, "{}"));
  auto& s = open();
  platform::loop().advance(100);
  EXPECT_FALSE(s.giftList);
  EXPECT_FALSE(s.emptyText.alive());
  EXPECT_EQ(FacebookManager::getReceivedAppRequests(), nullptr);

  transport->queue(platform::http::FakeTransport::reply(200, R"({"data": [{"id": "r9", "from": {"id": "7", "name": "  "}}]})"));
  auto& second = open();
  platform::loop().advance(100);
  ASSERT_TRUE(second.giftList);
  EXPECT_EQ(second.giftList->rowCount(), 3u);
}

}  // namespace
