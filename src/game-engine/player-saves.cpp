#include "game-engine/player-saves.h"

#include <algorithm>

#include "game-engine/api-manager.h"
#include "game-engine/application-globals.h"
#include "game-engine/helpers.h"
#include "game-engine/track.h"
#include "platform/core/kill-point.h"
#include "platform/core/log.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"

namespace engine {

using platform::isPresent;
using platform::member;

std::optional<bool> PlayerSaves::tapjoyAwarded;
std::uint64_t PlayerSaves::acked_[2] = {0, 0};
std::set<std::uint64_t> PlayerSaves::inFlight_[2];
std::set<std::pair<Section, std::string>> PlayerSaves::inherited_;
std::optional<double> PlayerSaves::creditedAward_;
std::uint64_t PlayerSaves::saveSeq_ = 0;
std::uint64_t PlayerSaves::clearSeq_ = 0;
Value PlayerSaves::claimedBonuses_ = Value::array();
Value PlayerSaves::landedBonuses_ = Value::array();
int PlayerSaves::claimsInFlight_ = 0;
std::uint64_t PlayerSaves::claimAnsweredSeq_ = 0;
Value PlayerSaves::collectedResults_ = Value::array();
std::optional<Value> PlayerSaves::seenOffer_;
Value PlayerSaves::sections_ = Value::object();
bool PlayerSaves::migrateSyncFile_ = false;

namespace {

void load() { PlayerSaves::reset(); }

// Enough history to outlast any reply that could still bring an old offer back.
constexpr std::size_t kKeptOffers = 32;

constexpr char kSyncSection[] = "sync";

int slot(Section s) { return s == Section::Profile ? 0 : 1; }
const char* sectionName(Section s) { return s == Section::Profile ? "profile" : "game_data"; }

Value userIdOf(const Value& record) { return member(record, "user_id"); }

bool sameId(const Value& a, const Value& b) {
  return !a.is_null() && !b.is_null() && platform::scalarText(a) == platform::scalarText(b);
}

void keepLast(Value& list, const Value& v) {
  if (!list.is_array()) list = Value::array();
  if (std::find(list.begin(), list.end(), v) != list.end()) return;
  list.push_back(v);
  while (list.size() > kKeptOffers) list.erase(list.begin());
}

bool listed(const Value& list, const Value& v) {
  if (!list.is_array() || v.is_null()) return false;
  return std::any_of(list.begin(), list.end(), [&](const Value& x) { return platform::scalarText(x) == platform::scalarText(v); });
}

// The award follows every reply: the credited amount, not the write marks, decides
// whether the server's award is an old grant or a new one.
bool isAwardKey(Section s, const std::string& key) { return s == Section::GameData && key == "tapjoy_award"; }

const Value& replyAward(const Value& reply) { return member(member(reply, "game_data"), "tapjoy_award"); }

// A save's reply is merged only while the player it was sent for is still the player:
// a social link may have switched to another account meanwhile.
bool samePlayer(const Value& sentFor) {
  if (!globalAppUser) return false;
  const Value& now = userIdOf(globalAppUser->user);
  if (sameId(now, sentFor) || (now.is_null() && sentFor.is_null())) return true;
  platform::log("PlayerSaves: a save reply for another player; dropped");
  return false;
}

}  // namespace

constinit const Module kPlayerSavesModule{"game-engine/player-saves", {}, &load};

void PlayerSaves::reset() {
  clearSyncState();
  sections_ = Value::object();
  migrateSyncFile_ = false;
}

void PlayerSaves::clearSyncState() {
  tapjoyAwarded.reset();
  acked_[0] = acked_[1] = 0;
  inFlight_[0].clear();
  inFlight_[1].clear();
  inherited_.clear();
  creditedAward_.reset();
  saveSeq_ = 0;
  clearSeq_ = 0;
  claimedBonuses_ = Value::array();
  landedBonuses_ = Value::array();
  claimsInFlight_ = 0;
  claimAnsweredSeq_ = 0;
  collectedResults_ = Value::array();
  seenOffer_.reset();
}

bool PlayerSaves::sent(Section s, std::uint64_t seq) {
  bool others = !inFlight_[slot(s)].empty();
  inFlight_[slot(s)].insert(seq);
  return others;
}

void PlayerSaves::done(Section s, std::uint64_t seq) { inFlight_[slot(s)].erase(seq); }

bool PlayerSaves::pending(Section s, const std::string& key) { return pendingKeys().count({s, key}) > 0; }

std::set<std::pair<Section, std::string>> PlayerSaves::pendingKeys() {
  std::set<std::pair<Section, std::string>> out = inherited_;
  if (!globalAppUser) return out;
  auto from = std::min(acked_[0], acked_[1]);
  for (auto& [s, key] : globalAppUser->keysWrittenAfter(from))
    if (globalAppUser->writeNumberOf(s, key) > acked_[slot(s)]) out.insert({s, key});
  return out;
}

// ---------------------------------------------------------------- the sync file

Value PlayerSaves::syncState() {
  Value state = {{"user_id", globalAppUser ? userIdOf(globalAppUser->user) : Value()},
                 {"profile", Value::array()},
                 {"game_data", Value::array()}};
  for (auto& [s, key] : pendingKeys()) state[sectionName(s)].push_back(key);
  if (creditedAward_) state["credited_award"] = numberValue(*creditedAward_);
  state["claimed_daily_bonus"] = claimedBonuses_;
  state["landed_daily_bonus"] = landedBonuses_;
  state["collected_tournament_results"] = collectedResults_;
  return state;
}

void PlayerSaves::removeSyncFile() {
  platform::files::remove("", SYNC_DATA_FILENAME);
  migrateSyncFile_ = false;
  sections_.erase(kSyncSection);
  clearSyncState();
}

void PlayerSaves::setSavedSection(const std::string& name, Value value) {
  if (value.is_null()) sections_.erase(name);
  else sections_[name] = std::move(value);
}

const Value& PlayerSaves::savedSection(const std::string& name) { return member(sections_, name); }

std::optional<Value> PlayerSaves::loadRecord() {
  sections_ = Value::object();
  migrateSyncFile_ = false;
  std::optional<Value> stored;
  if (platform::files::exists("", USER_DATA_FILENAME)) stored = readFromFile(USER_DATA_FILENAME);
  if (stored && stored->is_object()) {
    if (auto it = stored->find(SAVED_STATE_KEY); it != stored->end()) {
      if (it->is_object()) sections_ = std::move(*it);
      stored->erase(it);
    }
    // An id that is no plain id would be fetched with a 404 for ever.
    const Value& id = member(*stored, "user_id");
    if (!id.is_null() && !id.is_string() && !id.is_number_integer() && !id.is_number_unsigned()) {
      platform::log("damaged file; not read", USER_DATA_FILENAME);
      stored.reset();
    }
  } else {
    stored.reset();
  }
  if (platform::files::exists("", SYNC_DATA_FILENAME)) {
    if (stored && !sections_.contains(kSyncSection))
      if (auto old = readFromFile(SYNC_DATA_FILENAME); old && old->is_object()) sections_[kSyncSection] = std::move(*old);
    migrateSyncFile_ = true;  // gone with the next write of the record
  }
  if (stored && stored->empty()) stored.reset();
  return stored;
}

void PlayerSaves::restore() {
  clearSyncState();
  if (!platform::files::exists("", USER_DATA_FILENAME)) {
    // Kept keys of a record that is gone would be applied to the next one.
    platform::files::remove("", SYNC_DATA_FILENAME);
    migrateSyncFile_ = false;
    sections_.erase(kSyncSection);
    return;
  }
  const Value& stored = savedSection(kSyncSection);
  if (!stored.is_object() || !globalAppUser) return;
  Value id = userIdOf(globalAppUser->user);
  if (!(sameId(member(stored, "user_id"), id) || (id.is_null() && member(stored, "user_id").is_null()))) {
    platform::log("PlayerSaves: kept keys belong to another player; ignored");
    return;
  }
  for (Section s : {Section::Profile, Section::GameData}) {
    const Value& keys = member(stored, sectionName(s));
    if (keys.is_array())
      for (const Value& k : keys)
        if (k.is_string()) inherited_.insert({s, k.get<std::string>()});
  }
  const Value& award = member(stored, "credited_award");
  if (award.is_number()) creditedAward_ = award.get<double>();
  if (member(stored, "claimed_daily_bonus").is_array()) claimedBonuses_ = stored["claimed_daily_bonus"];
  if (member(stored, "landed_daily_bonus").is_array()) landedBonuses_ = stored["landed_daily_bonus"];
  if (member(stored, "collected_tournament_results").is_array())
    collectedResults_ = stored["collected_tournament_results"];
}

// ---------------------------------------------------------------- offers

void PlayerSaves::noteClaimedOffer() {
  // Only the claim removes an offer from the player object; merges replace it.
  if (!globalAppUser) return;
  if (seenOffer_ && !globalAppUser->daily_bonus) {
    keepLast(claimedBonuses_, member(*seenOffer_, "next_award_time"));
    seenOffer_.reset();
  }
}

void PlayerSaves::filterOffers(const Value& state, bool afterClaim) {
  if (!globalAppUser) return;
  settleClaim(state, afterClaim);
  seenOffer_ = globalAppUser->daily_bonus;
  dropCollectedResults();
}

void PlayerSaves::settleClaim(const Value& state, bool afterClaim) {
  User& u = *globalAppUser;
  // Only a state the server made after the last claim was answered tells whether it
  // landed; a state without its game data, or with an offer without its time, says nothing.
  const Value& gameData = member(state, "game_data");
  bool decides = afterClaim && claimsInFlight_ == 0 && gameData.is_object();
  Value held;
  if (decides && isPresent(gameData, "daily_bonus")) {
    held = member(gameData["daily_bonus"], "next_award_time");
    decides = held.is_number();
  }
  if (decides && !claimedBonuses_.empty()) {
    if (listed(claimedBonuses_, held)) {
      platform::log("PlayerSaves: daily bonus claim did not land; sent again");
      sendDailyBonusClaim();
    } else {
      platform::log("PlayerSaves: daily bonus claim landed");
      for (const Value& t : claimedBonuses_) keepLast(landedBonuses_, t);
      claimedBonuses_ = Value::array();
    }
  }
  // A claimed offer is never offered again: not while its claim is out, nor when a late
  // reply brings back one that landed.
  if (u.daily_bonus) {
    const Value& next = member(*u.daily_bonus, "next_award_time");
    if (listed(claimedBonuses_, next) || listed(landedBonuses_, next)) {
      platform::log("PlayerSaves: daily bonus already claimed; not offered again");
      u.daily_bonus.reset();
    }
  }
}

void PlayerSaves::sendDailyBonusClaim() {
  if (!apiManager) return;
  // Without a user id nothing is sent (logged there), and nothing is awaited.
  if (!globalAppUser || !globalAppUser->getUserId()) return apiManager->updateDailyBonus();
  ++claimsInFlight_;
  apiManager->updateDailyBonus([] {
    platform::killPoint("daily-bonus-reply");
    if (claimsInFlight_ > 0) --claimsInFlight_;
    claimAnsweredSeq_ = saveSeq_;
  });
}

void PlayerSaves::dropCollectedResults() {
  if (!globalAppUser || !globalAppUser->tournaments || !globalAppUser->tournaments->is_array()) return;
  Value& queue = *globalAppUser->tournaments;
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [](const Value& r) { return listed(collectedResults_, member(r, "result_id")); }),
              queue.end());
}

