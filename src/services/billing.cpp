#include "services/billing.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/loop.h"

namespace services {

std::unique_ptr<Billing> Billing::makeSimulator() { return std::make_unique<SimulatedBilling>(); }

platform::Value ownedPurchase(const std::string& productId, const std::string& token, int purchaseState) {
  return {{"productId", productId}, {"purchaseState", purchaseState}, {"purchaseToken", token}};
}

void SimulatedBilling::requestProducts(const std::vector<std::string>& productIds) {
  platform::Value products = platform::Value::array();
  for (const auto& id : productIds)
    products.push_back({{"productIdentifier", id}, {"price", 0.99}, {"localizedPrice", "$0.99"}, {"currencyCode", "USD"}});
  platform::loop().postService(
      [this, products] {
        if (listeners_.productResponse) listeners_.productResponse(products);
      },
      owner_.id);
}

bool SimulatedBilling::selectProvider(const std::string& name) {
  provider = name;
  return name == "google" || name == "amazon";
}

void SimulatedBilling::checkBillingSupported() {
  platform::loop().postService(
      [this] {
        if (listeners_.billingSupported) listeners_.billingSupported(!provider.empty());
      },
      owner_.id);
}

std::string SimulatedBilling::getOwnedPurchases() {
  platform::Value answer{{"purchaseData", platform::Value::array()}, {"purchaseSigs", platform::Value::array()}};
  for (const auto& p : owned) {
    answer["purchaseData"].push_back(p.dump());
    answer["purchaseSigs"].push_back(hasKey_ ? "simulated-signature" : "");
  }
  return answer.dump();
}

int SimulatedBilling::consumePurchase(const std::string& purchaseToken) {
  auto it = std::find_if(owned.begin(), owned.end(), [&](const platform::Value& p) {
    return p.value("purchaseToken", std::string()) == purchaseToken;
  });
  if (it == owned.end()) return 8;  // item not owned
  owned.erase(it);
  return 0;
}

void FakeBilling::requestProducts(const std::vector<std::string>& productIds) {
  platform::Value ids = platform::Value::array();
  for (const auto& id : productIds) ids.push_back(id);
  record("requestProducts", {ids});
}

}  // namespace services
