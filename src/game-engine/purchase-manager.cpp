#include "game-engine/purchase-manager.h"

#include <cmath>

#include "app-config.h"
#include "game-engine/application.h"
#include "game-engine/application-globals.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "services/ads.h"
#include "services/billing.h"
#include "services/registry.h"

namespace engine {

namespace {
constexpr int kGooglePlayOk = 0;
constexpr int kPurchased = 0;  // Google Play's purchase state

void load() { PurchaseManager::reset(); }

Value packs() {
  Value list = PurchaseManager::coinPackages ? PurchaseManager::coinPackages() : Value();
  return list.is_array() ? list : Value::array();
}

const Value* findProduct(const std::string& productId) {
  if (!PurchaseManager::products || !PurchaseManager::products->is_array()) return nullptr;
  for (const auto& p : *PurchaseManager::products)
    if (platform::scalarText(platform::member(p, "productIdentifier")) == productId) return &p;
  return nullptr;
}

std::string withoutDollar(const Value& v) {
  std::string text = platform::scalarText(v);
  std::erase(text, '$');
  return text;
}
}  // namespace

constinit const Module kPurchaseManagerModule{"game-engine/purchase-manager", {}, &load};

void PurchaseManager::reset() {
  products.reset();
  callback = nullptr;
}

std::string PurchaseManager::storeProductId(const Value& pack) {
  std::string id = platform::scalarText(platform::member(pack, "product_id"));
  return platform::device::isIOS() ? id : id + ".google";
}

void PurchaseManager::initBilling(std::function<void()> cb) {
  callback = std::move(cb);
  std::vector<std::string> ids;
  for (const auto& pack : packs()) ids.push_back(platform::scalarText(platform::member(pack, "product_id")));
  auto* billing = services::get<services::Billing>();
  bool ios = platform::device::isIOS();
  if (ios && billing) billing->requestProducts(ids);
  if (auto* wall = services::get<services::OfferWall>()) {
    auto id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
    wall->setUserId(id.value_or(""));
  }
  if (!billing) return platform::log("PurchaseManager: no billing on this system");
  services::Billing::Listeners l;
  if (ios) {
    l.transaction = &onPaymentQueueTransaction;
    l.productResponse = &onProductRequestResponse;
    billing->setListeners(std::move(l));
    return;
  }
  l.billingSupported = &onBillingSupported;
  l.purchaseResponse = &onPurchaseResponseReceived;
  billing->setListeners(std::move(l));
  if (KINDLE) {
    billing->selectProvider("amazon");
    billing->checkBillingSupported();
    return;
  }
  if (billing->selectProvider("google"))
    billing->checkBillingSupported();
  else
    platform::log("PurchaseManager: Google Play billing could not be selected");
  billing->setPublicKey(GOOGLE_PLAY_IAP_KEY);
}

void PurchaseManager::checkPreviousPurchases() {
  auto* billing = services::get<services::Billing>();
  if (!billing) return;
  Value answer = platform::parseJson(billing->getOwnedPurchases());
  const Value& data = platform::member(answer, "purchaseData");
  if (!data.is_array()) return platform::log("PurchaseManager: no owned purchases to settle");
  const Value& sigs = platform::member(answer, "purchaseSigs");
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!data[i].is_string()) continue;
    Value sig = sigs.is_array() && i < sigs.size() ? sigs[i] : Value();
    consumeAndCredit(data[i].get<std::string>(), sig);
  }
}

void PurchaseManager::consumeAndCredit(const std::string& dataText, const Value& signature) {
  Value purchase = platform::parseJson(dataText);
  if (!purchase.is_object() || platform::getInt(purchase, "purchaseState", -1) != kPurchased) return;
  auto* billing = services::get<services::Billing>();
  if (!billing) return;
  int result = billing->consumePurchase(platform::scalarText(platform::member(purchase, "purchaseToken")));
  if (result != kGooglePlayOk) return platform::log("PurchaseManager: consumption failed", result);
  processTransactionSuccessful(platform::scalarText(platform::member(purchase, "productId")), Value(), dataText,
                               signature);
}