void PlayerSaves::noteTournamentResultCollected(const Value& resultId) {
  if (resultId.is_null()) return;
  // Kept with the next disk save, which also holds the prize's coins: a run that ends
  // before it loses both, never the prize alone.
  keepLast(collectedResults_, resultId);
  // A reply merged while its popup was open may have queued it again.
  dropCollectedResults();
}

// ---------------------------------------------------------------- the award

void PlayerSaves::reconcileAward(const Value& reply, bool hadAward, const Value& awardBefore,
                                 std::optional<std::uint64_t> seq, bool clearingSave) {
  if (!globalAppUser) return;
  User& u = *globalAppUser;
  const Value& award = replyAward(reply);
  bool shown = award.is_number() && award.get<double>() > 0;
  auto undoMerge = [&] {
    Value& gd = u.getGameData();
    if (hadAward) gd["tapjoy_award"] = awardBefore;
    else gd.erase("tapjoy_award");
  };
  // A reply to a save sent before the last clearing save says nothing about the award.
  if (seq && *seq < clearSeq_) {
    undoMerge();
    return;
  }
  // The server's count of credited grants: once it reaches ours, the clear of every
  // credit landed, and an award shown now is a new grant, whatever its amount.
  const Value& count = member(member(reply, "game_data"), TAPJOY_AWARDS_CREDITED_KEY);
  bool clearLanded = false;
  if (count.is_number()) {
    double local = u.getTapjoyAwardsCredited();
    clearLanded = count.get<double>() >= local;
    // A record restored elsewhere goes on from the server's count.
    if (count.get<double>() > local) u.getGameData()[TAPJOY_AWARDS_CREDITED_KEY] = count;
  }
  if (!creditedAward_) return;
  if (clearLanded) {
    platform::log("PlayerSaves: the server saw the award cleared");
    creditedAward_.reset();
    return;
  }
  if (!shown) {
    if (clearingSave) {
      platform::log("PlayerSaves: the server holds no award any more");
      creditedAward_.reset();
    }
    return;
  }
  // The amount already credited is the old grant, still on the server.
  if (award.get<double>() == *creditedAward_) undoMerge();
}

