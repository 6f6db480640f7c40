#pragma once
// Draws each card's pay-table row and the bonus game's row before anything is bought,
// holds the ladder of bet steps, and draws the mystery gift's coins. It moves no coins
// and writes nothing into the player record.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "game-engine/api-manager.h"
#include "game-engine/modules.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kBetManagerModule;

class BetManager {
 public:
  virtual ~BetManager() = default;

  // Also keeps the rows' running weights, so that a draw reads no record.
  void setPayTable(const Value& table);
  void setBonusPayTable(Value table) { bonusPayTable = std::move(table); }
  // On the class: every instance shares the steps, and the step goes back to the first.
  static void setBetProgression(const Value& amounts);

  double getBetAmount();
  double getNextBetAmount();
  // Index (from 1) of the drawn row; the amount has no influence. Nothing for an empty
  // or missing pay table.
  std::optional<std::int64_t> makeQuintarelsBet(double amount);
  double getMaxPrize();
  // Index (from 1) of the drawn bonus row; the first row when no row is reached.
  std::optional<std::int64_t> getBonusResult();

  // --- the maker's other games ---
  std::optional<Value> getMysteryGift();
  void makeSlotsBet(const Value& machineId, const Value& wager, const Value& paylines, ReplyCallback success,
                    ReplyCallback failure);
  static void setLineProgression(const Value& rows);
  std::int64_t getMaxLineAmount();
  Value getCurrentProgression();
  std::int64_t getNextLineAmount();
  std::int64_t getLineAmount() { return currentLineAmount; }
  double getBetTotal();

  Value payTable;
  Value bonusPayTable;

  static Value progression;
  static std::int64_t currentBetIndex;
  static double DEFAULT_BET_AMOUNT;
  static Value lineProgression;
  static std::int64_t currentLineIndex;
  static std::int64_t currentLineAmount;
  static std::int64_t DEFAULT_LINE_AMOUNT;

  // The class state of a fresh load (tests).
  static void resetClassState();

 private:
  // The running sums of probability x 10,000 of the pay table's rows, as last set.
  std::vector<double> payTableSums_;
  // Index of the pay-line row for the player's level (from 1), 0 without rows.
  std::int64_t lineRowIndex();
};

// Walks rows adding probability x scale; the first row (from 1) whose running sum exceeds
// r, with that sum, or nothing when none does.
struct WeightedPick {
  std::int64_t index;
  double sum;
};
std::optional<WeightedPick> weightedRow(const Value& rows, double scale, std::int64_t r);

// The one bet manager, rebuilt each time the configuration is processed.
extern std::unique_ptr<BetManager> betManager;
// The bet steps of the last configuration that carried them.
extern Value betProgression;

}  // namespace engine
