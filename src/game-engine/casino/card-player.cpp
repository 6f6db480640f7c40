/*
 * Answers questions about a player from one of two sources and keeps the hands and bets of a table
 * round. For the local player, publicProfile returns the live record of globalAppUser; for a table
 * player it returns record_, which init builds from the user entry. The profile and game-data
 * getters go through it, so they need not know which kind they serve. Coin changes split in the
 * same way: the user's own go to globalAppUser, another player's to the table copy. A round begins
 * with startRound, which sets up hand 1 and its bet before cards are dealt.
 */
#include "game-engine/casino/card-player.h"

#include <cmath>

#include "game-engine/api-manager.h"
#include "game-engine/build-settings.h"
#include "game-engine/level-manager.h"
#include "game-engine/string-manager.h"
#include "game-engine/user.h"
#include "platform/core/log.h"

namespace engine {

constinit const Module kCardPlayerModule{
    "game-engine/casino/card-player",
    {&kCardDeckModule, &kUserModule, &kApiManagerModule, &kLevelManagerModule, &kStringManagerModule},
    nullptr};

using platform::isPresent;
using platform::member;

namespace {

// A text field of a record: numbers as their text; anything else but a text is absent.
std::string textOr(const Value& obj, std::string_view key, std::string_view def) {
  const Value& v = member(obj, key);
  if (!isPresent(v)) return std::string(def);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return platform::scalarText(v);
  return std::string(def);
}

double numberOr(const Value& obj, std::string_view key, double def = 0) {
  const Value& v = member(obj, key);
  return v.is_number() ? v.get<double>() : def;
}

// A static object, because the getters return references that must outlive the call.
const Value& emptyObject() {
  static const Value empty = Value::object();
  return empty;
}

// Compares ids as text, so the number 12 and the text "12" match. A missing id matches nothing, so
// two players without ids are not taken for the same one.
bool sameId(const Value& a, const Value& b) {
  if (!isPresent(a) || !isPresent(b)) return false;
  if (!(a.is_string() || a.is_number()) || !(b.is_string() || b.is_number())) return false;
  return platform::scalarText(a) == platform::scalarText(b);
}

}  // namespace

// Adds the cards with aces as 1, then tries 10 more for a single ace, since two aces at 11 would
// already be over 21. Ace and 5 give 6 with soft 16; ace and king give 11 + 10 = 21 as a plain
// total; ace, king and 5 stay at 16, because 26 is too high.
HandTotal handTotal(const Hand& cards) {
  HandTotal t;
  bool ace = false;
  for (const PlayingCard& c : cards) {
    t.total += c.value;
    ace = ace || c.isAce();
  }
  if (ace) {
    if (t.total + 10 < 21)
      t.soft = t.total + 10;
    else if (t.total + 10 == 21)
      t.total = 21;
  }
  return t;
}

Value CardPlayer::defaultGameData() {
  return {{"likes", 0},
          {"music_on", true},
          {"game_currency", 0},
          {"last_award_time", 0},
          {"premium_currency", 1000},
          {"collections", Value::object()},
          {"item_mastery", Value::object()},
          {"biggest_win", 0},
          {"wins", 0},
          {"level_number", 1},
          {"achievements", Value::object()},
          {"sound_on", true},
          {"losses", 0},
          {"pn_token", ""},
          {"app_version", "1.0"},
          {"card_scratched", 0},
          {"xp", 0},
          {"app_name", "Table Blackjack"},
          {"game_type", "blackjack"}};
}

Value CardPlayer::guestRecord() {
  return {{"profile",
           {{"public_picture", "engine-images/engine/placeholder-friend-image.png"}, {"display_name", "Guest"}}},
          {"game_data", defaultGameData()}};
}

// Leaves the records empty: with local_ set, the getters read globalAppUser instead.
void CardPlayer::initLocalPlayer() {
  playerData = Value::object();
  local_ = true;
  record_ = Value::object();
}

// Builds the table player in order: user variables, then the bet, then the public record. Wrongly
// typed parts are replaced by empty objects or defaults, so later code can rely on userVariables
// and, once init is done, on a game_data object.
void CardPlayer::init(const Value& userEntry, const Value& room) {
  local_ = false;
  playerData = userEntry.is_object() ? userEntry : Value::object();
  roomName = room;
  if (!playerData["userVariables"].is_object()) playerData["userVariables"] = Value::object();
  {
    Value& vars = playerData["userVariables"];
    platform::log("user variables", vars.dump());
    if (!isPresent(vars, "bet")) vars["bet"] = 100;
  }
  // Copied first: adding a key moves the entries of the table it is added to.
  Value bet = playerData["userVariables"]["bet"];
  playerData["bet"] = bet;
  // A bet that is not a number counts as 0 here, while playerData keeps it as it came.
  currentBets[1] = numberOr(playerData, "bet");

  // The profile travels as JSON text; a peer's broken or odd text gives the guest.
  const Value& raw = member(playerData["userVariables"], "public_profile");
  Value decoded = raw.is_string() ? platform::parseJson(raw.get<std::string>()) : raw;
  if (!decoded.is_object()) {
    platform::log("public profile data is nil " + textOr(playerData, "name", ""));
    record_ = guestRecord();
    return;
  }
  // A decoded object without a "profile" key is taken to be the profile itself and is wrapped.
  record_ = decoded.contains("profile") ? decoded : Value{{"profile", decoded}};
  // Keeps the data of all games before game_data is narrowed to this game's entry below.
  if (decoded.contains("game_data")) record_["full_game_data"] = decoded["game_data"];
  if (record_.contains("game_data")) {
    // Taken out as a separate value first, since the source lies inside the entry that the next
    // line overwrites.
    Value mine = member(record_["game_data"], KORVANEL_APP_ID);
    record_["game_data"] = std::move(mine);
  }
  if (!record_["game_data"].is_object()) record_["game_data"] = defaultGameData();
}

const Value& CardPlayer::publicProfile() const {
  if (!local_) return record_;
  return globalAppUser ? globalAppUser->getUserData() : emptyObject();
}

const Value& CardPlayer::profile() const {
  const Value& p = member(publicProfile(), "profile");
  return p.is_object() ? p : emptyObject();
}

const Value& CardPlayer::gameData() const {
  const Value& g = member(publicProfile(), "game_data");
  return g.is_object() ? g : emptyObject();
}

// Writers use this instead of gameData: it puts the defaults in place when the object is missing,
// so the change lands in record_.
Value& CardPlayer::tableGameData() {
  Value& g = record_["game_data"];
  if (!g.is_object()) g = defaultGameData();
  return g;
}

std::string CardPlayer::getDisplayName() const { return textOr(profile(), "display_name", "Guest"); }
Value CardPlayer::getPublicPicture() const { return member(profile(), "public_picture"); }
std::string CardPlayer::getStatus() const {
  const Value& s = member(profile(), "status");
  // A status of another type, such as a boolean, falls through to the default text.
  if (isPresent(s) && (s.is_string() || s.is_number())) return textOr(profile(), "status", "");
  return StringManager::getString(DEFAULT_STATUS_VALUE_STRING, DEFAULT_STATUS_TEXT);
}
std::string CardPlayer::getLocation() const { return textOr(profile(), "location", "unknown location"); }
std::string CardPlayer::getGender() const { return textOr(profile(), "gender", "empty"); }
double CardPlayer::getLikes() const { return numberOr(profile(), "likes"); }

// A fractional level is cut towards zero, so 7.9 gives 7; a level that is not a number gives
// nothing.
std::optional<std::int64_t> CardPlayer::getLevel() const {
  const Value& l = member(gameData(), "level_number");
  if (!l.is_number()) return std::nullopt;
  return static_cast<std::int64_t>(l.get<double>());
}

double CardPlayer::getXp() const { return numberOr(gameData(), "xp"); }

std::string CardPlayer::getLevelName() const {
  auto level = getLevel();
  if (!level || !levelCurve) return "level curve error";
  return levelCurve->getNameForLevelNumber(*level);
}

// For a table player the read itself fills gaps in record_, which is why the method is not const.
// A stored value that is not a number stays as it is and reads as 0.
double CardPlayer::getStat(const std::string& key) {
  if (local_) return globalAppUser ? globalAppUser->getStat(key) : 0;
  Value& gd = tableGameData();
  if (!gd["stats"].is_object()) gd["stats"] = Value::object();
  Value& stats = gd["stats"];
  if (!stats.contains(key) || stats[key].is_null()) stats[key] = 0;
  return stats[key].is_number() ? stats[key].get<double>() : 0;
}

double CardPlayer::getPremiumCurrency() const {
  if (isItMe()) return globalAppUser ? globalAppUser->getPremiumCurrency() : 0;
  const Value& vars = member(playerData, "userVariables");
  // For another player the user variable wins over the game data; changeTableCoins keeps both in
  // step and returns by the same preference.
  if (member(vars, "premium_currency").is_number()) return numberOr(vars, "premium_currency");
  return numberOr(gameData(), "premium_currency");
}

double CardPlayer::getGameCurrency() const { return numberOr(gameData(), "game_currency"); }

Value CardPlayer::getUserId() const { return member(publicProfile(), "user_id"); }

// Tries the cheapest evidence first: the local flag, then the entry's own isItMe as 1 or true, and
// last the user ids.
bool CardPlayer::isItMe() const {
  if (local_) return true;
  const Value& flag = member(playerData, "isItMe");
  if (flag == Value(1) || flag == Value(true)) return true;
  if (!globalAppUser) return false;
  return sameId(getUserId(), member(globalAppUser->getUserData(), "user_id"));
}

Value CardPlayer::getAppId() const { return member(member(playerData, "userVariables"), "app_id"); }
Value CardPlayer::getCurrentRoomId() const { return member(member(playerData, "userVariables"), "current_room"); }

// For the user's own player, an addition is treated as blackjack winnings: it is added to the
// coins won and reported as a win before the balance changes. The report also carries half the
// amount rounded down, so 25 is sent with 12. Another player's coins change only in the table
// copy.
double CardPlayer::addPremiumCurrency(double amount) {
  if (isItMe()) {
    if (!globalAppUser) return 0;
    globalAppUser->addBlackjackCoinsWon(amount);
    if (apiManager)
      apiManager->submitBlackjackOutcome(numberValue(std::floor(amount / 2)), "win", numberValue(amount), 1, 0);
    return globalAppUser->addPremiumCurrency(amount);
  }
  return changeTableCoins(amount);
}

double CardPlayer::subtractPremiumCurrency(double amount) {
  if (isItMe()) return globalAppUser ? globalAppUser->subtractPremiumCurrency(amount) : 0;
  return changeTableCoins(-amount);
}

// Applies the same delta to both stored balances, each from its own value, so a difference between
// them remains. The user variable is changed only if it exists and is never created here.
double CardPlayer::changeTableCoins(double delta) {
  Value& gd = tableGameData();
  gd["premium_currency"] = numberValue(numberOr(gd, "premium_currency") + delta);
  Value& vars = playerData["userVariables"];
  if (vars.is_object() && vars.contains("premium_currency")) {
    vars["premium_currency"] = numberValue(numberOr(vars, "premium_currency") + delta);
    return vars["premium_currency"].get<double>();
  }
  return gd["premium_currency"].get<double>();
}

// The pointer leads into cards, so it must not be kept across a deal, a split or a new round.
const Hand* CardPlayer::handAt(int hand) const {
  if (hand < 1 || hand > getHandCount()) return nullptr;
  return &cards[static_cast<std::size_t>(hand - 1)];
}

void CardPlayer::dealCard(const PlayingCard& card, std::optional<int> hand) {
  int h = handOrCurrent(hand);
  // Before the first startRound currentHand is 0, and the card then goes to hand 1.
  if (h < 1) h = 1;
  // Any hands skipped over are created empty: dealing to hand 3 when one exists also adds hand 2.
  if (h > getHandCount()) cards.resize(static_cast<std::size_t>(h));
  cards[static_cast<std::size_t>(h - 1)].push_back(card);
}

// Works only while there is exactly one hand, so a hand cannot be split twice. The first card
// moves to hand 2, the rest stay in hand 1, and hand 2 takes over the current bet of hand 1.
// currentHand does not move; startNextHand does that.
void CardPlayer::split() {
  if (getHandCount() != 1) return;
  currentBets[2] = getBet(1);
  Hand second;
  if (!cards[0].empty()) {
    second.push_back(cards[0].front());
    cards[0].erase(cards[0].begin());
  }
  cards.push_back(std::move(second));
}

// A hand without a bet gets an entry of 0, which doubling leaves at 0.
void CardPlayer::doubleDown(std::optional<int> hand) { currentBets[handOrCurrent(hand)] *= 2; }

double CardPlayer::getBet(std::optional<int> hand) const {
  auto it = currentBets.find(handOrCurrent(hand));
  return it == currentBets.end() ? 0 : it->second;
}

const PlayingCard* CardPlayer::getCardAtIndex(int place, int hand) const {
  const Hand* h = handAt(hand);
  if (!h || place < 1 || place > static_cast<int>(h->size())) return nullptr;
  return &(*h)[static_cast<std::size_t>(place - 1)];
}

int CardPlayer::getCardTotal(std::optional<int> hand) const {
  const Hand* h = handAt(handOrCurrent(hand));
  return h ? handTotal(*h).best() : 0;
}

// Shows both totals while a soft one exists: ace and 5 read "6/16". Ace and king read just "21",
// as handTotal sets no soft total there.
std::string CardPlayer::getCardTotalString(std::optional<int> hand) const {
  const Hand* h = handAt(handOrCurrent(hand));
  HandTotal t = h ? handTotal(*h) : HandTotal{};
  if (t.soft) return std::to_string(t.total) + "/" + std::to_string(*t.soft);
  return std::to_string(t.total);
}

int CardPlayer::getTopCardIndex(int hand) const {
  const Hand* h = handAt(hand);
  return h ? static_cast<int>(h->size()) : 0;
}

int CardPlayer::getCardCount(std::optional<int> hand) const {
  // Unlike the other getters, this one falls back to hand 1 while no round has set currentHand.
  int h = hand.value_or(currentHand == 0 ? 1 : currentHand);
  return getTopCardIndex(h);
}

// Hand 1 takes the bet from playerData, so a setBet made during a round counts from the next one,
// and an earlier doubling is dropped.
void CardPlayer::startRound() {
  cards.assign(1, Hand{});
  currentHand = 1;
  currentBets[1] = numberOr(playerData, "bet");
}

// One empty hand remains, so getHandCount stays 1; the bets and currentHand are kept.
void CardPlayer::endRound() { cards.assign(1, Hand{}); }

void CardPlayer::startTurn() { platform::log("CardPlayer:startTurn"); }
void CardPlayer::endTurn() { platform::log("CardPlayer:endTurn"); }

void CardPlayer::startTimer(double, std::function<void()> callback) { timerExpiredCallback = std::move(callback); }

// The card goes in front whatever was dealt before, so the hidden card is cards[0]. getCardCount
// stays the same across this call: with one open card it is 1 + 1 before and 2 + 0 after.
void CardDealer::dealFaceDownCard(const PlayingCard& card) {
  faceDownCard = card;
  cards.insert(cards.begin(), card);
}

bool CardDealer::hasBlackjack() const {
  // The count can be 2 with one open card while the hidden one is not yet dealt, so the size is
  // tested as well before cards[1] is read.
  return getCardCount() == 2 && getCardTotal() == 21 && cards.size() >= 2 && cards[1].isAce();
}

// Clearing faceDownCard makes getCardCount include the undealt hidden card again, so a new round
// starts at 1.
void CardDealer::startRound() {
  cards.clear();
  faceDownCard.reset();
}

void CardDealer::endTurn() { platform::log("CardDealer:endTurn"); }

}  // namespace engine
