/*
 * Checks a deck that deals the numbers 1 to 52 from its `cards` list, with `curCard` as the
 * running position, and the fixed tables that turn those numbers into playing cards and chip
 * images. Shuffles draw on a shared random generator, so tests that depend on its choices seed or
 * script it before building the deck, and the fixture seeds it again afterwards. Two helpers
 * supply the reference: the ascending list, and a check that a list holds exactly those numbers.
 */
#include "game-engine/casino/card-deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/core/random.h"

namespace {

using engine::CardDeck;

std::vector<int> ascending() {
  std::vector<int> v(52);
  std::iota(v.begin(), v.end(), 1);
  return v;
}

// Works on its own copy, so sorting leaves the caller's deck as it was. A lost, doubled or foreign
// number makes the sorted list differ from 1 to 52.
bool isPermutation(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v == ascending();
}

class CardDeckTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::seedRandom(1); }
};

TEST_F(CardDeckTest, ANewDeckDealsInOrderThenNothingUntilAShuffle) {
  CardDeck deck;
  for (int n = 1; n <= 52; ++n) ASSERT_EQ(deck.drawCard(), n);
  EXPECT_EQ(deck.drawCard(), std::nullopt);
  EXPECT_EQ(deck.drawCard(), std::nullopt);
  // The position moves on even when nothing is dealt: 52 cards plus two empty draws make 54.
  EXPECT_EQ(deck.curCard, 54);
  deck.shuffle();
  EXPECT_EQ(deck.curCard, 0);
  EXPECT_EQ(deck.drawCard(), deck.cards[0]);
}

TEST_F(CardDeckTest, AShuffleBringsTheWholeDeckBackWithoutLosingACard) {
  platform::seedRandom(7);
  CardDeck deck;
  for (int i = 0; i < 20; ++i) deck.drawCard();
  deck.shuffle();
  EXPECT_TRUE(isPermutation(deck.cards));
  EXPECT_NE(deck.cards, ascending());
  std::vector<int> dealt;
  // The dereference relies on the shuffle having put the position back to 0. With 20 cards already
  // drawn, only 32 would be left otherwise.
  for (int i = 0; i < 52; ++i) dealt.push_back(*deck.drawCard());
  EXPECT_TRUE(isPermutation(dealt));
  for (int round = 0; round < 5; ++round) {
    deck.shuffle();
    deck.drawCard();
    ASSERT_TRUE(isPermutation(deck.cards));
  }
}

TEST_F(CardDeckTest, TheNumberOfPassesComesFromTheSharedGenerator) {
  // Scripted: 10 passes, then every swap picks position 1.
  auto scripted = std::make_unique<platform::ScriptedRandom>();
  scripted->pushInt(10);
  for (int i = 0; i < 51 * 10; ++i) scripted->pushInt(1);
  platform::setRandomSource(std::move(scripted));
  CardDeck deck;
  deck.shuffle();
  // Each pass swaps position i with 1 from the back: a rotation of the deck by one.
  std::vector<int> expected = ascending();
  // On three cards, one pass turns 1 2 3 into 3 2 1 and then 2 3 1. After ten passes the full deck
  // starts with 11 and ends with 10.
  for (int pass = 0; pass < 10; ++pass) std::rotate(expected.begin(), expected.begin() + 1, expected.end());
  EXPECT_EQ(deck.cards, expected);
}

TEST_F(CardDeckTest, GivenOrderAndPositionAreKept) {
  // The position counts from 0, so starting at 1 skips the 5.
  CardDeck deck({5, 4, 3}, 1);
  EXPECT_EQ(deck.drawCard(), 4);
  EXPECT_EQ(deck.drawCard(), 3);
  EXPECT_EQ(deck.drawCard(), std::nullopt);
}

TEST_F(CardDeckTest, CardTableAndNumberMapping) {
  const std::string prefix = "assets/blackjack/playing-cards/";
  struct Case {
    int suit, rank;
    const char* name;
    int value;
    const char* file;
  };
  for (const Case& c : {Case{1, 1, "ACE", 1, "newclubsA.png"}, Case{2, 12, "QUEEN", 10, "newdiamondsQ.png"},
                        Case{4, 10, "TEN", 10, "newhearts10.png"}, Case{3, 13, "KING", 10, "newspadesK.png"},
                        Case{3, 7, "SEVEN", 7, "newspades7.png"}}) {
    const engine::PlayingCard* card = CardDeck::getCard(c.suit, c.rank);
    ASSERT_NE(card, nullptr) << c.name;
    EXPECT_EQ(card->name, c.name);
    EXPECT_EQ(card->value, c.value);
    EXPECT_EQ(card->suit, c.suit);
    EXPECT_EQ(card->image, prefix + c.file);
  }
  EXPECT_EQ(CardDeck::getCard(1, 1), CardDeck::getCard(1, 1));  // the shared record
  // Suits run from 1 to 4 and ranks from 1 to 13; each pair steps just past one of those four
  // ends.
  for (auto [s, r] : {std::pair{0, 1}, {5, 1}, {1, 0}, {1, 14}}) EXPECT_EQ(CardDeck::getCard(s, r), nullptr);

  EXPECT_EQ(CardDeck::cardForNumber(1), CardDeck::getCard(1, 1));
  EXPECT_EQ(CardDeck::cardForNumber(13), CardDeck::getCard(1, 13));
  // A number is (suit - 1) * 13 + rank, so 14 is suit 2, rank 1, and 52 is 3 * 13 + 13.
  EXPECT_EQ(CardDeck::cardForNumber(14), CardDeck::getCard(2, 1));
  EXPECT_EQ(CardDeck::cardForNumber(52), CardDeck::getCard(4, 13));
  for (int n : {0, 53, -1}) EXPECT_EQ(CardDeck::cardForNumber(n), nullptr);
}

TEST_F(CardDeckTest, Chips) {
  EXPECT_EQ(engine::chips.size(), 4u);
  EXPECT_EQ(engine::chips.at(10), "assets/blackjack/game-screen/player_chip1.png");
  EXPECT_EQ(engine::chips.at(1000), engine::chips.at(10000));
  EXPECT_FALSE(engine::chips.count(500));
}

}  // namespace
