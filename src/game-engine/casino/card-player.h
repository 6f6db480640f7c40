#pragma once
// The player as the screens see one: the local player, a live view of the player record
// (never a copy, so the getters always show current values), or a player seated at a
// multiplayer card table, built from the multiplayer client's user entry. Getters give
// defaults for what the record lacks. A table player also holds its hands and bets, and
// CardDealer the dealer's cards.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/casino/card-deck.h"
#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/display-api.h"

namespace engine {

using platform::Value;

extern const Module kCardPlayerModule;

// Key of the strings table for the status a player has not set.
inline constexpr const char* DEFAULT_STATUS_VALUE_STRING = "default_status_value";
inline constexpr const char* DEFAULT_STATUS_TEXT = "no status message";

using Hand = std::vector<PlayingCard>;

// A hand's total with aces as 1, and the soft total (an ace as 11) where that stays
// under 21; an ace that makes exactly 21 makes the total 21.
struct HandTotal {
  int total = 0;
  std::optional<int> soft;
  int best() const { return soft.value_or(total); }
};
HandTotal handTotal(const Hand& cards);

class CardPlayer {
 public:
  CardPlayer() = default;

  void initLocalPlayer();
  // A table player from the user entry (name, playerId, isItMe, userVariables).
  void init(const Value& userEntry, const Value& room);

  // --- profile ---
  std::string getDisplayName() const;
  std::string getName() const { return getDisplayName(); }
  Value getPublicPicture() const;
  std::string getStatus() const;
  std::string getLocation() const;
  std::string getGender() const;
  double getLikes() const;
  std::optional<std::int64_t> getLevel() const;
  double getXp() const;
  std::string getLevelName() const;
  // Creates a missing stats table and stores a missing key as 0 first.
  double getStat(const std::string& key);
  double getPremiumCurrency() const;
  double getGameCurrency() const;
  Value getUserId() const;
  bool isItMe() const;
  Value getAppId() const;
  Value getCurrentRoomId() const;
  const Value& getPlayerData() const { return playerData; }
  Value getSeat() const { return platform::member(playerData, "playerId"); }
  // The public record: the live player record for the local player.
  const Value& publicProfile() const;
  bool isLocal() const { return local_; }

  // --- table ---
  void setBet(const Value& bet) { playerData["bet"] = bet; }
  double addPremiumCurrency(double amount);
  double subtractPremiumCurrency(double amount);
  void dealCard(const PlayingCard& card, std::optional<int> hand = std::nullopt);
  void split();
  void doubleDown(std::optional<int> hand = std::nullopt);
  double getBet(std::optional<int> hand = std::nullopt) const;
  // `place` counts from 1; hand 1 by default.
  const PlayingCard* getCardAtIndex(int place, int hand = 1) const;
  int getCardTotal(std::optional<int> hand = std::nullopt) const;
  std::string getCardTotalString(std::optional<int> hand = std::nullopt) const;
  int getTopCardIndex(int hand) const;
  int getCardCount(std::optional<int> hand = std::nullopt) const;
  void startRound();
  void endRound();
  void startNextHand() { ++currentHand; }
  int getCurrentHand() const { return currentHand; }
  int getHandsLeft() const { return getHandCount() - currentHand; }
  int getHandCount() const { return static_cast<int>(cards.size()); }
  void startTurn();
  void endTurn();
  // Kept only: no timer runs.
  void startTimer(double seconds, std::function<void()> callback);
  void setSeat(int number) { seat = number; }
  void isCurrentUser() const {}

  Value playerData = Value::object();
  // Written by a lobby cell that shows the player: the cell's centre and the empty line
  // over it in which the hosting screen may show a message.
  double x = 0, y = 0;
  platform::Handle<platform::Text> message;
  Value roomName;
  std::vector<Hand> cards;  // hand n is cards[n - 1]
  std::map<int, double> currentBets;
  int currentHand = 0;
  int seat = 0;
  std::function<void()> timerExpiredCallback;

  // Game data for a peer whose record has none for this game, and the record of a peer
  // without a readable public profile.
  static Value defaultGameData();
  static Value guestRecord();

 private:
  const Value& profile() const;
  const Value& gameData() const;
  Value& tableGameData();
  // Another player's coins: the game data's and the user variable's, when it exists.
  double changeTableCoins(double delta);
  const Hand* handAt(int hand) const;
  int handOrCurrent(std::optional<int> hand) const { return hand.value_or(currentHand); }

  bool local_ = false;
  Value record_ = Value::object();  // a table player's public record
};

class CardDealer {
 public:
  void dealFaceDownCard(const PlayingCard& card);
  void dealCard(const PlayingCard& card) { cards.push_back(card); }
  // The hidden card counts before it is dealt.
  int getCardCount() const { return static_cast<int>(cards.size()) + (faceDownCard ? 0 : 1); }
  int getCardTotal() const { return handTotal(cards).best(); }
  std::string getCardTotalString() const { return std::to_string(getCardTotal()); }
  bool hasBlackjack() const;
  const std::optional<PlayingCard>& getFaceDownCard() const { return faceDownCard; }
  void startRound();
  void endRound() { cards.clear(); }
  void endTurn();

  Hand cards;
  std::optional<PlayingCard> faceDownCard;
  int seat = 0;
  double bet = 0;
};

}  // namespace engine
