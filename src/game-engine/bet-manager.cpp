/*
 * Works out what a bet costs and draws its outcome from tables of weighted rows. The bet amount
 * and the number of lines each step through a progression, held back by the player's level, and
 * their product is the total bet. Draws compare a random integer with running sums of the rows'
 * probabilities. Steps and row results count from 1, while the arrays underneath count from 0, so
 * each lookup subtracts one. The progressions and current steps are static: they outlast the
 * `betManager` object and need resetClassState() to go back to their starting values.
 */
#include "game-engine/bet-manager.h"

#include <string>

#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/core/random.h"

namespace engine {

using platform::getNumber;

std::unique_ptr<BetManager> betManager;
Value betProgression;

Value BetManager::progression;
std::int64_t BetManager::currentBetIndex = 1;
double BetManager::DEFAULT_BET_AMOUNT = 10;
Value BetManager::lineProgression;
std::int64_t BetManager::currentLineIndex = 1;
std::int64_t BetManager::currentLineAmount = 1;
std::int64_t BetManager::DEFAULT_LINE_AMOUNT = 1;

namespace {

void load() {
  betManager.reset();
  betProgression = Value();
  BetManager::resetClassState();
}

// Without a player the level is 1, which holds the bet at its first step.
std::int64_t playerLevel() { return globalAppUser ? globalAppUser->getLevelNumber() : 1; }

std::size_t rowCount(const Value& rows) { return rows.is_array() ? rows.size() : 0; }

// The entry at a step counted from 1, when it is a number.
std::optional<double> amountAt(const Value& list, std::int64_t index) {
  // The test for an index below 1 comes before the cast, since a negative number cast to an
  // unsigned type would turn into a huge one.
  if (!list.is_array() || index < 1 || static_cast<std::size_t>(index) > list.size()) return std::nullopt;
  const Value& v = list[static_cast<std::size_t>(index - 1)];
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

// A draw from a table the configuration left empty or out: an error, never a random
// range with its low end above its high end.
bool drawable(const Value& rows, const char* what) {
  if (rowCount(rows) > 0) return true;
  printError(std::string("BetManager: no rows in the ") + what);
  return false;
}

}  // namespace

constinit const Module kBetManagerModule{"game-engine/bet-manager", {}, &load};

void BetManager::resetClassState() {
  progression = Value();
  currentBetIndex = 1;
  DEFAULT_BET_AMOUNT = 10;
  lineProgression = Value();
  currentLineIndex = 1;
  currentLineAmount = 1;
  DEFAULT_LINE_AMOUNT = 1;
}

// A new list sends the player back to the first step, as the old step may lie beyond its end.
void BetManager::setBetProgression(const Value& amounts) {
  progression = amounts;
  currentBetIndex = 1;
  DEFAULT_BET_AMOUNT = 10;
}

double BetManager::getBetAmount() {
  if (auto amount = amountAt(progression, currentBetIndex)) return *amount;
  printError("bet is nil", 10);
  return 10;
}

double BetManager::getNextBetAmount() {
  auto n = static_cast<std::int64_t>(rowCount(progression));
  // The step returns to 1 after the last amount or when the next step would exceed the player's
  // level. With five amounts and a player at level 3, the steps run 1, 2, 3, 1; at level 1 the
  // step stays at 1.
  if (currentBetIndex == n || currentBetIndex + 1 > playerLevel()) {
    currentBetIndex = 1;
  } else {
    ++currentBetIndex;
  }
  return amountAt(progression, currentBetIndex).value_or(DEFAULT_BET_AMOUNT);
}

// Walks the rows and returns the first whose running sum is greater than `r`, or nothing if no sum
// gets that far. The comparison is strict: with scale 10 and probabilities 5 and 20 the sums are
// 50 and 250, so a draw of 49 picks row 1 and a draw of 50 picks row 2.
std::optional<WeightedPick> weightedRow(const Value& rows, double scale, std::int64_t r) {
  double sum = 0;
  std::int64_t index = 0;
  for (const Value& row : rows) {
    ++index;
    sum += getNumber(row, "probability") * scale;
    if (sum > static_cast<double>(r)) return WeightedPick{index, sum};
  }
  return std::nullopt;
}

void BetManager::setPayTable(const Value& table) {
  payTable = table;
  // The sums must match the table row for row, so the old ones are dropped even when the new table
  // is not an array. Probabilities of 0.5 and 2 give sums of 5000 and 25000.
  payTableSums_.clear();
  double sum = 0;
  if (table.is_array())
    for (const Value& row : table) payTableSums_.push_back(sum += getNumber(row, "probability") * 10000);
}

std::optional<std::int64_t> BetManager::makeQuintarelsBet(double) {
  if (!drawable(payTable, "pay table")) return std::nullopt;
  // The range fits the scale of 10000 used for the sums: probabilities that add up to 100 reach
  // 1000000. If the number of sums differs from the number of rows, they are rebuilt from a copy,
  // because setPayTable() assigns to payTable itself.
  auto r = platform::randomInt(1, 1000000).value_or(1);
  // The same walk as weightedRow, over the sums kept when the table was set.
  if (payTableSums_.size() != payTable.size()) setPayTable(Value(payTable));
  for (std::size_t i = 0; i < payTableSums_.size(); ++i)
    if (payTableSums_[i] > static_cast<double>(r)) {
      platform::log("totalProbability", payTableSums_[i], i + 1);
      return static_cast<std::int64_t>(i + 1);
    }
  // The configuration puts its losing row last.
  return static_cast<std::int64_t>(payTable.size());
}

double BetManager::getMaxPrize() {
  double best = 0;
  if (payTable.is_array()) {
    for (const Value& row : payTable) {
      // Rows whose multiplier is not a number are passed over. The search starts at 0, so a table
      // without a positive multiplier gives a prize of 0.
      const Value& m = platform::member(row, "multiplier");
      if (m.is_number() && m.get<double>() > best) best = m.get<double>();
    }
  }
  return best * getBetAmount();
}

std::optional<std::int64_t> BetManager::getBonusResult() {
  if (!drawable(bonusPayTable, "bonus pay table")) return std::nullopt;
  auto r = platform::randomInt(1, 1000).value_or(1);
  // Scale 10 matches draws up to 1000, again for probabilities in percent. If no sum exceeds the
  // draw, the result is row 1.
  auto pick = weightedRow(bonusPayTable, 10, r);
  return pick ? pick->index : 1;
}

std::optional<Value> BetManager::getMysteryGift() {
  Value rows = ConfigManager::getValue(MYSTERY_GIFT_PAY_TABLE);
  if (!drawable(rows, "mystery gift table")) return std::nullopt;
  auto r = platform::randomInt(1, 1000).value_or(1);
  auto pick = weightedRow(rows, 10, r);
  // Returns the row's multiplier, not its index; without a pick the first row is used.
  return platform::member(rows[static_cast<std::size_t>(pick ? pick->index - 1 : 0)], "multiplier");
}

void BetManager::makeSlotsBet(const Value& machineId, const Value& wager, const Value& paylines,
                              ReplyCallback success, ReplyCallback failure) {
  // Without an API manager no request is made and neither callback is called.
  if (!apiManager) return;
  apiManager->slotsBet(machineId, Value{{"wager", wager}, {"paylines", paylines}}, std::move(success),
                       std::move(failure));
}

void BetManager::setLineProgression(const Value& rows) {
  lineProgression = rows;
  currentLineIndex = 1;
  currentLineAmount = 1;
  DEFAULT_LINE_AMOUNT = 1;
}

std::int64_t BetManager::lineRowIndex() {
  if (rowCount(lineProgression) == 0) return 0;
  // Starting at 1 gives a player below every listed level the first row. The loop runs to the end,
  // so the last row that fits wins, which expects rows in rising level order: for levels 1, 5 and
  // 10, a player at level 7 gets row 2. A row without a level counts as level 0 and fits everyone.
  std::int64_t found = 1, index = 0;
  auto level = playerLevel();
  for (const Value& row : lineProgression) {
    ++index;
    if (platform::getInt(row, "level", 0) <= level) found = index;
  }
  return found;
}

Value BetManager::getCurrentProgression() {
  auto i = lineRowIndex();
  return i == 0 ? Value() : lineProgression[static_cast<std::size_t>(i - 1)];
}

std::int64_t BetManager::getMaxLineAmount() {
  auto i = lineRowIndex();
  if (i == 0) return currentLineAmount;
  // Asking for the maximum also selects it: the current line count jumps to the row's value, and
  // getBetTotal() uses it from then on.
  currentLineIndex = i;
  currentLineAmount = platform::getInt(lineProgression[static_cast<std::size_t>(i - 1)], "lines", DEFAULT_LINE_AMOUNT);
  return currentLineAmount;
}

std::int64_t BetManager::getNextLineAmount() {
  Value row = getCurrentProgression();
  // The count goes up by one until it equals the limit of the player's row, then returns to 1.
  // With a limit of 3 it runs 1, 2, 3, 1.
  if (currentLineAmount == platform::getInt(row, "lines", DEFAULT_LINE_AMOUNT)) {
    currentLineIndex = 1;
    currentLineAmount = 1;
  } else {
    ++currentLineAmount;
  }
  return currentLineAmount;
}

// For example, 5 lines at a bet amount of 20 make 100.
double BetManager::getBetTotal() { return static_cast<double>(currentLineAmount) * getBetAmount(); }

}  // namespace engine
