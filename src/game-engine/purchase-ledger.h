#pragma once
// The store deliveries the game has processed, keyed by the store's own id (App Store
// transaction id, Google purchase token, Amazon order id): what each credited, whether it
// matched a coin pack, whether it was refunded. A delivery whose id is credited here is
// never credited again; the store is only told again. Kept with the player record in one
// atomic write, and kept whatever player is current.
#include <map>
#include <string>

#include "platform/core/value.h"

namespace engine {

class PurchaseLedger {
 public:
  struct Entry {
    std::string store;      // "appstore", "google", "amazon"
    std::string productId;  // the store product id
    bool credited = false;  // false: seen, matched no pack, left with the store
    double coins = 0;       // what the credit added
    bool refunded = false;
  };

  const Entry* find(const std::string& storeId) const;
  bool isCredited(const std::string& storeId) const;
  void noteSeen(const std::string& storeId, const std::string& store, const std::string& productId);
  void noteCredited(const std::string& storeId, const std::string& store, const std::string& productId, double coins);
  void noteRefunded(const std::string& storeId, const std::string& productId);
  std::size_t size() const { return entries_.size(); }

  platform::Value toJson() const;
  // An entry that is not well formed is kept (logged by its id): its fields as far as they
  // read, credited unless `credited` reads false. Anything but an object is empty.
  static PurchaseLedger fromJson(const platform::Value& v);

 private:
  std::map<std::string, Entry> entries_;
};

}  // namespace engine
