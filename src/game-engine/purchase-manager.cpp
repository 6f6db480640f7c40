/*
 * Turns store callbacks into coins on the player's balance. Each store's callback builds a
 * Delivery holding the store's id and a tellStore function, and passes it to deliver, which queues
 * it until checkPreviousPurchases has run and otherwise hands it to settle. settle consults the
 * saved ledger, credits or refunds, and calls tellStore last. The remaining functions start
 * purchases and answer price questions from the last product list, with the pack's own values as
 * fallback.
 */
#include "game-engine/purchase-manager.h"

#include <cmath>

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/build-settings.h"
#include "game-engine/player-saves.h"
#include "game-engine/string-manager.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/kill-point.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "services/ads.h"
#include "services/billing.h"
#include "services/registry.h"

namespace engine {

namespace gp = services::google_play;
using platform::member;
using platform::scalarText;

namespace {

void load() { PurchaseManager::reset(); }

Value packs() {
  // An unset hook or a non-array answer becomes an empty array, so callers loop without checking.
  Value list = PurchaseManager::coinPackages ? PurchaseManager::coinPackages() : Value();
  return list.is_array() ? list : Value::array();
}

// Takes the bare product id, without ".google". The result points into products and is valid until
// the next product response or reset.
const Value* findProduct(const std::string& productId) {
  if (!PurchaseManager::products || !PurchaseManager::products->is_array()) return nullptr;
  for (const auto& p : *PurchaseManager::products)
    if (scalarText(member(p, "productIdentifier")) == productId) return &p;
  return nullptr;
}

std::string withoutDollar(const Value& v) {
  std::string text = scalarText(v);
  // "$4.99" becomes "4.99".
  std::erase(text, '$');
  return text;
}

// The packs a delivery of productId credits: those of that store product id with a
// numeric quantity (a pack without one credits nothing and is logged).
std::vector<Value> matchingPacks(const std::string& productId) {
  std::vector<Value> out;
  for (const auto& pack : packs()) {
    // Both sides are in the store's form: off iOS a pack with product_id "coins_a" matches a
    // delivery of "coins_a.google".
    if (PurchaseManager::storeProductId(pack) != productId) continue;
    if (!member(pack, "quantity").is_number()) {
      platform::log("PurchaseManager: a coin pack without a numeric quantity credits nothing", productId);
      continue;
    }
    out.push_back(pack);
  }
  if (out.size() > 1) platform::log("PurchaseManager: configuration warning: several coin packs on one product id", productId);
  return out;
}

void logEvent(const char* name, const std::string& param) {
  if (track) track->logEventWithParam(name, param);
}

void saveToServer() {
  if (application && globalAppUser) application->saveUserToServer(globalAppUser.get());
}

void showPurchaseDialog(const Value& quantity) {
  std::string message = StringManager::getString("COIN_PURCHASE_DIALOG_MESSAGE_START", "You bought ") +
                        scalarText(quantity) +
                        StringManager::getString("COIN_PURCHASE_DIALOG_MESSAGE_END", " more coins");
  platform::dialogs::show(StringManager::getString("COIN_PURCHASE_DIALOG_TITLE", "Coins Purchased!"), message,
                          {StringManager::getString("COIN_PURCHASE_DIALOG_ACCEPT", "OK")}, false,
                          [](const platform::dialogs::Result&) {});
}

// The server's purchase record and the ad network's purchase tracking of one pack.
void reportPurchase(const Value& pack, const std::string& productId, const Value& transaction, const Value& purchaseData,
                    const Value& signature) {
  // Products are listed under the bare id, so price and currency are looked up with it, while
  // productId is the id the store delivered.
  std::string bare = scalarText(member(pack, "product_id"));
  Value price = PurchaseManager::getProductPrice(bare, member(pack, "price"));
  // pack is const, so reading "quantity" needs the key to exist; matchingPacks lets through only
  // packs that have it as a number.
  if (track) track->logInAppPurchase(productId, pack["quantity"], price, PurchaseManager::getCurrencyCode(bare));
  auto* ads = services::get<services::AdNetwork>();
  // The Kindle build stops here: its purchase reaches track but not the ad network.
  if (!ads || KINDLE) return;
  Value report{{"subtext", member(pack, "subtext")}, {"description", member(pack, "description")}};
  if (platform::device::isIOS()) {
    Value receipt = member(transaction, "receipt");
    // A transaction without a receipt is reported with this fixed text in its place.
    report["receipt"] = receipt.is_null() ? Value("dummy") : receipt;
    report["price"] = member(pack, "price");
    report["currencyCode"] = member(pack, "currencyCode");
    report["productId"] = bare;
  } else {
    report["price"] = scalarText(member(pack, "price"));
    report["currencyCode"] = "USD";
    report["productId"] = productId;
    report["purchaseData"] = purchaseData;
    report["signature"] = signature;
  }
  ads->trackPurchase(report);
}

// Looked up at each use and null where the system has no billing, so every caller checks it.
services::Billing* billing() { return services::get<services::Billing>(); }

}  // namespace

constinit const Module kPurchaseManagerModule{"game-engine/purchase-manager", {&kPlayerSavesModule}, &load};

void PurchaseManager::reset() {
  // Waiting deliveries are dropped without telling their store, and new ones wait again until
  // checkPreviousPurchases. coinPackages is kept.
  products.reset();
  callback = nullptr;
  playerKnown_ = false;
  waiting_.clear();
}

PurchaseLedger PurchaseManager::ledger() {
  // Parsed afresh on each call, so the caller holds a copy, and its changes count only after
  // saveLedger.
  return PurchaseLedger::fromJson(PlayerSaves::savedSection(PURCHASE_LEDGER_SECTION));
}

// The ledger is a saved section: it lands in the same atomic write as the record.
void PurchaseManager::saveLedger(const PurchaseLedger& l) {
  // The section has to be set before the save, or the write would carry the old ledger. With no
  // current user only the section is set.
  PlayerSaves::setSavedSection(PURCHASE_LEDGER_SECTION, l.toJson());
  if (globalAppUser) PlayerSaves::saveUserToDisk(globalAppUser.get());
}

std::string PurchaseManager::storeProductId(const Value& pack) {
  std::string id = scalarText(member(pack, "product_id"));
  // The suffix depends on iOS alone, so the Kindle build's ids carry ".google" as well.
  return platform::device::isIOS() ? id : id + ".google";
}

void PurchaseManager::initBilling(std::function<void()> cb) {
  callback = std::move(cb);
  std::vector<std::string> ids;
  for (const auto& pack : packs()) ids.push_back(scalarText(member(pack, "product_id")));
  auto* b = billing();
  bool ios = platform::device::isIOS();
  if (ios && b) b->requestProducts(ids);
  // Done before the check for billing, so the offer wall gets its user id even where nothing can
  // be bought.
  if (auto* wall = services::get<services::OfferWall>()) {
    auto id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
    wall->setUserId(id.value_or(""));
  }
  if (!b) return platform::log("PurchaseManager: no billing on this system");
  services::Billing::Listeners l;
  if (ios) {
    l.transaction = &onPaymentQueueTransaction;
    l.productResponse = &onProductRequestResponse;
    b->setListeners(std::move(l));
    return;
  }
  l.billingSupported = &onBillingSupported;
  l.purchaseResponse = &onPurchaseResponseReceived;
  l.purchaseStateChanged = &onPurchaseStateChanged;
  // Listeners are in place before a provider is selected and asked for support, so its answer
  // finds a receiver.
  b->setListeners(std::move(l));
  if (KINDLE) {
    b->selectProvider("amazon");
    b->checkBillingSupported();
    return;
  }
  if (b->selectProvider("google"))
    b->checkBillingSupported();
  else
    platform::log("PurchaseManager: Google Play billing could not be selected");
  b->setPublicKey(GOOGLE_PLAY_IAP_KEY);
}

void PurchaseManager::packageButtonPressed(const Value& pack) {
  std::string bare = scalarText(member(pack, "product_id"));
  // Logged before billing is looked up, so a press counts as a request even when no purchase can
  // start.
  logEvent(PURCHASE_REQUEST_EVENT, bare);
  auto* b = billing();
  if (!b) return platform::log("PurchaseManager: no billing on this system");
  if (platform::device::isIOS()) return b->requestPayment(bare);
  std::string id = storeProductId(pack);
  if (KINDLE) return b->requestPurchase(id, id);
  // The code is only logged; coins come solely through onPurchaseResponseReceived or the later
  // check of owned purchases.
  int code = b->launchPurchaseFlow(id, "inapp", id);
  platform::log("PurchaseManager: purchase launched", id, code);
}

// ---------------------------------------------------------------- deliveries

void PurchaseManager::deliver(Delivery d) {
  if (d.storeId.empty()) {
    // Without the store's id a credit could not be kept from repeating.
    platform::log("PurchaseManager: a delivery without the store's id is left with the store", d.productId);
    return;
  }
  if (!playerKnown_) {
    platform::log("PurchaseManager: delivery waits for the player", d.productId);
    // The store may repeat a delivery while it waits. The first copy is kept; a refund counts as
    // different from the purchase of the same order, so both wait and are settled in order of
    // arrival.
    for (const auto& w : waiting_)
      if (w.storeId == d.storeId && w.refund == d.refund) return;
    waiting_.push_back(std::move(d));
    return;
  }
  settle(d);
}

void PurchaseManager::settle(const Delivery& d) {
  if (d.refund) {
    // A refund applied earlier changes nothing the second time, but the store is still told, so
    // that it can stop repeating it.
    processRefundSuccessful(d.productId, d.storeId);
    if (d.tellStore) d.tellStore();
    return;
  }
  // Credit (saved with the ledger), then tell the store; a redelivery is only told again.
  bool done = ledger().isCredited(d.storeId) ||
              processTransactionSuccessful(d.productId, d.transaction, d.purchaseData, d.signature, d.storeId, d.store);
  if (!done) return platform::log("PurchaseManager: purchase left with the store", d.productId);
  // Between credit and report the ledger already names the delivery, so a stop here leads to a
  // redelivery that is only told again.
  platform::killPoint("purchase-credited");
  if (d.tellStore) d.tellStore();
  platform::killPoint("purchase-told");
}

bool PurchaseManager::processTransactionSuccessful(const std::string& productId, const Value& transaction,
                                                   const Value& purchaseData, const Value& signature,
                                                   const std::string& storeId, const std::string& store) {
  PurchaseLedger l = ledger();
  // Without a store id there is nothing to compare with: the call credits each time and leaves no
  // ledger entry.
  const bool keyed = !storeId.empty();
  if (keyed && l.isCredited(storeId)) return false;
  // Taken before the ledger changes, so the complete event is logged once per store id. A delivery
  // first seen without a pack logs it then; when a later redelivery is credited, it is not logged
  // again.
  const bool firstSeen = !keyed || !l.find(storeId);
  // Having no current user is treated like having no matching pack: noted as seen, and left with
  // the store.
  std::vector<Value> matched = globalAppUser ? matchingPacks(productId) : std::vector<Value>{};
  if (matched.empty()) {
    platform::log("PurchaseManager: no coin pack for the product", productId);
    if (keyed && firstSeen) {
      l.noteSeen(storeId, store, productId);
      saveLedger(l);
    }
    if (firstSeen) logEvent(PURCHASE_COMPLETE_EVENT, productId);
    return false;
  }
  // All matching packs count: two of 100 and 500 on one product id add 600, and the ledger keeps
  // that sum for a refund.
  double coins = 0;
  for (const auto& pack : matched) {
    double quantity = pack["quantity"].get<double>();
    globalAppUser->addPremiumCurrency(quantity);
    coins += quantity;
  }
  // The coins and the ledger land in one write, before the store hears of it.
  if (keyed) l.noteCredited(storeId, store, productId, coins);
  // A match implies a current user, so saveLedger writes the new balance together with the entry.
  // Without a key, the record is saved on its own.
  if (keyed) saveLedger(l);
  else if (application) application->saveUserToDisk(globalAppUser.get());
  saveToServer();
  // A second loop, so that dialogs and reports start only after the coins of every pack are on
  // disk.
  for (const auto& pack : matched) {
    showPurchaseDialog(pack["quantity"]);
    reportPurchase(pack, productId, transaction, purchaseData, signature);
  }
  if (firstSeen) logEvent(PURCHASE_COMPLETE_EVENT, productId);
  return true;
}

void PurchaseManager::processRefundSuccessful(const std::string& productId, const std::string& orderId) {
  PurchaseLedger l = ledger();
  // Points into l, so l must outlive its use; the amount is read before noteRefunded changes the
  // entry.
  const PurchaseLedger::Entry* entry = orderId.empty() ? nullptr : l.find(orderId);
  if (entry && entry->refunded) return platform::log("PurchaseManager: refund already applied", orderId);
  logEvent(PURCHASE_REFUND_EVENT, productId);
  if (!globalAppUser) return;
  double coins = 0;
  if (entry) {
    // The recorded amount counts, not today's packs: an order credited with 500 loses 500 even if
    // its pack now holds 800. An order seen but never credited loses 0.
    coins = entry->coins;
  } else {
    for (const auto& pack : matchingPacks(productId)) coins += pack["quantity"].get<double>();
  }
  // No floor: coins already spent leave a negative balance.
  globalAppUser->subtractPremiumCurrency(coins);
  if (!orderId.empty()) {
    l.noteRefunded(orderId, productId);
    saveLedger(l);
  } else if (application) {
    application->saveUserToDisk(globalAppUser.get());
  }
  saveToServer();
}

void PurchaseManager::checkPreviousPurchases() {
  // Set first, because settleGooglePurchase below goes through deliver, which would otherwise
  // queue the purchases again.
  playerKnown_ = true;
  std::vector<Delivery> waiting;
  // Emptying the member before settling means a second call does not settle the same deliveries
  // again.
  waiting.swap(waiting_);
  for (const auto& d : waiting) settle(d);
  auto* b = billing();
  if (!b) return;
  Value answer = platform::parseJson(b->getOwnedPurchases());
  const Value& data = member(answer, "purchaseData");
  if (!data.is_array()) return platform::log("PurchaseManager: no owned purchases to settle");
  const Value& sigs = member(answer, "purchaseSigs");
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!data[i].is_string()) continue;
    // Data and signatures are parallel arrays matched by index, so a skipped data item does not
    // shift the rest. A missing signature becomes null.
    Value sig = sigs.is_array() && i < sigs.size() ? sigs[i] : Value();
    settleGooglePurchase(data[i].get<std::string>(), sig);
  }
}