bool PlayerSaves::checkTapjoyAward() {
  if (globalAppUser && globalAppUser->hasTapjoyAward()) {
    User& u = *globalAppUser;
    if (track) track->logEvent(PURCHASE_TAPJOY_AWARD_EVENT);
    double amount = u.getTapjoyAward();
    u.addPremiumCurrency(amount);
    platform::dialogs::show("Tapjoy Award", "You've earned " + platform::scalarText(numberValue(amount)) + " coins",
                            {"Ok"}, true, nullptr);
    creditedAward_ = amount;
    u.setTapjoyAwardsCredited(u.getTapjoyAwardsCredited() + 1);
    saveUserToDisk(&u);
    saveUserToServer(&u);
    clearSeq_ = saveSeq_;
    u.resetTapjoyAward();
    tapjoyAwarded = true;
  }
  return tapjoyAwarded.value_or(false);
}

// ---------------------------------------------------------------- the saves

void PlayerSaves::saveUserToDisk(User* user) {
  if (!user) {
    platform::log("Application:saveUserToDisk: appUser is nil. Write FAILED");
  } else if (!user->user.is_object()) {
    platform::log("Application:saveUserToDisk: appUser.user is nil. Write FAILED");
  } else {
    // The record holds personal data: its keys at most reach the log.
    std::string keys;
    for (auto& [k, v] : user->user.items()) keys += (keys.empty() ? "" : ",") + k;
    platform::log("Application:saveUserToDisk", keys);
    noteClaimedOffer();
    if (globalAppUser && globalAppUser->daily_bonus) seenOffer_ = globalAppUser->daily_bonus;
    // One file write holds the record and the sections: a run cut anywhere keeps both.
    sections_[kSyncSection] = syncState();
    Value stored = user->user;
    stored[SAVED_STATE_KEY] = sections_;
    platform::killPoint("save-disk");
    if (writeToFile(USER_DATA_FILENAME, storedForm(stored)) && migrateSyncFile_) {
      platform::files::remove("", SYNC_DATA_FILENAME);
      migrateSyncFile_ = false;
    }
  }
  platform::log("Application:saveUserToDisk: done");
}

