// The billing simulator: owned purchases until consumed, answers on the loop, and one
// set of listeners at a time.
#include "services/billing.h"

#include <gtest/gtest.h>

#include "platform/core/loop.h"

using platform::Value;

TEST(SimulatedBilling, APurchaseIsConsumedOnceAndReportsReachOnlyTheLastListeners) {
  platform::loop().reset();
  services::SimulatedBilling billing;
  billing.owned.push_back(services::ownedPurchase("coins.google", "t1"));
  Value owned = platform::parseJson(billing.getOwnedPurchases());
  ASSERT_EQ(owned["purchaseData"].size(), 1u);
  EXPECT_EQ(platform::parseJson(owned["purchaseData"][0].get<std::string>())["purchaseToken"], "t1");
  EXPECT_EQ(billing.consumePurchase("t1"), 0);
  EXPECT_NE(billing.consumePurchase("t1"), 0);
  EXPECT_TRUE(platform::parseJson(billing.getOwnedPurchases())["purchaseData"].empty());

  int first = 0, second = 0;
  services::Billing::Listeners a, b;
  a.productResponse = [&](const Value&) { ++first; };
  b.productResponse = [&](const Value& products) {
    ++second;
    EXPECT_EQ(products[0]["productIdentifier"], "coins");
  };
  billing.setListeners(a);
  billing.setListeners(b);
  billing.requestProducts({"coins"});
  EXPECT_EQ(second, 0) << "never inside the call";
  platform::loop().advance(20);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}
