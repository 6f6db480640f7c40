// The coin store popup: built below the screen, its rows, prices, badges and default
// selection, selection and Buy through touches, the slide and the close with its saves,
// and the free-coins row with its videos and the offer wall.
#include "tinselpark/purchase-scene.h"

#include <gtest/gtest.h>

#include "../game-engine/ui/reward-fixture.h"
#include "app-config.h"
#include "game-engine/application.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/purchase-manager.h"
#include "game-engine/track.h"
#include "services/ads.h"
#include "services/analytics.h"
#include "services/billing.h"
#include "tinselpark/quintarels-application.h"

using platform::Value;

namespace {

// Opens the coin store popup over a scene with fake services in place and checks its layout,
// selection, purchases, closing and free-coins row. open() builds a new store from
// coinPurchaseData, still below the screen; slideIn() brings it up, and only then do taps on its
// rows and buttons reach it. Purchases, ads and events are read from the calls the fakes record,
// and saves from the fake API's counter and the user data file. Package lists, levels and most
// switches are therefore set before open().
Value pack(const char* id, Value extra = Value::object()) {
  Value p{{"product_id", id}, {"price", "$0.99"}, {"quantity", 100}, {"base_quantity", 90}, {"description", id}};
  // Copied last, so a field in extra replaces the base field of the same name.
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}

class ScratchCoinStore : public enginetest::RewardTest {
 protected:
  void SetUp() override {
    RewardTest::SetUp();
    engine::requireModule(kAppConfigModule);
    engine::requireModule(tinselpark::kQuintarelsApplicationModule);
    engine::requireModule(engine::kConfigManagerModule);
    engine::globalAppUser = std::make_unique<engine::User>();  // the module loads above dropped the fixture's
    engine::globalAppUser->user = Value::object();
    engine::application = std::make_unique<engine::Application>();
    engine::track = std::make_unique<engine::Track>();
    tinselpark::BACKGROUND_IMAGE = "store_bg_1024x768.png";
    addAsset(tinselpark::BACKGROUND_IMAGE, "");
    billing = services::set<services::Billing>(std::make_unique<services::FakeBilling>());
    wall = services::set<services::OfferWall>(std::make_unique<services::FakeOfferWall>());
    // The service registry owns the fake, and this is only a borrowed pointer. A test that sets
    // another ad network must use its own pointer from then on.
    ads = services::set<services::AdNetwork>(std::make_unique<services::FakeAdNetwork>());
    videos = services::set<services::VideoNetwork>(std::make_unique<services::FakeVideoNetwork>());
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    // Reads the list at the time of the call, so the purchase manager sees the list a test puts in
    // later.
    engine::PurchaseManager::coinPackages = [] { return tinselpark::coinPurchaseData; };
    engine::AD_COLONY_REWARDED_VIDEO_ZONE = "zone-1";
    tinselpark::coinPurchaseData =
        Value::array({pack("small"), pack("medium", {{"isDefault", true}, {"discount", 0}, {"best_deal", true}}),
                      pack("large", {{"most_popular", true}, {"discount", "2,000"}})});
  }
  void TearDown() override {
    // The store goes first, while the application and the tracker still exist.
    store.reset();
    engine::application.reset();
    engine::track.reset();
    engine::PurchaseManager::coinPackages = nullptr;
    RewardTest::TearDown();
  }
  void open() {
    store = std::make_shared<tinselpark::ScratchCoinStore>();
    store->show(scene, [this] { ++closes; });
  }
  void slideIn() {
    store->moveIn();
    loop().advance(420);
  }
  int events(const char* name) {
    int n = 0;
    // The event's name is the first argument of logEvent; calls of other kinds are passed over
    // before their arguments are read.
    for (const auto& c : analytics->calls()) n += c.name == "logEvent" && c.args[0] == name;
    return n;
  }
  // Row i's centre (1-based); the first row stands a quarter of the background's height
  // plus 34 units above its centre.
  static double rowY(int i) { return 384 - (768 / 4 + 34) + 76 * (i - 1); }
  std::string boughtId() {
    auto* c = billing->last("launchPurchaseFlow");
    return c ? c->args[0].get<std::string>() : "";
  }

  std::shared_ptr<tinselpark::ScratchCoinStore> store;
  int closes = 0;
  services::FakeBilling* billing = nullptr;
  services::FakeOfferWall* wall = nullptr;
  services::FakeAdNetwork* ads = nullptr;
  services::FakeVideoNetwork* videos = nullptr;
  services::FakeAnalytics* analytics = nullptr;
};

}  // namespace

