#pragma once
// The player saves: the record to "user.dat", its game data and profile to the server,
// and the merge of their replies; the offer-wall award; the start-up fetch's merge.
//
// The record marks every key it changes with a rising write number. A save remembers
// the number when it is sent, and its reply never takes back a key written after that.
// Keys written and not yet covered by a successful save reply, the offer-wall amount
// credited and not yet seen cleared on the server, and the daily-bonus offers claimed
// and tournament results collected are kept in the saved section "sync" of "user.dat",
// tagged with the user id, so that neither a restart nor a late reply loses or doubles
// coins. (Older runs kept them in "sync.dat", which is read once and removed.)
//
// A daily-bonus claim carries no id, so only the server's offer tells whether it landed:
// while a state made after the claim's answer still holds the claimed `next_award_time`,
// the claim is sent again (one at a time); once the offer has moved on or is gone, the
// claim landed, and it is never sent again. A claimed offer is never offered again.
//
// Saved sections: state that must land together with the record is kept in "user.dat"
// itself, under the reserved top-level key "saved_state" ({name: value}), and so is
// written in the same atomic file write as the record: a run cut at any point keeps the
// record and every section of one save, never a mix of two. The key is taken out when
// the record is loaded, so it is never part of globalAppUser->user nor sent to the server.
//   setSavedSection(name, v)  replaces a section (a null value removes it); it is written
//                             by the next saveUserToDisk, which the caller then makes.
//   savedSection(name)        the section as last set or loaded; null when absent.
//   loadRecord()              reads "user.dat": keeps its sections, returns the record.
// Sections belong to no player: they are kept across a change of player (another
// player's fetched record, a new record) and written with whichever record is current.
// A section that holds one player's state tags itself with the user id, as "sync" does.
// With no record to write (saveUserToDisk without a user) nothing is written.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "game-engine/modules.h"
#include "game-engine/user.h"
#include "platform/core/value.h"

namespace engine {

using platform::Value;

extern const Module kPlayerSavesModule;

inline constexpr char SYNC_DATA_FILENAME[] = "sync.dat";
inline constexpr char SAVED_STATE_KEY[] = "saved_state";

class PlayerSaves {
 public:
  static void saveUserToDisk(User* user);
  static void saveUserToServer(User* user);
  static void saveProfileToServer();
  // Credits an award the server granted, once per grant; returns tapjoyAwarded.
  static bool checkTapjoyAward();

  // After the record is restored at start-up: the kept keys, award and offers of the
  // file, when it belongs to this record's user id.
  static void restore();
  // Merges the start-up fetch of the player: keys kept in the file keep the local value,
  // and one save then sends them.
  static void mergeStartupFetch(const Value& state);
  // Sends the daily-bonus claim (the popup's, or one that did not land) and follows it
  // until it is answered.
  static void sendDailyBonusClaim();
  // The tournament-result popup's collect: that result is never offered again (kept in
  // the file from the next disk save on).
  static void noteTournamentResultCollected(const Value& resultId);
  // Forgets the player's sync state (a record that is gone); the other sections stay.
  static void removeSyncFile();

  static void setSavedSection(const std::string& name, Value value);
  static const Value& savedSection(const std::string& name);
  // The record of "user.dat" without its sections, or nullopt when the file is missing,
  // damaged (logged by name) or holds no record; the sections are kept either way.
  static std::optional<Value> loadRecord();

  // Keys written and not yet covered by a successful save reply.
  static std::set<std::pair<Section, std::string>> pendingKeys();
  static const std::optional<double>& creditedAward() { return creditedAward_; }

  // True once an award was credited in this run; unset before.
  static std::optional<bool> tapjoyAwarded;

  static void reset();

 private:
  static void mergeSaveReply(const Value& reply, Section saved, std::uint64_t sentAt, std::uint64_t seq,
                             bool overlapped);
  // A save of the table goes out (true when another is still in flight) or is answered.
  static bool sent(Section s, std::uint64_t seq);
  static void done(Section s, std::uint64_t seq);
  static void reconcileAward(const Value& reply, bool hadAward, const Value& awardBefore, std::optional<std::uint64_t> seq,
                             bool clearingSave);
  static void noteClaimedOffer();
  // After a merge of `state`; `afterClaim`: the state was made after the last claim's answer.
  static void filterOffers(const Value& state, bool afterClaim);
  static void settleClaim(const Value& state, bool afterClaim);
  static void dropCollectedResults();
  static void clearSyncState();
  static Value syncState();
  static bool pending(Section s, const std::string& key);

  static std::uint64_t acked_[2];
  static std::set<std::uint64_t> inFlight_[2];  // saves sent and not yet answered, by table
  static std::set<std::pair<Section, std::string>> inherited_;
  static std::optional<double> creditedAward_;
  static std::uint64_t saveSeq_;
  static std::uint64_t clearSeq_;
  static Value claimedBonuses_;  // next_award_time of claims not known to have landed
  static Value landedBonuses_;   // and of those that landed
  static int claimsInFlight_;
  static std::uint64_t claimAnsweredSeq_;  // the last save sent when a claim was answered
  static Value collectedResults_;
  static std::optional<Value> seenOffer_;
  static Value sections_;
  // "sync.dat" was read for the sync section: it goes once "user.dat" holds it.
  static bool migrateSyncFile_;
};

}  // namespace engine