void PlayerSaves::mergeSaveReply(const Value& reply, Section saved, std::uint64_t sentAt, std::uint64_t seq,
                                 bool overlapped) {
  if (!globalAppUser) return;
  User& u = *globalAppUser;
  noteClaimedOffer();
  auto keep = [saved, sentAt](Section s, std::string_view key) {
    std::string k(key);
    if (isAwardKey(s, k)) return false;
    if (globalAppUser->writeNumberOf(s, k) > sentAt) return true;
    // The other table went unsent with this save: its unsent keys stay.
    return s != saved && pending(s, k);
  };
  bool hadAward = u.getGameData().contains("tapjoy_award");
  Value awardBefore = hadAward ? u.getGameData()["tapjoy_award"] : Value();
  u.updateUserObject(reply, keep);
  // Saves of one table that were in flight together may reach the server in either
  // order: only a save sent with none before it in flight shows what the server holds.
  if (!overlapped) acked_[slot(saved)] = std::max(acked_[slot(saved)], sentAt);
  for (auto it = inherited_.begin(); it != inherited_.end();) it = it->first == saved ? inherited_.erase(it) : std::next(it);
  reconcileAward(reply, hadAward, awardBefore, seq, saved == Section::GameData);
  filterOffers(reply, seq > claimAnsweredSeq_);
}