TEST_F(ScratchCoinStore, ShowBuildsTheRowsBelowTheScreenAndIsRefusedDuringASlide) {
  auto other = platform::display::newGroup(scene);
  // Gives the scene a group at level 7, so that the store has to place itself at 8 to lie on top.
  other.lock()->setLevel(7);
  open();
  ASSERT_TRUE(store->hasView());
  auto g = store->group.lock();
  EXPECT_EQ(g->y(), 768);
  EXPECT_EQ(g->level(), 8);
  EXPECT_EQ(g->parent().lock(), scene.lock());
  EXPECT_EQ(events("PURCHASE_OPEN"), 1);
  EXPECT_EQ(billing->count("setListeners"), 1) << "billing started again";
  ASSERT_EQ(store->packages.size(), 3u);
  // rowY gives 384 - 226 = 158 for the first row, then 234 and 310. These are positions within the
  // group, so they hold even while the group itself stands at 768.
  for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(store->packages[i - 1].priceText.lock()->y(), rowY(i));
  EXPECT_EQ(store->packages[0].priceText.lock()->text(), "$0.99");  // Android: the configured price
  // The row shows base_quantity, 90, and not the quantity of 100.
  EXPECT_EQ(store->packages[0].quantityText.lock()->text(), "90");
  // A discount of 0 shows the badge; no discount, none. "best deal" wins over "most popular".
  EXPECT_FALSE(store->packages[0].badge);
  EXPECT_TRUE(store->packages[1].badge);
  EXPECT_EQ(store->packages[1].discountText.lock()->text(), "0");
  EXPECT_EQ(store->packages[1].dealText.lock()->text(), "best deal");
  EXPECT_EQ(store->packages[2].dealText.lock()->text(), "most popular");
  // Selections count from 1 while packages counts from 0: 2 is the medium pack, packages[1].
  EXPECT_EQ(store->purchaseIndexSelected, std::optional<std::size_t>(2));
  for (const char* word : {"Buy", "Earn FREE Coins!", "Watch Videos", "Special Offers", "free", "+", " ="})
    EXPECT_TRUE(has(texts(store->group), word)) << word;
  for (const auto& o : g->children()) EXPECT_EQ(o->layer(), platform::display::layer(engine::POPUP_LAYER));

  // Set by hand to stand for a running slide. The refused store must build no view and log no
  // further PURCHASE_OPEN.
  engine::transitionInProgress = true;
  auto refused = std::make_shared<tinselpark::ScratchCoinStore>();
  refused->show(scene);
  EXPECT_FALSE(refused->hasView());
  EXPECT_TRUE(log.contains("transition in progress"));
  EXPECT_EQ(events("PURCHASE_OPEN"), 1);
}

TEST_F(ScratchCoinStore, EverySlideFrameIsDrawnAndOnceItEndsNoFrameIs) {
  open();
  store->moveIn();
  // 20 frames of 16 ms are 320 ms, which is still inside the slide.
  for (int i = 0; i < 20; ++i) {
    loop().runFrame(16);
    ASSERT_TRUE(loop().drawThisFrame()) << "frame " << i << " of the slide";
  }
  loop().advance(400);
  ASSERT_EQ(store->group.lock()->y(), 0);
  const auto drawn = loop().framesToDraw();
  loop().advance(10000);
  EXPECT_EQ(loop().framesToDraw(), drawn) << "a still store";
}

TEST_F(ScratchCoinStore, OnlyTheBooleanTrueMakesTheDefaultAndTheLastOneWins) {
  struct Case {
    Value flags;
    std::optional<std::size_t> selected;
  };
  // Two true flags select the later row, 3. The text "true" and the number 1 select nothing, and
  // "yes" does not take the selection from row 2.
  for (const auto& c : {Case{Value::array({true, false, true}), 3}, Case{Value::array({"true", 1, false}), {}},
                        Case{Value::array({false, true, "yes"}), 2}}) {
    tinselpark::coinPurchaseData = Value::array();
    for (const auto& f : c.flags) tinselpark::coinPurchaseData.push_back(pack("p", {{"isDefault", f}}));
    open();
    EXPECT_EQ(store->purchaseIndexSelected, c.selected) << c.flags.dump();
    EXPECT_EQ(shown(store->checkMarkIcon), c.selected.has_value());
    // i counts from 0 and the selection from 1. An empty selection equals no number, so then the
    // highlight must be hidden in all three rows.
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(shown(store->packages[i].packageCell->unselectedState), c.selected == i + 1) << c.flags.dump() << i;
  }
}