void PurchaseManager::settleGooglePurchase(const std::string& dataText, const Value& signature) {
  Value purchase = platform::parseJson(dataText);
  // A purchase without a state reads as -1. Only purchased ones go on; others are neither credited
  // nor consumed here.
  if (!purchase.is_object() || platform::getInt(purchase, "purchaseState", -1) != gp::PURCHASED) return;
  std::string token = scalarText(member(purchase, "purchaseToken"));
  // The purchase token is both the ledger key and what is consumed later. dataText is passed on as
  // received, since the signature belongs to that exact text.
  Delivery d{"google", token, scalarText(member(purchase, "productId")), Value(), dataText, signature, nullptr};
  d.tellStore = [token] {
    auto* b = billing();
    // Missing billing counts as a failed consumption, so it is logged the same way.
    int result = b ? b->consumePurchase(token) : gp::BILLING_UNAVAILABLE;
    // Credited already: the next start consumes it and credits nothing.
    if (result != gp::OK) platform::log("PurchaseManager: consumption failed", result);
  };
  deliver(std::move(d));
}

void PurchaseManager::onPaymentQueueTransaction(const Value& transaction) {
  std::string state = scalarText(member(transaction, "state"));
  std::string productId = scalarText(member(transaction, "productIdentifier"));
  std::string id = scalarText(member(transaction, "transactionIdentifier"));
  // Holds its own copy of the id, because a waiting delivery may call it long after this callback
  // has returned.
  auto finish = [id] {
    if (auto* b = billing(); b && !id.empty()) b->finishTransaction(id);
  };
  // Not finished here: finish runs as tellStore once the credit is saved. States other than the
  // three handled are left alone.
  if (state == "purchased") return deliver({"appstore", id, productId, transaction, Value(), Value(), finish});
  if (state == "cancelled") logEvent(PURCHASE_CANCELED_EVENT, productId);
  // Failed and cancelled transactions carry no payment: they leave the queue at once.
  if (state == "cancelled" || state == "failed") {
    platform::log("PurchaseManager: App Store transaction", state, productId);
    finish();
  }
}

