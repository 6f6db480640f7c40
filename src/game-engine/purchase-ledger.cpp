/*
 * Records per store id what happened to a delivery and converts that record to and from JSON. The
 * note methods change entries in memory only; the caller saves the result of toJson and reads it
 * back with fromJson. A seen entry can later become credited, and no method here turns a credited
 * one back.
 */
#include "game-engine/purchase-ledger.h"

#include "platform/core/log.h"

namespace engine {

using platform::Value;

const PurchaseLedger::Entry* PurchaseLedger::find(const std::string& storeId) const {
  auto it = entries_.find(storeId);
  // Points into the map, so it is good only while this ledger lives and keeps the entry.
  return it == entries_.end() ? nullptr : &it->second;
}

bool PurchaseLedger::isCredited(const std::string& storeId) const {
  const Entry* e = find(storeId);
  return e && e->credited;
}

void PurchaseLedger::noteSeen(const std::string& storeId, const std::string& store, const std::string& productId) {
  // An existing entry is left as it is, so a credited delivery seen again stays credited.
  if (find(storeId)) return;
  entries_[storeId] = Entry{store, productId, false, 0, false};
}

void PurchaseLedger::noteCredited(const std::string& storeId, const std::string& store, const std::string& productId,
                                  double coins) {
  // Creates the entry or upgrades a seen one. coins is replaced, not added to, and refunded keeps
  // its value.
  Entry& e = entries_[storeId];
  e.store = store;
  e.productId = productId;
  e.credited = true;
  e.coins = coins;
}

void PurchaseLedger::noteRefunded(const std::string& storeId, const std::string& productId) {
  Entry& e = entries_[storeId];
  // Only gaps are filled: an order already in the ledger keeps its store, product and coins, while
  // an unknown one gets a new entry with credited false and 0 coins.
  if (e.productId.empty()) e.productId = productId;
  if (e.store.empty()) e.store = "amazon";
  e.refunded = true;
}

Value PurchaseLedger::toJson() const {
  Value out = Value::object();
  // These keys and types are the ones fromJson checks; a change on one side alone makes entries
  // read as not well formed.
  for (const auto& [id, e] : entries_)
    out[id] = {{"store", e.store}, {"product_id", e.productId}, {"credited", e.credited}, {"coins", e.coins},
               {"refunded", e.refunded}};
  return out;
}

PurchaseLedger PurchaseLedger::fromJson(const Value& v) {
  PurchaseLedger ledger;
  if (!v.is_object()) return ledger;
  for (const auto& [id, stored] : v.items()) {
    // An entry that does not read whole still names a delivery the game has handled:
    // dropping it would credit the store's next redelivery again.
    const Value& e = stored;  // a plain reference: clang 14 cannot capture a binding
    bool whole = e.is_object();
    // Returns the field only if it has the expected type; otherwise it marks the entry as not
    // whole and the default in Entry stands.
    auto field = [&](const char* key, bool (Value::*is)() const noexcept) -> const Value* {
      const Value& f = platform::member(e, key);
      if ((f.*is)()) return &f;
      whole = false;
      return nullptr;
    };
    Entry entry;
    if (auto* f = field("store", &Value::is_string)) entry.store = f->get<std::string>();
    if (auto* f = field("product_id", &Value::is_string)) entry.productId = f->get<std::string>();
    auto* credited = field("credited", &Value::is_boolean);
    // The one default that differs from Entry: a stored {"coins": 500} reads as credited with 500
    // coins, and the bare number 5 reads as credited with 0.
    entry.credited = credited ? credited->get<bool>() : true;
    if (auto* f = field("coins", &Value::is_number)) entry.coins = f->get<double>();
    if (auto* f = field("refunded", &Value::is_boolean)) entry.refunded = f->get<bool>();
    if (!whole) platform::log("PurchaseLedger: kept an entry that is not well formed", id);
    ledger.entries_[id] = entry;
  }
  return ledger;
}

}  // namespace engine