void PurchaseManager::processTransactionSuccessful(const std::string& productId, const Value& transaction,
                                                   const Value& purchaseData, const Value& signature) {
  for (const auto& pack : packs()) {
    if (storeProductId(pack) != productId || !globalAppUser) continue;
    double quantity = platform::getNumber(pack, "quantity", 0);
    globalAppUser->addPremiumCurrency(quantity);
    if (application) {
      application->saveUserToDisk(globalAppUser.get());
      application->saveUserToServer(globalAppUser.get());
    }
    std::string message = StringManager::getString("COIN_PURCHASE_DIALOG_MESSAGE_START", "You bought ") +
                          platform::scalarText(pack["quantity"]) +
                          StringManager::getString("COIN_PURCHASE_DIALOG_MESSAGE_END", " more coins");
    platform::dialogs::show(StringManager::getString("COIN_PURCHASE_DIALOG_TITLE", "Coins Purchased!"), message,
                            {StringManager::getString("COIN_PURCHASE_DIALOG_ACCEPT", "OK")}, false,
                            [](const platform::dialogs::Result&) {});
    std::string bare = platform::scalarText(platform::member(pack, "product_id"));
    Value price = getProductPrice(bare, platform::member(pack, "price"));
    if (track) track->logInAppPurchase(productId, pack["quantity"], price, getCurrencyCode(bare));
    auto* ads = services::get<services::AdNetwork>();
    if (!ads || KINDLE) continue;
    Value report{{"subtext", platform::member(pack, "subtext")}, {"description", platform::member(pack, "description")}};
    if (platform::device::isIOS()) {
      Value receipt = platform::member(transaction, "receipt");
      report["receipt"] = receipt.is_null() ? Value("dummy") : receipt;
      report["price"] = platform::member(pack, "price");
      report["currencyCode"] = platform::member(pack, "currencyCode");
      report["productId"] = bare;
    } else {
      report["price"] = platform::scalarText(platform::member(pack, "price"));
      report["currencyCode"] = "USD";
      report["productId"] = productId;
      report["purchaseData"] = purchaseData;
      report["signature"] = signature;
    }
    ads->trackPurchase(report);
  }
  if (track) track->logEventWithParam(PURCHASE_COMPLETE_EVENT, productId);
}

void PurchaseManager::onPaymentQueueTransaction(const Value& transaction) {
  std::string state = platform::scalarText(platform::member(transaction, "state"));
  std::string productId = platform::scalarText(platform::member(transaction, "productIdentifier"));
  if (state == "purchased") return processTransactionSuccessful(productId, transaction);
  if (state == "cancelled" && track) track->logEventWithParam(PURCHASE_CANCELED_EVENT, productId);
}

void PurchaseManager::onProductRequestResponse(const Value& list) {
  if (!list.is_array()) return products.reset();
  Value rounded = list;
  for (auto& p : rounded)
    if (p.is_object() && p.contains("price") && p["price"].is_number())
      p["price"] = std::floor(p["price"].get<double>() * 100 + 0.5) / 100;
  products = rounded;
}

void PurchaseManager::onPurchaseResponseReceived(int responseCode, const std::string& data) {
  if (KINDLE) return;
  if (responseCode != kGooglePlayOk) return platform::log("PurchaseManager: purchase response", responseCode);
  Value pair = platform::parseJson(data);
  if (!pair.is_array() || pair.empty() || !pair[0].is_string()) return;
  consumeAndCredit(pair[0].get<std::string>(), pair.size() > 1 ? pair[1] : Value());
}

void PurchaseManager::onBillingSupported(bool supported) { platform::log("PurchaseManager: billing supported", supported); }

Value PurchaseManager::getProductPrice(const std::string& productId, const Value& def) {
  if (const Value* p = findProduct(productId); p && p->contains("price")) return (*p)["price"];
  return withoutDollar(def);
}

std::string PurchaseManager::getCurrencyCode(const std::string& productId) {
  if (const Value* p = findProduct(productId); p && p->contains("currencyCode"))
    return platform::scalarText((*p)["currencyCode"]);
  return "USD";
}

}  // namespace engine
