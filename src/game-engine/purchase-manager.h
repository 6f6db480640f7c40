#pragma once
// The purchase manager: coin packs sold through the store of the running system (App
// Store on iOS, Google Play on Android, Amazon on the Kindle build), credited once per
// store delivery, recorded with the maker's server and the ad network, refunded on
// Amazon's report; the store's prices for the coin store; the offer wall. The class is
// the one instance of the run.
//
// A payment is credited exactly once: every delivery is keyed by the store's own id in
// the purchase ledger, saved with the player record in one atomic write, and the order is
// always credit, save to disk, then tell the store (finish, consume, confirm), so that a
// kill at any point ends, after a restart, with the coins credited once. A delivery whose
// product matches no coin pack is left with the store, which delivers it again. Deliveries
// that arrive before the player is known on the server wait for checkPreviousPurchases.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "game-engine/purchase-ledger.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kPurchaseManagerModule;

// The saved section of "user.dat" that holds the ledger.
inline constexpr char PURCHASE_LEDGER_SECTION[] = "purchases";

class PurchaseManager {
 public:
  // Asks the App Store for the packs' products (iOS), hands the offer wall the user id,
  // and registers the store's listeners, replacing those of an earlier call; on Android
  // selects Google Play (with its key) or Amazon on the Kindle build.
  static void initBilling(std::function<void()> callback = nullptr);
  // The player is known on the server: waiting deliveries are settled, then every owned
  // Google purchase in the purchased state.
  static void checkPreviousPurchases();
  // Starts the store purchase of a pack; the outcome comes through the store callbacks.
  static void packageButtonPressed(const Value& pack);
  // Credits every pack whose store product id is productId. With a store id, a delivery
  // credited before credits nothing. True when coins were credited now.
  static bool processTransactionSuccessful(const std::string& productId, const Value& transaction = Value(),
                                           const Value& purchaseData = Value(), const Value& signature = Value(),
                                           const std::string& storeId = "", const std::string& store = "");
  // Takes back what the order credited (without an order id, or for an order not in the
  // ledger: every matching pack's quantity), at most once per order.
  static void processRefundSuccessful(const std::string& productId, const std::string& orderId = "");

  static void onPaymentQueueTransaction(const Value& transaction);
  static void onProductRequestResponse(const Value& products);
  static void onPurchaseResponseReceived(int responseCode, const std::string& data);
  static void onPurchaseStateChanged(const Value& change);
  static void onBillingSupported(bool supported);

  // A pack's id at the store: the bare product_id on iOS, with ".google" elsewhere.
  static std::string storeProductId(const Value& pack);
  static Value getFormattedPrice(const std::string& productId, const Value& def);
  static Value getProductPrice(const std::string& productId, const Value& def);
  static std::string getCurrencyCode(const std::string& productId);
  static void tapjoyButtonTouch();

  static PurchaseLedger ledger();

  // The coin packs (the game's coinPurchaseData), read at each use.
  static inline std::function<Value()> coinPackages;
  // The App Store's last product list; absent before its first answer.
  static inline std::optional<Value> products;
  static inline std::function<void()> callback;

  static void reset();

 private:
  struct Delivery {
    std::string store, storeId, productId;
    Value transaction, purchaseData, signature;
    std::function<void()> tellStore;
    bool refund = false;  // Amazon's refunded state
  };
  static void deliver(Delivery d);
  static void settle(const Delivery& d);
  static void settleGooglePurchase(const std::string& dataText, const Value& signature);
  static void saveLedger(const PurchaseLedger& l);

  static inline bool playerKnown_ = false;
  static inline std::vector<Delivery> waiting_;
};

}  // namespace engine
