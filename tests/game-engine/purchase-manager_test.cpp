// Billing as start-up starts it on each system, and the settlement of purchases that
// were paid and never consumed.
#include "game-engine/purchase-manager.h"

#include <gtest/gtest.h>

#include "app-config.h"
#include "fresh-start.h"
#include "game-engine/application-globals.h"
#include "game-engine/user.h"
#include "platform/system/dialogs.h"
#include "services/ads.h"
#include "services/billing.h"

using platform::Value;

namespace {

class PurchaseManager : public enginetest::FreshStart {
 protected:
  void start(const char* system, bool kindle) {
    platform::settings::set("system", system);
    platform::settings::set("kindle", kindle);
    platform::device::reload();
    engine::resetModules();
    engine::requireModule(kAppConfigModule);
    engine::requireModule(engine::kPurchaseManagerModule);
    services::resetAll();
    billing = services::set<services::Billing>(std::make_unique<services::FakeBilling>());
    wall = services::set<services::OfferWall>(std::make_unique<services::FakeOfferWall>());
    engine::globalAppUser = std::make_unique<engine::User>();
    engine::PurchaseManager::coinPackages = [] {
      return Value::array({{{"product_id", "coins_small"}, {"quantity", 100}, {"price", "$0.99"}},
                           {{"product_id", "coins_small"}, {"quantity", 50}, {"price", "$0.99"}},
                           {{"product_id", "coins_big"}, {"quantity", 900}, {"price", "$4.99"}}});
    };
    engine::GOOGLE_PLAY_IAP_KEY = "a-public-key";
    platform::dialogs::reset();
  }
  void TearDown() override {
    // The build flags follow the system this test chose; the next test starts on the default one.
    platform::settings::reset();
    platform::device::reload();
    engine::resetModules();
    engine::requireModule(kAppConfigModule);
    engine::PurchaseManager::coinPackages = nullptr;
    engine::globalAppUser.reset();
    platform::dialogs::reset();
    FreshStart::TearDown();
  }
  std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const auto& c : billing->calls()) names.push_back(c.name);
    return names;
  }
  services::FakeBilling* billing = nullptr;
  services::FakeOfferWall* wall = nullptr;
};

TEST_F(PurchaseManager, InitBillingStartsTheStoreOfTheRunningSystem) {
  struct Case {
    const char* system;
    bool kindle;
    std::vector<std::string> calls;
  };
  for (const auto& c : {Case{"iOS", false, {"requestProducts", "setListeners"}},
                        Case{"Android", false, {"setListeners", "selectProvider", "checkBillingSupported", "setPublicKey"}},
                        Case{"Android", true, {"setListeners", "selectProvider", "checkBillingSupported"}}}) {
    start(c.system, c.kindle);
    engine::globalAppUser->setUserId("7");
    engine::PurchaseManager::initBilling();
    EXPECT_EQ(callNames(), c.calls) << c.system << (c.kindle ? " kindle" : "");
    if (auto* p = billing->last("selectProvider")) {
      EXPECT_EQ(p->args[0], c.kindle ? "amazon" : "google");
    }
    if (auto* r = billing->last("requestProducts")) {
      EXPECT_EQ(r->args[0], Value::array({"coins_small", "coins_small", "coins_big"}));
    }
    ASSERT_TRUE(wall->last("setUserId"));
    EXPECT_EQ(wall->last("setUserId")->args[0], "7");
  }
}

TEST_F(PurchaseManager, EarlierPurchasesAreCreditedOnlyOnceTheStoreConsumedThem) {
  start("Android", false);
  auto owned = [](std::vector<Value> purchases) {
    Value answer{{"purchaseData", Value::array()}, {"purchaseSigs", Value::array()}};
    for (auto& p : purchases) {
      answer["purchaseData"].push_back(p.dump());
      answer["purchaseSigs"].push_back("sig");
    }
    return answer.dump();
  };
  // Both packs of one id are credited; a pending purchase and the bare id credit nothing.
  billing->ownedAnswer = owned({services::ownedPurchase("coins_small.google", "t1"),
                                services::ownedPurchase("coins_big.google", "t2", 2),
                                services::ownedPurchase("coins_big", "t3")});
  engine::PurchaseManager::checkPreviousPurchases();
  EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), 150);
  EXPECT_EQ(billing->count("consumePurchase"), 2);
  ASSERT_EQ(platform::dialogs::open().size(), 2u);
  EXPECT_EQ(platform::dialogs::open()[0].title, "Coins Purchased!");
  EXPECT_EQ(platform::dialogs::open()[1].message, "You bought 50 more coins");

  billing->consumeResult = 6;  // the store refused: the purchase stays owned, uncredited
  billing->ownedAnswer = owned({services::ownedPurchase("coins_big.google", "t4")});
  engine::PurchaseManager::checkPreviousPurchases();
  EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), 150);

  for (const char* answer : {"", "not json", "{\"purchaseData\": 5}"}) {
    billing->ownedAnswer = answer;
    engine::PurchaseManager::checkPreviousPurchases();
  }
  EXPECT_EQ(engine::globalAppUser->getPremiumCurrency(), 150);
}

}  // namespace
