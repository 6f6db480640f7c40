#pragma once
// The card catalogue: the card designs in configuration order, the pay table, the
// first-time pay table and the bonus games, as the configuration last gave them, and the
// card built from one drawn pay-table row.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace tinselpark {

using platform::Value;

// The result words a multiplier can hold in place of a number.
inline constexpr char FIVE_FREE_CARDS[] = "free 5";
inline constexpr char FRENZY_MODE[] = "frenzy";
// The picture of a symbol the card does not describe.
inline constexpr char DEFAULT_SYMBOL_IMAGE[] = "assets/quintarels/cards/icons/apple.png";
inline constexpr int CARD_SYMBOL_COUNT = 8;

// The card to show: the drawn row's multiplier (a number or a result word), its bonus flag
// and its eight symbol numbers in shuffled order.
struct CardResult {
  Value multiplier;
  bool bonusGame = false;
  std::vector<Value> symbols;
};

class CardFactory {
 public:
  static void setPayTable(Value payTable) { payTable_ = std::move(payTable); }
  // A reload replaces the list; a value that is not a list empties it.
  static void setCards(const Value& cards) {
    if (cards.is_array())
      platform::assignReusing(cards_, cards);
    else
      cards_ = Value::array();
  }
  static void setBonusGames(const Value& bonusGames) { platform::assignReusing(bonusGames_, bonusGames); }
  static void setFtueTable(const Value& ftueTable) { platform::assignReusing(ftueTable_, ftueTable); }

  static const Value& payTable() { return payTable_; }
  static const Value& getCards() { return cards_; }
  static const Value& getBonusGames() { return bonusGames_; }
  static const Value& ftueTable() { return ftueTable_; }
  // Rows of the first-time table (an absent table has none).
  static std::size_t ftueRows() { return ftueTable_.is_array() ? ftueTable_.size() : 0; }

  // The first card, in configuration order, that a player can play from exactly that level.
  static std::optional<Value> cardUnlockedForLevel(std::int64_t level);
  // The card for the pay-table row at index (from 1), or for the first-time row that takes
  // its place; nothing (logged) when there is no such row or it holds no eight symbols.
  static std::optional<CardResult> cardForPaytableResult(std::int64_t index);
  // The first-time row of the player's next card; logs its first-time step.
  static Value getFtueCard();
  // The three-of-a-kind value of a symbol on a card: a number or a result word; -1 when the
  // card does not say.
  static Value multiplierForNumber(const Value& number, const Value& card);
  // A new picture of the symbol (the default picture when the card has none).
  static platform::Handle<platform::Image> graphicForNumber(const Value& number, const Value& card,
                                                            const platform::display::Place& place = {});
  static void reset();

 private:
  static Value payTable_, bonusGames_, ftueTable_, cards_;
};

extern const engine::Module kCardFactoryModule;

}  // namespace tinselpark
