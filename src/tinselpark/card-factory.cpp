#include "tinselpark/card-factory.h"

namespace tinselpark {

Value CardFactory::payTable_, CardFactory::bonusGames_, CardFactory::ftueTable_;
std::map<std::string, Value> CardFactory::cards_;

namespace {
void load() { CardFactory::reset(); }
}  // namespace

constinit const engine::Module kCardFactoryModule{"tinselpark/card-factory", {}, &load};

void CardFactory::setCards(const Value& cards) {
  if (!cards.is_array()) return;
  for (const Value& card : cards) {
    const Value& id = platform::member(card, "id");
    if (!platform::notAbsent(card, "id") || id.is_structured()) continue;
    cards_[platform::scalarText(id)] = card;
  }
}

void CardFactory::reset() {
  payTable_ = bonusGames_ = ftueTable_ = Value();
  cards_.clear();
}

}  // namespace tinselpark
