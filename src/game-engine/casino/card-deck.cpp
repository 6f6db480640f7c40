/*
 * Deals card numbers from an ordered list and maps them to shared card records. A deck holds only
 * numbers and a draw position; pictures, names and values come from one table that getCard indexes
 * by suit and rank. Drawing moves the position and leaves the list whole, which is why shuffle can
 * restart with the full deck.
 */
#include "game-engine/casino/card-deck.h"

#include <array>

#include "game-engine/helpers.h"
#include "platform/core/random.h"

namespace engine {

constinit const Module kCardDeckModule{"game-engine/casino/card-deck", {&kHelpersModule}, nullptr};

const std::map<int, std::string> chips = {
    {10, "assets/blackjack/game-screen/player_chip1.png"},
    {100, "assets/blackjack/game-screen/player_chip2.png"},
    {1000, "assets/blackjack/game-screen/player_chip3.png"},
    {10000, "assets/blackjack/game-screen/player_chip3.png"},
};

namespace {

constexpr int kSuits = 4, kRanks = 13;

struct Rank {
  const char* name;
  const char* piece;
  int value;
};
// The order is the rank number: getCard finds rank r at place r - 1 within its suit.
constexpr std::array<Rank, kRanks> kRankTable{{{"ACE", "A", 1},
                                               {"TWO", "2", 2},
                                               {"THREE", "3", 3},
                                               {"FOUR", "4", 4},
                                               {"FIVE", "5", 5},
                                               {"SIX", "6", 6},
                                               {"SEVEN", "7", 7},
                                               {"EIGHT", "8", 8},
                                               {"NINE", "9", 9},
                                               {"TEN", "10", 10},
                                               {"JACK", "J", 10},
                                               {"QUEEN", "Q", 10},
                                               {"KING", "K", 10}}};
// The order must match the suit numbers of PlayingCard, as cardTable reads entry s - 1 for suit s.
constexpr std::array<const char*, kSuits> kSuitPieces{"newclubs", "newdiamonds", "newspades", "newhearts"};

// Built on first use and never changed: the same records for every deck and call.
const std::vector<PlayingCard>& cardTable() {
  static const std::vector<PlayingCard> table = [] {
    std::vector<PlayingCard> t;
    for (int s = 1; s <= kSuits; ++s)
      for (const Rank& r : kRankTable)
        t.push_back({std::string("assets/blackjack/playing-cards/") + kSuitPieces[s - 1] + r.piece + ".png", r.name, s,
                     r.value});
    return t;
  }();
  return table;
}

}  // namespace

CardDeck::CardDeck() {
  for (int n = 1; n <= kSuits * kRanks; ++n) cards.push_back(n);
}

CardDeck::CardDeck(std::vector<int> c, std::int64_t drawn) : cards(std::move(c)), curCard(drawn) {}

void CardDeck::shuffle() {
  // At least ten passes are made, also when the random source gives nothing.
  std::int64_t passes = platform::randomInt(10, 60).value_or(10);
  for (std::int64_t i = 0; i < passes; ++i) shuffleArray(cards);
  curCard = 0;
}

// curCard counts the cards drawn and moves before the read, so a deck built with curCard 5 deals
// its sixth card next. Past the end it keeps counting and gives nothing.
std::optional<int> CardDeck::drawCard() {
  ++curCard;
  if (curCard < 1 || curCard > static_cast<std::int64_t>(cards.size())) return std::nullopt;
  return cards[static_cast<std::size_t>(curCard - 1)];
}

const PlayingCard* CardDeck::getCard(int suit, int rank) {
  if (suit < 1 || suit > kSuits || rank < 1 || rank > kRanks) return nullptr;
  // Suits lie in blocks of 13: suit 2, rank 1 is entry 13.
  return &cardTable()[static_cast<std::size_t>((suit - 1) * kRanks + (rank - 1))];
}

const PlayingCard* CardDeck::cardForNumber(int number) {
  if (number < 1 || number > kSuits * kRanks) return nullptr;
  // Number 14 gives suit 13 / 13 + 1 = 2 and rank 13 % 13 + 1 = 1, the ace of diamonds.
  return getCard((number - 1) / kRanks + 1, (number - 1) % kRanks + 1);
}

}  // namespace engine