void PurchaseManager::onProductRequestResponse(const Value& list) {
  // A bad answer also discards the earlier list, so prices fall back to the packs' own.
  if (!list.is_array()) return products.reset();
  Value rounded = list;
  for (auto& p : rounded)
    if (p.is_object() && p.contains("price") && p["price"].is_number())
      p["price"] = std::floor(p["price"].get<double>() * 100 + 0.5) / 100;
  products = rounded;
}

void PurchaseManager::onPurchaseResponseReceived(int responseCode, const std::string& data) {
  if (KINDLE) return;
  if (responseCode != gp::OK) return platform::log("PurchaseManager: purchase response", responseCode);
  Value pair = platform::parseJson(data);
  // The data is a pair: the purchase as JSON text, then its signature, which may be absent.
  if (!pair.is_array() || pair.empty() || !pair[0].is_string()) return;
  settleGooglePurchase(pair[0].get<std::string>(), pair.size() > 1 ? pair[1] : Value());
}

void PurchaseManager::onPurchaseStateChanged(const Value& change) {
  std::string state = scalarText(member(change, "purchaseState"));
  std::string productId = scalarText(member(change, "productId"));
  std::string orderId = scalarText(member(change, "orderId"));
  std::string notification = scalarText(member(change, "notification"));
  auto confirm = [notification] {
    if (notification.empty()) return;
    auto* b = billing();
    if (!b || !b->confirmNotification(notification)) platform::log("PurchaseManager: notification not confirmed");
  };
  platform::log("PurchaseManager: Amazon purchase state", state, productId);
  // Purchase and refund share the order id as key, which lets a refund find what its order
  // credited.
  if (state == "purchased") return deliver({"amazon", orderId, productId, Value(), Value(), Value(), confirm});
  // The last value sets refund, which sends settle down its refund path.
  if (state == "refunded") return deliver({"amazon", orderId, productId, Value(), Value(), Value(), confirm, true});
  if (state == "cancelled") logEvent(PURCHASE_CANCELED_EVENT, productId);
  // Cancelled and unknown states have nothing to credit, so they are confirmed at once.
  confirm();
}

