#include "game-engine/purchase-ledger.h"

#include "platform/core/log.h"

namespace engine {

using platform::Value;

const PurchaseLedger::Entry* PurchaseLedger::find(const std::string& storeId) const {
  auto it = entries_.find(storeId);
  return it == entries_.end() ? nullptr : &it->second;
}

bool PurchaseLedger::isCredited(const std::string& storeId) const {
  const Entry* e = find(storeId);
  return e && e->credited;
}

void PurchaseLedger::noteSeen(const std::string& storeId, const std::string& store, const std::string& productId) {
  if (find(storeId)) return;
  entries_[storeId] = Entry{store, productId, false, 0, false};
}

void PurchaseLedger::noteCredited(const std::string& storeId, const std::string& store, const std::string& productId,
                                  double coins) {
  Entry& e = entries_[storeId];
  e.store = store;
  e.productId = productId;
  e.credited = true;
  e.coins = coins;
}

void PurchaseLedger::noteRefunded(const std::string& storeId, const std::string& productId) {
  Entry& e = entries_[storeId];
  if (e.productId.empty()) e.productId = productId;
  if (e.store.empty()) e.store = "amazon";
  e.refunded = true;
}

Value PurchaseLedger::toJson() const {
  Value out = Value::object();
  for (const auto& [id, e] : entries_)
    out[id] = {{"store", e.store}, {"product_id", e.productId}, {"credited", e.credited}, {"coins", e.coins},
               {"refunded", e.refunded}};
  return out;
}

PurchaseLedger PurchaseLedger::fromJson(const Value& v) {
  PurchaseLedger ledger;
  if (!v.is_object()) return ledger;
  for (const auto& [id, e] : v.items()) {
    if (!e.is_object() || !platform::member(e, "credited").is_boolean()) {
      platform::log("PurchaseLedger: dropped an entry that is not well formed", id);
      continue;
    }
    Entry entry;
    entry.store = platform::scalarText(platform::member(e, "store"));
    entry.productId = platform::scalarText(platform::member(e, "product_id"));
    entry.credited = e["credited"].get<bool>();
    entry.coins = platform::getNumber(e, "coins", 0);
    entry.refunded = platform::member(e, "refunded") == Value(true);
    ledger.entries_[id] = entry;
  }
  return ledger;
}

}  // namespace engine
