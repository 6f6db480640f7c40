/*
 * Sends tournament requests to the server and keeps win and loss tallies in the current user's
 * game data. Replies pass through the free success functions, which store the result in the
 * class's static values before calling back. The tallies never touch the network here: they live
 * in a table keyed by opponent id, which the counting methods write and the totals walk. Without a
 * current user the counts are dropped and the getters return 0.
 */
#include "game-engine/tournament-manager.h"

#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/user.h"
#include "platform/core/log.h"

namespace engine {

using platform::Value;

namespace {

void load() { TournamentManager::reset(); }

std::string tournamentUrl() { return RequestManager::root("SERVER_ROOT") + "/tournament.php"; }

Value params(const char* action) {
  Value p = {{"action", action}};
  // The "user_id" field is left out altogether when there is no user or the user has no id yet.
  if (globalAppUser)
    if (auto id = globalAppUser->getUserId()) p["user_id"] = *id;
  return p;
}

// Gate for the counting methods: a null, a number or an empty string is logged with the
// operation's name and not counted.
bool accepted(const Value& id, const char* operation) {
  if (id.is_string() && !id.get<std::string>().empty()) return true;
  platform::log("AHHHHHHHHHHHHHHHHH", operation);
  return false;
}

// The tallies; created on demand, as reading an opponent leaves an empty entry.
Value* tallies(bool create) {
  if (!globalAppUser) return nullptr;
  Value& gd = globalAppUser->getGameData();
  if (!gd.contains("tournament_data") || !gd["tournament_data"].is_object()) {
    // Callers that only sum up pass false, so asking for totals does not add an empty table to the
    // game data.
    if (!create) return nullptr;
    gd["tournament_data"] = Value::object();
  }
  return &gd["tournament_data"];
}

// Finds or makes the entry for one opponent. The id must already be known to be a string, which
// count and read check first. The pointer leads into the game data itself, so writes through it
// change the user's record.
Value* entry(const Value& id) {
  Value* map = tallies(true);
  if (!map) return nullptr;
  Value& e = (*map)[id.get<std::string>()];
  // A new key, or a stored value of another type, becomes an empty object so that fields can be
  // set on it.
  if (!e.is_object()) e = Value::object();
  return &e;
}

void count(const Value& id, const char* key, const char* operation) {
  if (!accepted(id, operation)) return;
  // A missing tally starts at 1; a stored 4 becomes 5.
  if (Value* e = entry(id)) (*e)[key] = platform::isPresent(*e, key) ? platform::getInt(*e, key, 0) + 1 : std::int64_t{1};
}

double read(const Value& id, const char* key) {
  // Refused ids give 0 without a log line, unlike in the counting methods.
  if (!id.is_string() || id.get<std::string>().empty()) return 0;
  Value* e = entry(id);
  return e ? platform::getNumber(*e, key, 0) : 0;
}

template <class F>
void eachEntry(F f) {
  if (Value* map = tallies(false))
    for (auto& [id, e] : map->items()) f(e);
}

}  // namespace

constinit const Module kTournamentManagerModule{"game-engine/tournament-manager", {&kUserModule}, &load};

Value TournamentManager::tournaments;
Value TournamentManager::receivedTournament;

void TournamentManager::reset() {
  tournaments = Value();
  receivedTournament = Value();
}

void TournamentManager::getTournaments(Callback callback) {
  RequestManager::sendGetWithUrl(
      tournamentUrl(), params("getAll"),
      [callback = std::move(callback)](const Value& reply) { getTournamentsSuccess(reply, callback); },
      getTournamentsFailure);
}

void TournamentManager::getTournament(const Value& id, Callback callback) {
  Value p = params("get");
  p["id"] = id;
  RequestManager::sendGetWithUrl(
      tournamentUrl(), std::move(p),
      [callback = std::move(callback)](const Value& reply) { getTournamentSuccess(reply, callback); },
      getTournamentFailure);
}

void TournamentManager::joinTournament(const Value& id) {
  Value p = params("join");
  p["id"] = id;
  RequestManager::sendPostWithUrl(tournamentUrl(), std::move(p), joinTournamentSuccess, joinTournamentFailure);
}

void getTournamentsSuccess(const Value& reply, const TournamentManager::Callback& callback) {
  TournamentManager::tournaments = platform::member(reply, "tournaments");
  // Called after the list is stored, so the callback can read it from the static value; on failure
  // it is not called at all.
  if (callback) callback(Value());
}

void getTournamentsFailure(const Value&) { platform::log("failed to get tournaments"); }

void getTournamentSuccess(const Value& reply, const TournamentManager::Callback& callback) {
  TournamentManager::receivedTournament = platform::member(reply, "tournament");
  if (callback) callback(reply);
}

void getTournamentFailure(const Value&) { platform::log("get tournament failure"); }

void joinTournamentSuccess(const Value&) {
  // The user is looked up when the reply arrives, as there may be none by then.
  if (globalAppUser) PlayerSaves::saveUserToServer(globalAppUser.get());
}

void joinTournamentFailure(const Value&) { platform::log("failed to join tournament"); }

void TournamentManager::resetTournament() {
  // Empties the table for all opponents, not just one.
  if (Value* map = tallies(true)) *map = Value::object();
}

void TournamentManager::addWin(const Value& id) { count(id, "wins", "addWin"); }
void TournamentManager::addLoss(const Value& id) { count(id, "losses", "addLoss"); }
double TournamentManager::getWins(const Value& id) { return read(id, "wins"); }
double TournamentManager::getLosses(const Value& id) { return read(id, "losses"); }

int TournamentManager::getTotalWins() {
  int n = 0;
  eachEntry([&](const Value& e) {
    // An opponent with wins 3 and losses 3 counts here, and so does one with wins and no losses
    // field. An empty entry counts in neither total.
    if (platform::isPresent(e, "wins") &&
        (!platform::isPresent(e, "losses") || platform::getNumber(e, "losses", 0) <= platform::getNumber(e, "wins", 0)))
      ++n;
  });
  return n;
}

int TournamentManager::getTotalLosses() {
  int n = 0;
  eachEntry([&](const Value& e) {
    // Strictly fewer wins are needed, so an even score is not counted in both totals.
    if (platform::isPresent(e, "losses") &&
        (!platform::isPresent(e, "wins") || platform::getNumber(e, "wins", 0) < platform::getNumber(e, "losses", 0)))
      ++n;
  });
  return n;
}

double TournamentManager::getGamesWon() {
  double sum = 0;
  eachEntry([&](const Value& e) { sum += platform::getNumber(e, "wins", 0); });
  return sum;
}

double TournamentManager::getGamesLost() {
  double sum = 0;
  eachEntry([&](const Value& e) { sum += platform::getNumber(e, "losses", 0); });
  return sum;
}

double TournamentManager::getGamesPlayed() { return getGamesWon() + getGamesLost(); }

}  // namespace engine
