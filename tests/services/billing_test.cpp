// The three store simulators: the sandbox confirm dialog, reports on the loop to the last
// listeners only, and what is still open kept in a file that a restart reports again.
#include "services/billing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/loop.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "process-state.h"
#include "temp-folder.h"

using platform::Value;

namespace {

// Gives each test fresh services and an empty documents folder, where the simulators keep their
// open purchases. Within a test the folder stays, so building a second store object plays the part
// of a restart.
class SimulatedStores : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetServicesAndPlatform();
    platform::files::setDocumentsFolder(dir.string());
  }
  void TearDown() override {
    testsupport::resetServicesAndPlatform();
  }
  TempFolder temp{"billing"};
  // Refers into temp, so temp has to stay declared above it.
  const std::filesystem::path& dir = temp.path;
};

}  // namespace

// Each block is one run of the app: leaving it destroys the store, and the next store reads what
// the last one left in the file. The listeners in l are shared by all three runs.
TEST_F(SimulatedStores, AppStoreQueueReportsUnfinishedTransactionsAtEachStart) {
  std::vector<Value> seen;
  services::Billing::Listeners l;
  l.transaction = [&](const Value& t) { seen.push_back(t); };
  {
    services::SimulatedAppStore store;
    store.setListeners(l);
    store.requestPayment("coins");
    ASSERT_TRUE(platform::dialogs::top());
    // Answers count from 1, so answer(1) presses buttons[0].
    EXPECT_EQ(platform::dialogs::top()->buttons.size(), 3u);
    platform::dialogs::answer(1);  // Buy
    platform::loop().advance(20);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["state"], "purchased");
    EXPECT_EQ(seen[0]["productIdentifier"], "coins");
    store.requestPayment("coins");
    platform::dialogs::answer(3);  // Cancel
    platform::loop().advance(20);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["state"], "cancelled");
    // A cancelled payment is a transaction too and has to be finished. With it gone, the purchase
    // is the one entry that the next run reports.
    store.finishTransaction(seen[1]["transactionIdentifier"]);
  }
  // The next run: the unfinished purchase again, until it is finished.
  seen.clear();
  {
    services::SimulatedAppStore store;
    // Setting the listeners is enough to have unfinished transactions reported; no payment is
    // requested in this run.
    store.setListeners(l);
    platform::loop().advance(20);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["state"], "purchased");
    // With failFinish set the call leaves the transaction in the queue, so the same identifier can
    // be finished again afterwards.
    store.failFinish = true;
    store.finishTransaction(seen[0]["transactionIdentifier"]);
    EXPECT_EQ(store.unfinished().size(), 1u);
    store.failFinish = false;
    store.finishTransaction(seen[0]["transactionIdentifier"]);
    EXPECT_TRUE(store.unfinished().empty());
  }
  seen.clear();
  services::SimulatedAppStore store;
  store.setListeners(l);
  platform::loop().advance(20);
  EXPECT_TRUE(seen.empty());
}

// Follows one purchase from the dialog through a restart to its consumption. The token is declared
// outside the first block because the second store needs it to consume what the first one sold.
TEST_F(SimulatedStores, GooglePlayKeepsAPurchaseOwnedUntilConsumed) {
  std::vector<std::pair<int, std::string>> responses;
  services::Billing::Listeners l;
  l.purchaseResponse = [&](int code, const std::string& data) { responses.emplace_back(code, data); };
  std::string token;
  {
    services::SimulatedGooglePlay store;
    store.setListeners(l);
    EXPECT_EQ(store.launchPurchaseFlow("coins.google", "inapp", "coins.google"), 0);
    platform::dialogs::answer(1);
    platform::loop().advance(20);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].first, services::google_play::OK);
    // The response is JSON inside JSON: an array whose first element is a string that holds the
    // purchase data, so it has to be parsed twice.
    Value pair = platform::parseJson(responses[0].second);
    Value data = platform::parseJson(pair[0].get<std::string>());
    EXPECT_EQ(data["productId"], "coins.google");
    EXPECT_EQ(data["developerPayload"], "coins.google");
    token = data["purchaseToken"];
    // Owned and unconsumed: buying it again is refused at once.
    EXPECT_EQ(store.launchPurchaseFlow("coins.google", "inapp", ""), services::google_play::ITEM_ALREADY_OWNED);
    // Button 2 makes the purchase fail and button 3 cancels it.
    for (int answer : {2, 3}) {
      store.launchPurchaseFlow("other.google", "inapp", "");
      platform::dialogs::answer(answer);
    }
    platform::loop().advance(20);
    // Four responses: the purchase, the refused second attempt, the failure and the cancel. The
    // refusal is returned by the call and also reported to the listener, which is why the failure
    // sits at index 2.
    ASSERT_EQ(responses.size(), 4u);
    EXPECT_EQ(responses[2].first, services::google_play::ERROR);
    EXPECT_EQ(responses[3].first, services::google_play::USER_CANCELED);
  }
  services::SimulatedGooglePlay store;
  Value owned = platform::parseJson(store.getOwnedPurchases());
  // The new store knows of the purchase from the file alone.
  ASSERT_EQ(owned["purchaseData"].size(), 1u);
  store.failFinish = true;
  // A failed consume keeps the item owned, so the retry with the same token works. After that
  // success the token is spent, and a third try finds nothing.
  EXPECT_NE(store.consumePurchase(token), 0);
  store.failFinish = false;
  EXPECT_EQ(store.consumePurchase(token), 0);
  EXPECT_EQ(store.consumePurchase(token), services::google_play::ITEM_NOT_OWNED);
  EXPECT_TRUE(platform::parseJson(store.getOwnedPurchases())["purchaseData"].empty());
}