void PlayerSaves::saveUserToServer(User* user) {
  if (!user) {
    platform::log("Application:saveUserToServer: user is nil. Write FAILED");
    return;
  }
  if (!apiManager || !globalAppUser) return;
  std::uint64_t sentAt = User::lastWriteNumber();
  std::uint64_t seq = ++saveSeq_;
  bool overlapped = sent(Section::GameData, seq);
  // While a credited award may still stand on the server, every save asks it cleared.
  Value& gd = globalAppUser->getGameData();
  bool inject = creditedAward_ && !gd.contains("tapjoy_award");
  if (inject) gd["tapjoy_award"] = 0;
  Value sentFor = userIdOf(globalAppUser->user);
  platform::killPoint("save-server");
  apiManager->updateGameData(
      [sentAt, seq, overlapped, sentFor](const Value& reply) {
        platform::killPoint("save-server-reply");
        done(Section::GameData, seq);
        if (!isPresent(reply, "game_data") || !samePlayer(sentFor)) return;
        mergeSaveReply(reply, Section::GameData, sentAt, seq, overlapped);
        saveUserToDisk(globalAppUser.get());
      },
      [seq](const Value&) { done(Section::GameData, seq); });
  if (inject) globalAppUser->getGameData().erase("tapjoy_award");
}

void PlayerSaves::saveProfileToServer() {
  if (!apiManager) return;
  std::uint64_t sentAt = User::lastWriteNumber();
  std::uint64_t seq = ++saveSeq_;
  bool overlapped = sent(Section::Profile, seq);
  Value sentFor = globalAppUser ? userIdOf(globalAppUser->user) : Value();
  apiManager->updateProfile(
      [sentAt, seq, overlapped, sentFor](const Value& reply) {
        done(Section::Profile, seq);
        if (!isPresent(reply, "profile") || !samePlayer(sentFor)) return;
        mergeSaveReply(reply, Section::Profile, sentAt, seq, overlapped);
        saveUserToDisk(globalAppUser.get());
      },
      [seq](const Value&) { done(Section::Profile, seq); });
}

void PlayerSaves::mergeStartupFetch(const Value& state) {
  if (!globalAppUser) return;
  User& u = *globalAppUser;
  noteClaimedOffer();
  Value fetched = member(state, "user_id");
  Value mine = userIdOf(u.user);
  if (!fetched.is_null() && !sameId(fetched, mine)) {
    // Another player's record: nothing of ours applies to it.
    platform::log("PlayerSaves: fetched another player; kept keys dropped");
    inherited_.clear();
    creditedAward_.reset();
    claimedBonuses_ = Value::array();
    landedBonuses_ = Value::array();
    collectedResults_ = Value::array();
    u.clearWriteMarks();
    u.getGameData().erase(TAPJOY_AWARDS_CREDITED_KEY);
    u.updateUserObject(state);
    if (const Value& n = member(member(state, "game_data"), TAPJOY_AWARDS_CREDITED_KEY); n.is_number())
      u.getGameData()[TAPJOY_AWARDS_CREDITED_KEY] = n;
    filterOffers(state, true);
    return;
  }
  auto keep = [](Section s, std::string_view key) {
    std::string k(key);
    return !isAwardKey(s, k) && pending(s, k);
  };
  bool hadAward = u.getGameData().contains("tapjoy_award");
  Value awardBefore = hadAward ? u.getGameData()["tapjoy_award"] : Value();
  bool unsentGameData = false, unsentProfile = false;
  for (auto& [s, key] : pendingKeys()) (s == Section::GameData ? unsentGameData : unsentProfile) = true;
  u.updateUserObject(state, keep);
  reconcileAward(state, hadAward, awardBefore, std::nullopt, false);
  filterOffers(state, true);
  // A credited award still standing on the server is cleared by the next save.
  if (unsentGameData || creditedAward_) saveUserToServer(&u);
  if (unsentProfile) saveProfileToServer();
}

}  // namespace engine
