#pragma once
// In-app billing of the three stores as the platform offers them:
//   App Store (iOS): product requests, payment requests, and a transaction queue that
//     reports every unfinished transaction again at each start until it is finished.
//   Google Play billing v3 (Android): a purchase launched by product id, owned purchases,
//     synchronous consumption; a purchase stays owned until consumed.
//   Amazon (the Kindle build): purchase requests, purchase-state changes (purchased,
//     cancelled, failed, refunded) each with a notification that is reported again at
//     each start until it is confirmed.
// Reports reach the game through one set of listeners, which every setListeners replaces
// whole, so that no report reaches an old listener.
//
// The desktop simulators, one per store (chosen by the device identity: iOS, Android,
// Kindle), answer on loop time and keep their unfinished transactions, owned purchases
// and unconfirmed notifications in a file of their own in the documents folder, so that
// a restart reports them again. A purchase asks the player to confirm it through a dialog
// ("Buy", "Fail", "Cancel"). Tests can make the store fail to finish, deliver twice or
// refund. The recording fake lets tests fire the listeners themselves.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "services/loop-work.h"
#include "services/recorder.h"

namespace services {

// Google Play's response codes and purchase states, as the billing service reports them.
namespace google_play {
inline constexpr int OK = 0;
inline constexpr int USER_CANCELED = 1;
inline constexpr int BILLING_UNAVAILABLE = 3;
inline constexpr int ITEM_UNAVAILABLE = 4;
inline constexpr int DEVELOPER_ERROR = 5;
inline constexpr int ERROR = 6;
inline constexpr int ITEM_ALREADY_OWNED = 7;
inline constexpr int ITEM_NOT_OWNED = 8;
inline constexpr int PURCHASED = 0;
inline constexpr int CANCELED = 1;
inline constexpr int REFUNDED = 2;
}  // namespace google_play

class Billing {
 public:
  struct Listeners {
    // App Store: {"transactionIdentifier", "productIdentifier", "state" ("purchasing",
    // "purchased", "failed", "cancelled", "restored"), "receipt"}.
    std::function<void(const platform::Value& transaction)> transaction;
    std::function<void(const platform::Value& products)> productResponse;  // null: none
    // Google Play: the response code and, for OK, the JSON array text [purchase data, signature].
    std::function<void(int responseCode, const std::string& data)> purchaseResponse;
    // Amazon: {"purchaseState" ("purchased", "cancelled", "failed", "refunded"), "productId",
    // "orderId", "userId", "notification", "payload"}.
    std::function<void(const platform::Value& change)> purchaseStateChanged;
    std::function<void(bool supported)> billingSupported;  // Android
  };
  virtual ~Billing() = default;
  virtual void setListeners(Listeners listeners) = 0;

  // App Store.
  virtual void requestProducts(const std::vector<std::string>& productIds) = 0;
  virtual void requestPayment(const std::string& productId) = 0;
  virtual void finishTransaction(const std::string& transactionId) = 0;

  // Android: "google" or "amazon"; false when the provider is not there.
  virtual bool selectProvider(const std::string& provider) = 0;
  virtual void setPublicKey(const std::string& key) = 0;
  // The answer goes to the billingSupported listener.
  virtual void checkBillingSupported() = 0;

  // Google Play. The launch answers a response code at once; the outcome comes later.
  virtual int launchPurchaseFlow(const std::string& productId, const std::string& itemType,
                                 const std::string& developerPayload) = 0;
  // {"purchaseData": [purchase-data JSON texts], "purchaseSigs": [signatures]} as text.
  virtual std::string getOwnedPurchases() = 0;
  // Synchronous; 0 when the store consumed it.
  virtual int consumePurchase(const std::string& purchaseToken) = 0;

  // Amazon.
  virtual void requestPurchase(const std::string& sku, const std::string& payload) = 0;
  // False when the store did not take the confirmation.
  virtual bool confirmNotification(const std::string& notification) = 0;

  // The simulator of the store of the running system.
  static std::unique_ptr<Billing> makeSimulator();
};

// One owned purchase in Google Play's purchase-data form.
platform::Value ownedPurchase(const std::string& productId, const std::string& token, int purchaseState = 0);

// What the three simulators share: their file, the confirm dialog, the test switches.
class SimulatedStore : public Billing {
 public:
  void setListeners(Listeners listeners) override;
  void requestProducts(const std::vector<std::string>& productIds) override;
  void requestPayment(const std::string&) override { unsupported("requestPayment"); }
  void finishTransaction(const std::string&) override { unsupported("finishTransaction"); }
  bool selectProvider(const std::string& provider) override;
  void setPublicKey(const std::string& key) override { hasKey_ = !key.empty(); }
  void checkBillingSupported() override;
  int launchPurchaseFlow(const std::string&, const std::string&, const std::string&) override;
  std::string getOwnedPurchases() override;
  int consumePurchase(const std::string&) override;
  void requestPurchase(const std::string&, const std::string&) override { unsupported("requestPurchase"); }
  bool confirmNotification(const std::string&) override;