TEST_F(ScratchCoinStore, RowsAreSelectedAndBoughtThroughTouches) {
  open();
  tap(512, 722);  // below the screen: the store is not up yet
  EXPECT_EQ(billing->count("launchPurchaseFlow"), 0);
  store->moveIn();
  loop().advance(200);
  store->moveIn();  // a second slide while one runs does nothing
  // 420 ms since the first moveIn(). Had the second call started the slide again, the group would
  // not have reached 0 yet.
  loop().advance(220);
  EXPECT_EQ(store->group.lock()->y(), 0);
  EXPECT_FALSE(engine::transitionInProgress);

  tap(512, 722);  // Buy
  // The id sent to billing is the pack's product_id with ".google" added.
  EXPECT_EQ(boughtId(), "medium.google");
  tap(800, rowY(3));  // the row's highlight, away from its radio button
  EXPECT_EQ(store->purchaseIndexSelected, std::optional<std::size_t>(3));
  EXPECT_TRUE(shown(store->packages[2].packageCell->unselectedState));
  EXPECT_FALSE(shown(store->packages[1].packageCell->unselectedState));
  EXPECT_DOUBLE_EQ(store->checkMarkIcon.lock()->y(), rowY(3));
  tap(50, rowY(1));  // the radio button
  EXPECT_EQ(store->purchaseIndexSelected, std::optional<std::size_t>(1));
  EXPECT_DOUBLE_EQ(store->checkMarkIcon.lock()->x(), 50);
  tap(512, 722);
  EXPECT_EQ(boughtId(), "small.google");
  EXPECT_EQ(billing->count("launchPurchaseFlow"), 2);
}

TEST_F(ScratchCoinStore, BuyWithoutASelectionBuysTheFirstPackAndAnEmptyListNothing) {
  tinselpark::coinPurchaseData = Value::array({pack("first"), pack("second")});
  open();
  slideIn();
  // No pack is marked as default, so nothing looks selected, yet Buy falls back to the first pack.
  EXPECT_FALSE(shown(store->checkMarkIcon));
  tap(512, 722);
  EXPECT_EQ(boughtId(), "first.google");
  for (Value list : {Value(), Value::array()}) {
    tinselpark::coinPurchaseData = list;
    // Drops the purchase made above, so that the count of 0 below speaks for this list alone.
    billing->clearCalls();
    open();
    slideIn();
    EXPECT_TRUE(store->packages.empty());
    tap(512, 722);
    EXPECT_EQ(billing->count("launchPurchaseFlow"), 0);
  }
}

TEST_F(ScratchCoinStore, CloseSavesDropsTheStoreAndCallsBackEveryTime) {
  // A button of the scene right under the middle of the store; its count would rise if a tap
  // passed through.
  int sceneTaps = 0;
  auto under = engine::createButtonWithOptions({.defaultImage = "btn_200x100.png", .x = 512, .y = 384, .group = scene,
                                                .action = [&](engine::Button&, const platform::TouchEvent&) { ++sceneTaps; }});
  open();
  slideIn();
  tap(512, 384);
  EXPECT_EQ(sceneTaps, 0) << "the store eats the touches";
  tap(800, rowY(3));
  for (int round = 1; round <= 2; ++round) {
    tap(1024 - 40, 40);  // close
    EXPECT_EQ(closes, round);
    EXPECT_EQ(api->gameDataSaves, round);
    EXPECT_EQ(events("PURCHASE_CLOSE"), round);
    EXPECT_EQ(store->group.lock()->y(), 768) << "down at once";
    EXPECT_TRUE(platform::files::exists("", engine::USER_DATA_FILENAME));
    // Brings the same store up again without open(), so the selection is kept, and the single
    // PURCHASE_OPEN checked below still holds after two closes.
    slideIn();
    EXPECT_EQ(store->purchaseIndexSelected, std::optional<std::size_t>(3)) << "the selection stays";
  }
  EXPECT_EQ(events("PURCHASE_OPEN"), 1);
  // Closed while it slides in, it stays down.
  tap(1024 - 40, 40);
  store->moveIn();
  loop().advance(250);
  double y = store->group.lock()->y();
  ASSERT_GT(y, 0);
  // The close button moves with the group, so the group's present y is added to hit it in
  // mid-slide.
  tap(1024 - 40, 40 + y);
  loop().advance(300);
  EXPECT_EQ(store->group.lock()->y(), 768);
  EXPECT_FALSE(engine::transitionInProgress);
}