void PurchaseManager::onBillingSupported(bool supported) { platform::log("PurchaseManager: billing supported", supported); }

Value PurchaseManager::getFormattedPrice(const std::string& productId, const Value& def) {
  // The store's localized text wins; otherwise def comes back unchanged, currency sign included.
  if (const Value* p = findProduct(productId); p && p->contains("localizedPrice")) return (*p)["localizedPrice"];
  return def;
}

Value PurchaseManager::getProductPrice(const std::string& productId, const Value& def) {
  if (const Value* p = findProduct(productId); p && p->contains("price")) return (*p)["price"];
  // The fallback is text, such as "4.99" from "$4.99", while a store price that was rounded on
  // arrival is a number. The product listener is registered on iOS only.
  return withoutDollar(def);
}

std::string PurchaseManager::getCurrencyCode(const std::string& productId) {
  if (const Value* p = findProduct(productId); p && p->contains("currencyCode")) return scalarText((*p)["currencyCode"]);
  return "USD";
}

void PurchaseManager::tapjoyButtonTouch() {
  // Logged even where there is no offer wall to show.
  if (track) track->logEvent(PURCHASE_TAPJOY_SHOW_EVENT);
  if (auto* wall = services::get<services::OfferWall>()) wall->show();
  else platform::log("PurchaseManager: no offer wall on this system");
}

}  // namespace engine