  // Test switches. failFinish: finishing, consuming and confirming fail (the purchase
  // stays with the store). deliverTwice: every report is delivered a second time.
  bool failFinish = false;
  bool deliverTwice = false;
  std::string provider;

 protected:
  explicit SimulatedStore(std::string fileName);
  enum class Answer { Buy, Fail, Cancel };
  // The sandbox confirm dialog; the answer is handed to `done`.
  void confirm(const std::string& productId, std::function<void(Answer)> done);
  // Posts the report on the loop (twice with deliverTwice).
  void post(std::function<void()> report);
  void unsupported(const char* what);
  // The prefix and `digits` random digits: never the same twice, whatever became of the file.
  std::string newId(const char* prefix, int digits = 16);
  // The store's file: its pending entries, whole.
  void save();
  platform::Value& pending() { return state_["pending"]; }
  // Delivers every pending entry again (the start of a run).
  virtual void redeliver() {}

  Listeners listeners_;
  platform::Value state_;
  bool hasKey_ = false;
  LoopWork owner_;

 private:
  std::string fileName_;
  bool started_ = false;
};

class SimulatedAppStore : public SimulatedStore {
 public:
  SimulatedAppStore();
  void requestPayment(const std::string& productId) override;
  void finishTransaction(const std::string& transactionId) override;
  // Unfinished transactions, in the order they were made.
  const platform::Value& unfinished() { return pending(); }

 private:
  void deliver(const platform::Value& transaction);
  void redeliver() override;
};

class SimulatedGooglePlay : public SimulatedStore {
 public:
  SimulatedGooglePlay();
  int launchPurchaseFlow(const std::string& productId, const std::string& itemType,
                         const std::string& developerPayload) override;
  std::string getOwnedPurchases() override;
  int consumePurchase(const std::string& purchaseToken) override;
  // Owned purchases (purchase-data objects); tests may add their own.
  platform::Value& owned() { return pending(); }
  void addOwned(platform::Value purchase);
};

class SimulatedAmazon : public SimulatedStore {
 public:
  SimulatedAmazon();
  void requestPurchase(const std::string& sku, const std::string& payload) override;
  bool confirmNotification(const std::string& notification) override;
  // Reports the refund of an order that was bought (false: no such order).
  bool refund(const std::string& orderId);
  // Unconfirmed purchase-state changes.
  const platform::Value& unconfirmed() { return pending(); }

 private:
  void deliver(const platform::Value& change);
  void redeliver() override;
  platform::Value& orders() { return state_["orders"]; }
};

class FakeBilling : public Billing, public Recorder {
 public:
  void setListeners(Listeners listeners) override {
    record("setListeners");
    listeners_ = std::move(listeners);
  }
  void requestProducts(const std::vector<std::string>& productIds) override;
  void requestPayment(const std::string& productId) override { record("requestPayment", {productId}); }
  void finishTransaction(const std::string& id) override { record("finishTransaction", {id}); }
  bool selectProvider(const std::string& provider) override {
    record("selectProvider", {provider});
    return providerAvailable;
  }
  void setPublicKey(const std::string& key) override { record("setPublicKey", {!key.empty()}); }
  void checkBillingSupported() override { record("checkBillingSupported"); }
  int launchPurchaseFlow(const std::string& productId, const std::string& itemType,
                         const std::string& payload) override {
    record("launchPurchaseFlow", {productId, itemType, payload});
    return launchResult;
  }
  std::string getOwnedPurchases() override {
    record("getOwnedPurchases");
    return ownedAnswer;
  }
  int consumePurchase(const std::string& purchaseToken) override {
    record("consumePurchase", {purchaseToken});
    return consumeResult;
  }
  void requestPurchase(const std::string& sku, const std::string& payload) override {
    record("requestPurchase", {sku, payload});
  }
  bool confirmNotification(const std::string& notification) override {
    record("confirmNotification", {notification});
    return confirmResult;
  }
  const Listeners& listeners() const { return listeners_; }

  bool providerAvailable = true;
  std::string ownedAnswer;
  int consumeResult = 0;
  int launchResult = 0;
  bool confirmResult = true;

 private:
  Listeners listeners_;
};

}  // namespace services
