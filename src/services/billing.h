#pragma once
// In-app billing as the platform offers it: the App Store on iOS (product requests,
// transactions), Google Play or Amazon on Android (a provider chosen by name, owned
// purchases, consumption). Reports reach the game through one set of listeners, which
// every setListeners replaces whole, so that no report is ever delivered twice.
// The desktop simulator answers on loop time and keeps owned purchases until they are
// consumed; the recording fake lets tests fire the listeners themselves.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "services/loop-work.h"
#include "services/recorder.h"

namespace services {

class Billing {
 public:
  struct Listeners {
    std::function<void(const platform::Value& transaction)> transaction;    // App Store
    std::function<void(const platform::Value& products)> productResponse;   // App Store; null: none
    std::function<void(int responseCode, const std::string& data)> purchaseResponse;  // Google Play
    std::function<void(const platform::Value& change)> purchaseStateChanged;          // Amazon
    std::function<void(bool supported)> billingSupported;                             // Android
  };
  virtual ~Billing() = default;
  virtual void setListeners(Listeners listeners) = 0;
  virtual void requestProducts(const std::vector<std::string>& productIds) = 0;
  // "google" or "amazon"; false when the provider is not there.
  virtual bool selectProvider(const std::string& provider) = 0;
  virtual void setPublicKey(const std::string& key) = 0;
  // The answer goes to the billingSupported listener.
  virtual void checkBillingSupported() = 0;
  // {"purchaseData": [purchase-data JSON texts], "purchaseSigs": [signatures]} as text.
  virtual std::string getOwnedPurchases() = 0;
  // Synchronous; 0 when the store consumed it.
  virtual int consumePurchase(const std::string& purchaseToken) = 0;
  static std::unique_ptr<Billing> makeSimulator();
};

// One owned purchase in Google Play's purchase-data form.
platform::Value ownedPurchase(const std::string& productId, const std::string& token, int purchaseState = 0);

class SimulatedBilling : public Billing {
 public:
  void setListeners(Listeners listeners) override { listeners_ = std::move(listeners); }
  void requestProducts(const std::vector<std::string>& productIds) override;
  bool selectProvider(const std::string& provider) override;
  void setPublicKey(const std::string& key) override { hasKey_ = !key.empty(); }
  void checkBillingSupported() override;
  std::string getOwnedPurchases() override;
  int consumePurchase(const std::string& purchaseToken) override;

  // Purchases paid and not yet consumed (purchase-data objects).
  std::vector<platform::Value> owned;
  std::string provider;

 private:
  Listeners listeners_;
  bool hasKey_ = false;
  LoopWork owner_;
};

class FakeBilling : public Billing, public Recorder {
 public:
  void setListeners(Listeners listeners) override {
    record("setListeners");
    listeners_ = std::move(listeners);
  }
  void requestProducts(const std::vector<std::string>& productIds) override;
  bool selectProvider(const std::string& provider) override {
    record("selectProvider", {provider});
    return providerAvailable;
  }
  void setPublicKey(const std::string& key) override { record("setPublicKey", {!key.empty()}); }
  void checkBillingSupported() override { record("checkBillingSupported"); }
  std::string getOwnedPurchases() override {
    record("getOwnedPurchases");
    return ownedAnswer;
  }
  int consumePurchase(const std::string& purchaseToken) override {
    record("consumePurchase", {purchaseToken});
    return consumeResult;
  }
  const Listeners& listeners() const { return listeners_; }

  bool providerAvailable = true;
  std::string ownedAnswer;
  int consumeResult = 0;

 private:
  Listeners listeners_;
};

}  // namespace services
