#pragma once
// The card catalogue: the card records by id, the pay table, the first-time pay table and
// the bonus games, as the configuration last gave them. Card play completes it.
#include <map>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace tinselpark {

using platform::Value;

class CardFactory {
 public:
  static void setPayTable(const Value& payTable) { payTable_ = payTable; }
  // Indexes each record by its id; earlier cards stay, a repeated id replaces its record.
  static void setCards(const Value& cards);
  static void setBonusGames(const Value& bonusGames) { bonusGames_ = bonusGames; }
  static void setFtueTable(const Value& ftueTable) { ftueTable_ = ftueTable; }

  static const Value& payTable() { return payTable_; }
  static const std::map<std::string, Value>& cards() { return cards_; }
  static const Value& bonusGames() { return bonusGames_; }
  static const Value& ftueTable() { return ftueTable_; }
  static void reset();

 private:
  static Value payTable_, bonusGames_, ftueTable_;
  static std::map<std::string, Value> cards_;
};

extern const engine::Module kCardFactoryModule;

}  // namespace tinselpark