// The confirm dialog stays open when its store goes; its answer then reaches nobody.
TEST_F(SimulatedStores, AStoreThatWentAwayHearsNoAnswerOfItsDialog) {
  int reports = 0;
  services::Billing::Listeners l;
  l.transaction = [&](const Value&) { ++reports; };
  {
    services::SimulatedAppStore store;
    store.setListeners(l);
    store.requestPayment("coins");
  }
  ASSERT_TRUE(platform::dialogs::top());
  // The dialog belongs to the platform and not to the store, so it can still be answered and
  // returns true.
  EXPECT_TRUE(platform::dialogs::answer(1));
  platform::loop().advance(20);
  EXPECT_EQ(reports, 0);
  // Not even a queued call may remain, as it would run later against a destroyed store.
  EXPECT_EQ(platform::loop().queuedCount(), 0u);
}

// Covers a store that may send the same notification more than once and repeats it on each run
// until confirmed. Purchase and refund are separate notifications, each needing its own
// confirmation.
TEST_F(SimulatedStores, AmazonReportsUntilConfirmedAndRefundsAnOrderOnce) {
  std::vector<Value> seen;
  services::Billing::Listeners l;
  l.purchaseStateChanged = [&](const Value& c) { seen.push_back(c); };
  services::SimulatedAmazon store;
  store.deliverTwice = true;
  store.setListeners(l);
  store.requestPurchase("coins.google", "coins.google");
  platform::dialogs::answer(1);
  platform::loop().advance(20);
  ASSERT_EQ(seen.size(), 2u);
  // Both deliveries carry the same notification id, by which a listener can recognise the repeat.
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]["purchaseState"], "purchased");
  EXPECT_EQ(seen[0]["payload"], "coins.google");
  // One confirmation settles both deliveries; the second call finds nothing open and returns
  // false.
  EXPECT_TRUE(store.confirmNotification(seen[0]["notification"]));
  EXPECT_FALSE(store.confirmNotification(seen[0]["notification"]));
  store.deliverTwice = false;
  // The order can still be refunded after its purchase was confirmed, but only once.
  EXPECT_TRUE(store.refund(seen[0]["orderId"]));
  EXPECT_FALSE(store.refund(seen[0]["orderId"]));
  platform::loop().advance(20);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2]["purchaseState"], "refunded");
  EXPECT_EQ(seen[2]["productId"], "coins.google");
  // Unconfirmed, the refund comes again with the next run.
  services::SimulatedAmazon next;
  // The purchase was confirmed above and the refund was not, so exactly one report is left for
  // this store.
  seen.clear();
  next.setListeners(l);
  platform::loop().advance(20);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["purchaseState"], "refunded");
}

TEST_F(SimulatedStores, ReportsReachOnlyTheLastListenersAndNeverInsideTheCall) {
  services::SimulatedGooglePlay billing;
  int first = 0, second = 0;
  services::Billing::Listeners a, b;
  a.productResponse = [&](const Value&) { ++first; };
  b.productResponse = [&](const Value& products) {
    ++second;
    EXPECT_EQ(products[0]["productIdentifier"], "coins");
  };
  billing.setListeners(a);
  // A second call replaces the whole set of listeners; the two are not merged.
  billing.setListeners(b);
  billing.requestProducts({"coins"});
  // The count is still zero right after the request, as the answer waits for the loop to run.
  EXPECT_EQ(second, 0);
  platform::loop().advance(20);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // A store that goes while its dialog is open: the answer does nothing.
  auto gone = std::make_unique<services::SimulatedAppStore>();
  gone->requestPayment("coins");
  // Destroys the store while its dialog is open. It had no listeners, so what counts here is that
  // the answer does not touch the destroyed object.
  gone.reset();
  platform::dialogs::answer(1);
  platform::loop().advance(20);
}
