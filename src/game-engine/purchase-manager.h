#pragma once
// The purchase manager, as far as start-up needs it: billing started on the store of the
// running system, paid purchases that were never consumed settled, and the credit of a
// coin pack. The class is the one instance of the run.
#include <functional>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kPurchaseManagerModule;

class PurchaseManager {
 public:
  // Asks the App Store for the packs' products (iOS), hands the offer wall the user id,
  // and registers the store's listeners, replacing those of an earlier call; on Android
  // selects Google Play (with its key) or Amazon on the Kindle build.
  static void initBilling(std::function<void()> callback = nullptr);
  // Consumes every owned purchase in the purchased state and credits it once consumed.
  static void checkPreviousPurchases();
  // Credits every pack whose store product id is productId.
  static void processTransactionSuccessful(const std::string& productId, const Value& transaction = Value(),
                                           const Value& purchaseData = Value(), const Value& signature = Value());

  static void onPaymentQueueTransaction(const Value& transaction);
  static void onProductRequestResponse(const Value& products);
  static void onPurchaseResponseReceived(int responseCode, const std::string& data);
  static void onBillingSupported(bool supported);

  // A pack's id at the store: the bare product_id on iOS, with ".google" elsewhere.
  static std::string storeProductId(const Value& pack);
  static Value getProductPrice(const std::string& productId, const Value& def);
  static std::string getCurrencyCode(const std::string& productId);

  // The coin packs (the game's coinPurchaseData), read at each use.
  static inline std::function<Value()> coinPackages;
  // The App Store's last product list; absent before its first answer.
  static inline std::optional<Value> products;
  static inline std::function<void()> callback;

  static void reset();

 private:
  // Google Play purchase data in the purchased state: consumed, then credited.
  static void consumeAndCredit(const std::string& dataText, const Value& signature);
};

}  // namespace engine
