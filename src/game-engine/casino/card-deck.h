#pragma once
// A deck of 52 playing cards for the maker's table card games: a deck deals card numbers
// 1 to 52 in its order; the shared card table turns a suit and a rank into the card's
// picture, rank word and blackjack value. Card number n is suit (n - 1) / 13 + 1 and rank
// (n - 1) % 13 + 1 (cardForNumber), so 1 to 13 are the clubs from the ace up; numbers
// outside 1..52 are no card.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/modules.h"

namespace engine {

extern const Module kCardDeckModule;

inline constexpr const char* CLUBS_SUIT = "clubs";
inline constexpr const char* DIAMONDS_SUIT = "diamonds";
inline constexpr const char* SPADES_SUIT = "spades";
inline constexpr const char* HEARTS_SUIT = "hearts";

struct PlayingCard {
  std::string image;
  std::string name;  // the rank word: "ACE" ... "KING"
  int suit = 0;      // 1 clubs, 2 diamonds, 3 spades, 4 hearts
  int value = 0;     // blackjack value: the ace counts 1
  bool isAce() const { return value == 1; }
};

// Betting-chip pictures by denomination.
extern const std::map<int, std::string> chips;

class CardDeck {
 public:
  // 1 to 52 in ascending order, nothing drawn.
  CardDeck();
  // A deck that brings its own order and draw position.
  CardDeck(std::vector<int> cards, std::int64_t curCard);

  // Several passes of the shared shuffle over the whole deck, dealt cards included.
  void shuffle();
  // The next card number; nothing once the 52 are dealt, until the next shuffle.
  std::optional<int> drawCard();
  // The shared record (never changed by callers); nothing for a suit outside 1..4 or a
  // rank outside 1..13.
  static const PlayingCard* getCard(int suit, int rank);
  static const PlayingCard* cardForNumber(int number);

  std::vector<int> cards;
  std::int64_t curCard = 0;
};

}  // namespace engine
