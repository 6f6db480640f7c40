/*
 * Holds the card and bonus game configuration and turns a pay table row number into the symbols of
 * one scratch card. Introductory rows, counted by the cards the user has scratched, take the place
 * of the drawn row until they run out. The symbol helpers look a number up in the card's own
 * symbol table to find its multiplier and picture.
 */
#include "tinselpark/card-factory.h"

#include <utility>

#include "game-engine/helpers.h"
#include "game-engine/track.h"
#include "game-engine/user.h"
#include "platform/core/random.h"

namespace tinselpark {

// The initialiser belongs to cards_ alone; the other three start as null.
Value CardFactory::payTable_, CardFactory::bonusGames_, CardFactory::ftueTable_, CardFactory::cards_ = Value::array();

namespace {
void load() { CardFactory::reset(); }

std::int64_t cardsScratched() {
  return engine::globalAppUser ? static_cast<std::int64_t>(engine::globalAppUser->getCardsScratched()) : 0;
}

// The symbol entry of a number on a card, or nothing.
const Value* symbolEntry(const Value& number, const Value& card) {
  // The result points into the card's data, so it may be used only as long as that card lives.
  const Value& symbols = platform::member(card, "symbols");
  if (!symbols.is_object() || number.is_structured() || number.is_null()) return nullptr;
  auto it = symbols.find(platform::scalarText(number));
  return it == symbols.end() || !it->is_object() ? nullptr : &*it;
}
}  // namespace

constinit const engine::Module kCardFactoryModule{"tinselpark/card-factory", {&engine::kTrackModule}, &load};

// The first match wins. A card without a requiredLevel is skipped before the -1 default could
// match a level of -1.
std::optional<Value> CardFactory::cardUnlockedForLevel(std::int64_t level) {
  for (const Value& card : cards_)
    if (card.is_object() && platform::notAbsent(card, "requiredLevel") &&
        platform::getInt(card, "requiredLevel", -1) == level)
      return card;
  return std::nullopt;
}

Value CardFactory::getFtueCard() {
  std::int64_t n = cardsScratched();
  // Steps count from 1: with 2 cards scratched, step 3 is logged and the row at index 2 is
  // returned.
  if (engine::track) engine::track->logFtueStep(std::string(engine::QUINTARELS_FTUE_STEP_SCRATCH_CARD) + std::to_string(n + 1));
  if (n < 0 || static_cast<std::size_t>(n) >= ftueRows()) return Value();
  return ftueTable_[static_cast<std::size_t>(n)];
}

std::optional<CardResult> CardFactory::cardForPaytableResult(std::int64_t index) {
  std::size_t rows = payTable_.is_array() ? payTable_.size() : 0;
  // Only logs; the index may still go unused, because an introductory row comes first.
  if (index > static_cast<std::int64_t>(rows)) engine::printError("item is larger than paytable size!!", index);
  Value row;
  if (ftueRows() > static_cast<std::size_t>(std::max<std::int64_t>(0, cardsScratched())))
    row = getFtueCard();
  else if (index >= 1 && index <= static_cast<std::int64_t>(rows))
    row = payTable_[static_cast<std::size_t>(index - 1)];
  const Value& symbols = platform::member(row, "symbols");
  // Also catches a row left null because no source supplied one.
  if (!symbols.is_array() || symbols.size() != CARD_SYMBOL_COUNT) {
    engine::printError("no card for pay table row", index);
    return std::nullopt;
  }
  CardResult card;
  card.multiplier = platform::member(row, "multiplier");
  card.bonusGame = platform::isPresent(row, "bonusGame");
  card.symbols.assign(symbols.begin(), symbols.end());
  // Sattolo's shuffle: one single cycle, so no symbol keeps its place in the row.
  for (int i = 1; i <= CARD_SYMBOL_COUNT - 1; ++i) {
    // The offset is at least 1, so r lies past i, and it ends at the last symbol. If no random
    // number comes, the next symbol is swapped in.
    int r = i + static_cast<int>(platform::randomInt(1, CARD_SYMBOL_COUNT - i).value_or(1));
    std::swap(card.symbols[i - 1], card.symbols[r - 1]);
  }
  return card;
}

// Reads the multiplier under the key "3"; -1 means that the number has no usable one.
Value CardFactory::multiplierForNumber(const Value& number, const Value& card) {
  const Value* entry = symbolEntry(number, card);
  if (!entry) return -1;
  const Value& multipliers = platform::member(*entry, "multipliers");
  if (!multipliers.is_object() || !multipliers.contains("3")) return -1;
  const Value& three = multipliers["3"];
  return three.is_number() || three.is_string() ? three : Value(-1);
}

platform::Handle<platform::Image> CardFactory::graphicForNumber(const Value& number, const Value& card,
                                                                const platform::display::Place& place) {
  const Value* entry = symbolEntry(number, card);
  std::string texture = entry ? platform::getString(*entry, "texture") : "";
  return platform::display::newImage(texture.empty() ? DEFAULT_SYMBOL_IMAGE : texture, place);
}

void CardFactory::reset() {
  payTable_ = bonusGames_ = ftueTable_ = Value();
  cards_ = Value::array();
}

}  // namespace tinselpark