TEST_F(ScratchCoinStore, FreeCoinsButtonsShowFromTheUnlockLevel) {
  engine::ConfigManager::setValue(TAPJOY_UNLOCK_LEVEL_CONFIG, 3);
  user().getGameData()["level_number"] = 2;
  open();
  EXPECT_FALSE(store->watchVideosButton);
  EXPECT_FALSE(store->specialOffersButton);
  EXPECT_TRUE(has(texts(store->group), "Earn FREE Coins!"));
  user().getGameData()["level_number"] = 3;
  // The buttons are decided when the store is built, so the new level needs a new store. Level 3
  // equals the unlock level and is enough.
  open();
  EXPECT_TRUE(store->watchVideosButton);
  EXPECT_TRUE(store->specialOffersButton);
}

TEST_F(ScratchCoinStore, WatchVideosTriesTheAdNetworkThenTheVideoNetworkThenTheOfferWall) {
  open();
  slideIn();
  ASSERT_TRUE(store->watchVideosButton && store->specialOffersButton);
  double watchX = store->watchVideosButton->x, offersX = store->specialOffersButton->x, y = store->watchVideosButton->y;
  tap(watchX, y);  // the switch is off: straight to the offer wall
  EXPECT_EQ(wall->count("show"), 1);
  // The sum is 0 only if neither network was even asked for a video.
  EXPECT_EQ(ads->count("hasRewardedVideo") + videos->count("isReady"), 0);
  tap(offersX, y);
  EXPECT_EQ(wall->count("show"), 2);

  engine::ConfigManager::setValue(CHARTBOOST_ENABLE_VIDEO_CONFIG, true);
  // Both networks have a video, so the order of preference decides: the ad network plays and the
  // video network is left alone.
  ads->videoReady = videos->ready = true;
  tap(watchX, y);
  ASSERT_TRUE(ads->last("showRewardedVideo"));
  EXPECT_EQ(ads->last("showRewardedVideo")->args[0], "IAP Store");
  EXPECT_EQ(videos->count("play"), 0);
  ads->videoReady = false;
  tap(watchX, y);
  ASSERT_TRUE(videos->last("play"));
  EXPECT_EQ(videos->last("play")->args, Value::array({"zone-1", false, true}));
  videos->ready = false;
  tap(watchX, y);
  // With no video anywhere, the ad network is asked to fetch one for later and the offer wall
  // opens now, its third showing after the two above.
  EXPECT_EQ(ads->last("cacheRewardedVideo")->args[0], "IAP Store");
  EXPECT_EQ(wall->count("show"), 3);
  EXPECT_EQ(events(engine::PURCHASE_TAPJOY_SHOW_EVENT), 3);
}

TEST_F(ScratchCoinStore, AVideoRewardIsCreditedOnceAndSavedAtOnce) {
  // The simulated ad network: cached, shown, and its reward after the video has played.
  auto* network = services::set<services::AdNetwork>(std::make_unique<services::SimulatedAdNetwork>());
  engine::ConfigManager::setValue(CHARTBOOST_ENABLE_VIDEO_CONFIG, true);
  network->cacheRewardedVideo("IAP Store");
  // Time for the simulated network to finish caching, so that a video is ready when the button is
  // tapped.
  loop().advance(1100);
  open();
  slideIn();
  ASSERT_TRUE(store->watchVideosButton);
  tap(store->watchVideosButton->x, store->watchVideosButton->y);
  // The tap only starts the video; the coins come after it has played, within the 3100 ms below.
  EXPECT_EQ(user().getPremiumCurrency(), 0);
  loop().advance(3100);
  EXPECT_EQ(user().getPremiumCurrency(), network->videos.rewardAmount);
  // Read back from the file, since the balance in memory would not show that the reward was saved.
  auto stored = engine::readFromFile(engine::USER_DATA_FILENAME);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["game_data"]["premium_currency"], network->videos.rewardAmount);
  EXPECT_EQ(api->gameDataSaves, 1);
  loop().advance(5000);
  EXPECT_EQ(user().getPremiumCurrency(), network->videos.rewardAmount) << "one reward per video";

  // Called directly, as if a video of the other network had finished. It adds its 40 coins to the
  // earlier reward and saves a second time.
  tinselpark::didFinishAdColonyAd("zone-1", 40);
  EXPECT_EQ(user().getPremiumCurrency(), network->videos.rewardAmount + 40);
  EXPECT_EQ(api->gameDataSaves, 2);
}
