/*
 * Simulates three app stores on one shared base, which holds the saved state, the confirm dialog
 * and the posting of reports. A purchase asks the player, changes the state, saves it and only
 * then posts a report to the listeners. An entry stays in the "pending" list until the game
 * finishes, consumes or confirms it. The App Store and Amazon report what is left there again at
 * the next run, while Google Play waits to be asked through getOwnedPurchases.
 */
#include "services/billing.h"

#include <algorithm>
#include <random>

#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/device.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"

namespace services {

using platform::Value;

std::unique_ptr<Billing> Billing::makeSimulator() {
  if (platform::device::isIOS()) return std::make_unique<SimulatedAppStore>();
  if (platform::device::isKindle()) return std::make_unique<SimulatedAmazon>();
  return std::make_unique<SimulatedGooglePlay>();
}

// Holds only these three fields, with no order id or payload, unlike a purchase made through
// launchPurchaseFlow.
Value ownedPurchase(const std::string& productId, const std::string& token, int purchaseState) {
  return {{"productId", productId}, {"purchaseState", purchaseState}, {"purchaseToken", token}};
}

namespace {
Value emptyOwnedAnswer() { return {{"purchaseData", Value::array()}, {"purchaseSigs", Value::array()}}; }

// Removes the first entry whose `key` is `id`; false when there is none.
bool eraseBy(Value& list, const char* key, const std::string& id) {
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Value& e) { return platform::scalarText(platform::member(e, key)) == id; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
}  // namespace

// ---------------------------------------------------------------- shared

SimulatedStore::SimulatedStore(std::string fileName) : fileName_(std::move(fileName)) {
  // Begins as an object because the lookups by key below and in pending() need one, also when
  // there is no file.
  state_ = Value::object();
  if (auto text = platform::files::read("", fileName_)) {
    Value stored = platform::parseJson(*text);
    if (stored.is_object()) state_ = std::move(stored);
    else platform::log("simulated store: unreadable file, starting empty", fileName_);
  }
  // A file with no list under "pending", or with something else there, gets an empty one, so that
  // later push_back and erase calls work on an array.
  if (!state_["pending"].is_array()) state_["pending"] = Value::array();
}

void SimulatedStore::setListeners(Listeners listeners) {
  listeners_ = std::move(listeners);
  // The store reports what is still open once per run, when the game first listens.
  if (!started_) {
    started_ = true;
    // Does nothing for Google Play, which does not override it.
    redeliver();
  }
}

void SimulatedStore::unsupported(const char* what) { platform::log("simulated store: not offered here", what); }

// With prefix "1000" and 12 digits the id has 16 characters. The tally changes only in memory
// here, so callers save afterwards.
std::string SimulatedStore::newId(const char* prefix, int digits) {
  // Random, not counted: a counter kept in the file would start again when the file is
  // lost, and hand out an id the game already holds as credited.
  static std::random_device entropy;
  // A tally of what was handed out, as a store's order history shows it; no id is made from it.
  state_["issued"] = platform::getInt(state_, "issued", 0) + 1;
  std::string id = prefix;
  for (int i = 0; i < digits; ++i) id += static_cast<char>('0' + entropy() % 10);
  return id;
}

void SimulatedStore::save() {
  // A failed write is only logged. The run goes on with the state in memory, but the next start
  // reads whatever the file holds.
  if (!platform::files::write("", fileName_, state_.dump())) platform::log("simulated store: could not write", fileName_);
}

void SimulatedStore::post(std::function<void()> report) {
  // The report is copied for each posting, so it must bear running twice. deliverTwice is read
  // now, not when the report runs.
  for (int i = 0; i < (deliverTwice ? 2 : 1); ++i) platform::loop().postService(report, owner_.id);
}

void SimulatedStore::confirm(const std::string& productId, std::function<void(Answer)> done) {
  // Under the store's owner: a store that went away meanwhile hears no answer.
  platform::dialogs::show(
      "Confirm Your In-App Purchase", "Do you want to buy " + productId + "?\n[Environment: Sandbox]",
      {"Buy", "Fail", "Cancel"}, true,
      [done = std::move(done)](const platform::dialogs::Result& r) {
        // Button indexes count from 1, so 1 is "Buy" and 2 is "Fail". Every other index counts as
        // a cancel.
        done(r.index == 1 ? Answer::Buy : r.index == 2 ? Answer::Fail : Answer::Cancel);
      },
      owner_.id);
}

void SimulatedStore::requestProducts(const std::vector<std::string>& productIds) {
  Value products = Value::array();
  // Every id asked for gets an entry at the same price, in the order asked. None is refused, and a
  // repeated id is listed twice.
  for (const auto& id : productIds)
    products.push_back({{"productIdentifier", id}, {"price", 0.99}, {"localizedPrice", "$0.99"}, {"currencyCode", "USD"}});
  post([this, products] {
    // The listener is looked up when the report runs, so a set replaced in the meantime gets it.
    // With no listener the report is dropped.
    if (listeners_.productResponse) listeners_.productResponse(products);
  });
}

bool SimulatedStore::selectProvider(const std::string& name) {
  provider = name;
  return name == "google" || name == "amazon";
}

void SimulatedStore::checkBillingSupported() {
  post([this] {
    if (listeners_.billingSupported) listeners_.billingSupported(!provider.empty());
  });
}

int SimulatedStore::launchPurchaseFlow(const std::string&, const std::string&, const std::string&) {
  unsupported("launchPurchaseFlow");
  return google_play::BILLING_UNAVAILABLE;
}

// Both arrays are present though empty, so the caller can parse this answer like a full one.
std::string SimulatedStore::getOwnedPurchases() { return emptyOwnedAnswer().dump(); }

int SimulatedStore::consumePurchase(const std::string&) {
  unsupported("consumePurchase");
  return google_play::BILLING_UNAVAILABLE;
}

bool SimulatedStore::confirmNotification(const std::string&) {
  unsupported("confirmNotification");
  return false;
}

// ---------------------------------------------------------------- App Store

SimulatedAppStore::SimulatedAppStore() : SimulatedStore("appstore-sandbox.dat") {}

void SimulatedAppStore::requestPayment(const std::string& productId) {
  confirm(productId, [this, productId](Answer a) {
    const char* state = a == Answer::Buy ? "purchased" : a == Answer::Fail ? "failed" : "cancelled";
    std::string id = newId("1000", 12);
    Value t{{"transactionIdentifier", id}, {"productIdentifier", productId}, {"state", state}};
    if (a == Answer::Buy) t["receipt"] = "sandbox-receipt-" + id;
    // Failed and cancelled payments are queued as well, and they too come back at each start until
    // finished.
    pending().push_back(t);
    save();
    deliver(t);
  });
}

void SimulatedAppStore::finishTransaction(const std::string& transactionId) {
  if (failFinish) return platform::log("simulated App Store: finish failed", transactionId);
  // An unknown id changes nothing and causes no write, so finishing a transaction again after a
  // double delivery does no harm.
  if (eraseBy(pending(), "transactionIdentifier", transactionId)) save();
}

void SimulatedAppStore::deliver(const Value& transaction) {
  // Captures a copy, so the report stays whole even if the transaction leaves the queue before it
  // runs.
  post([this, transaction] {
    if (listeners_.transaction) listeners_.transaction(transaction);
  });
}

void SimulatedAppStore::redeliver() {
  for (const auto& t : pending()) deliver(t);
}

// ---------------------------------------------------------------- Google Play

SimulatedGooglePlay::SimulatedGooglePlay() : SimulatedStore("googleplay-sandbox.dat") {}

void SimulatedGooglePlay::addOwned(Value purchase) {
  owned().push_back(std::move(purchase));
  save();
}

// Answers twice: the returned code says whether the purchase was launched, and the
// purchaseResponse listener hears the outcome later. An owned product gives 7 both ways, while a
// cancelled one returns 0 first and reports 1 afterwards.
int SimulatedGooglePlay::launchPurchaseFlow(const std::string& productId, const std::string&,
                                            const std::string& developerPayload) {
  auto respond = [this](int code, std::string data) {
    post([this, code, data] {
      if (listeners_.purchaseResponse) listeners_.purchaseResponse(code, data);
    });
  };
  // Owned means not yet consumed, so the same product can be bought again only after
  // consumePurchase has removed it.
  bool ownedAlready = std::any_of(owned().begin(), owned().end(), [&](const Value& p) {
    return platform::scalarText(platform::member(p, "productId")) == productId;
  });
  if (ownedAlready) {
    respond(google_play::ITEM_ALREADY_OWNED, "");
    return google_play::ITEM_ALREADY_OWNED;
  }
  confirm(productId, [this, productId, developerPayload, respond](Answer a) {
    if (a == Answer::Cancel) return respond(google_play::USER_CANCELED, "");
    if (a == Answer::Fail) return respond(google_play::ERROR, "");
    // One set of digits goes into both the order id and the token, so the two can be matched by
    // eye.
    std::string n = newId("");
    Value purchase{{"orderId", "GPA.sandbox-" + n},
                   {"packageName", "com.tinselpark"},
                   {"productId", productId},
                   {"purchaseTime", static_cast<std::int64_t>(platform::loop().nowMs())},
                   {"purchaseState", google_play::PURCHASED},
                   {"developerPayload", developerPayload},
                   {"purchaseToken", "sandbox-token-" + n}};
    // Stored before the report is posted, so the listener can already find the purchase in
    // getOwnedPurchases or consume it.
    addOwned(purchase);
    // The purchase is JSON text inside a JSON array, so the receiver parses twice: first the
    // array, then its first element. The signature is empty until a public key is set.
    respond(google_play::OK, Value::array({purchase.dump(), hasKey_ ? "sandbox-signature" : ""}).dump());
  });
  return google_play::OK;
}

std::string SimulatedGooglePlay::getOwnedPurchases() {
  Value answer = emptyOwnedAnswer();
  // The two arrays run in parallel: signature i belongs to purchase i. Signatures follow the key
  // as it is now, not as it was at the purchase.
  for (const auto& p : owned()) {
    answer["purchaseData"].push_back(p.dump());
    answer["purchaseSigs"].push_back(hasKey_ ? "sandbox-signature" : "");
  }
  return answer.dump();
}

int SimulatedGooglePlay::consumePurchase(const std::string& purchaseToken) {
  if (failFinish) return google_play::ERROR;
  // Consuming the same token a second time ends here with 8. With failFinish set, even an unknown
  // token gives 6, as that check comes first.
  if (!eraseBy(owned(), "purchaseToken", purchaseToken)) return google_play::ITEM_NOT_OWNED;
  save();
  return google_play::OK;
}

// ---------------------------------------------------------------- Amazon

SimulatedAmazon::SimulatedAmazon() : SimulatedStore("amazon-sandbox.dat") {
  // The base constructor has already loaded the file, so this only adds the list when it is
  // missing.
  if (!state_["orders"].is_array()) state_["orders"] = Value::array();
}

void SimulatedAmazon::requestPurchase(const std::string& sku, const std::string& payload) {
  confirm(sku, [this, sku, payload](Answer a) {
    const char* state = a == Answer::Buy ? "purchased" : a == Answer::Fail ? "failed" : "cancelled";
    std::string orderId = newId("amzn-sandbox-order-");
    Value change{{"purchaseState", state}, {"productId", sku},
                 {"orderId", orderId},     {"userId", "sandbox-amazon-user"},
                 {"notification", newId("amzn-sandbox-notification-")}, {"payload", payload}};
    // Orders are kept apart from the pending changes because confirming a change removes it, while
    // the order must remain for a later refund.
    if (a == Answer::Buy) orders().push_back({{"orderId", orderId}, {"productId", sku}});
    pending().push_back(change);
    save();
    deliver(change);
  });
}

bool SimulatedAmazon::refund(const std::string& orderId) {
  auto it = std::find_if(orders().begin(), orders().end(),
                         [&](const Value& o) { return platform::scalarText(platform::member(o, "orderId")) == orderId; });
  if (it == orders().end()) return false;
  // The product id is copied out here, before the erase below makes `it` invalid. The refund gets
  // a notification id of its own, so it is confirmed separately from the purchase.
  Value change{{"purchaseState", "refunded"}, {"productId", (*it)["productId"]}, {"orderId", orderId},
               {"userId", "sandbox-amazon-user"}, {"notification", newId("amzn-sandbox-notification-")},
               {"payload", ""}};
  // With the order gone, a second refund of it returns false.
  orders().erase(it);
  pending().push_back(change);
  save();
  deliver(change);
  return true;
}

bool SimulatedAmazon::confirmNotification(const std::string& notification) {
  if (failFinish) return false;
  // An unknown or already confirmed notification gives false, so after a double delivery only the
  // first confirmation succeeds.
  if (!eraseBy(pending(), "notification", notification)) return false;
  save();
  return true;
}

void SimulatedAmazon::deliver(const Value& change) {
  post([this, change] {
    if (listeners_.purchaseStateChanged) listeners_.purchaseStateChanged(change);
  });
}

void SimulatedAmazon::redeliver() {
  // Goes out in the order the changes were made, so a purchase still unconfirmed is reported
  // before its refund.
  for (const auto& c : pending()) deliver(c);
}

// ---------------------------------------------------------------- fake

void FakeBilling::requestProducts(const std::vector<std::string>& productIds) {
  // Gathers the ids into one array in the order asked. No listener fires, so a test gives the
  // answer itself through listeners().
  Value ids = Value::array();
  for (const auto& id : productIds) ids.push_back(id);
  record("requestProducts", {ids});
}

}  // namespace services
