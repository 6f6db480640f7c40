/*
 * Declares a class whose operations and state are all static, so callers use it without an
 * instance. Its board fetches take a callback that carries only a bool; the board data itself is
 * read afterwards through the getReceived method for the same kind of fetch. Global, social and
 * clan fetches have separate reply and callback fields, which keeps an answer of one kind apart
 * from the other two. Progress and score methods are keyed by an achievement id or a board name.
 */
#pragma once
// The player's standing on the maker's leaderboards and on Game Center, and the board
// fetches the leaderboards scene draws. Used through the class; the kept replies and the
// pending callbacks live on the class for the rest of the run.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/display/object.h"

namespace engine {

using platform::Value;

extern const Module kAchievementManagerModule;

using LeaderboardCallback = std::function<void(bool received)>;

// The game's boards.
inline constexpr char LEADERBOARD_LEVEL[] = "VX_LVL";
// Declared inline constexpr, so every source file that includes this header shares one definition
// and the linker sees no duplicates.
inline constexpr char LEADERBOARD_COINS[] = "VX_COINS";
inline constexpr char LEADERBOARD_CARDS[] = "VX_CARDS";

// Game Center boards.
namespace Leaderboards {
inline constexpr char QUINTARELS_AMOUNT_WON[] = "grp.quintarels.amount_won";
}

class AchievementManager {
 public:
  // --- live ---
  static void advanceLeaderboard(const std::string& name, double amount);
  static void updateLeaderboard(const std::string& name, double score);
  static void getGlobalLeaderboards(const std::vector<std::string>& names, LeaderboardCallback callback,
                                    const platform::Handle<platform::Group>& group);
  static void getSocialLeaderboards(const std::vector<std::string>& names, const std::vector<std::string>& ids,
                                    LeaderboardCallback callback, const platform::Handle<platform::Group>& group);
  static std::optional<Value> getReceivedLeaderboards();
  static std::optional<Value> getReceivedSocialLeaderboards();
  static void reportGameCenterScore(double score, const std::string& board);

  // --- the maker's other games ---
  static void init(const Value& definitions);
  static Value getAchievement(const std::string& id);
  static Value getAchievements();
  static bool addAchievementProgress(const std::string& id, double progress);
  static bool setAchievementProgress(const std::string& id, double progress);
  static bool isAchievementComplete(const std::optional<std::string>& id);
  static double getAchievementProgress(const std::optional<std::string>& id);
  static void reportScore(double score);
  static void getClanLeaderboards(LeaderboardCallback callback, const platform::Handle<platform::Group>& group);
  static std::optional<Value> getReceivedClanLeaderboards();
  static void getLeaderboard(const std::string& kind, LeaderboardCallback callback, const platform::Handle<platform::Group>& group);
  static void getSocialLeaderboard(const std::string& name, const std::vector<std::string>& ids,
                                   LeaderboardCallback callback, const platform::Handle<platform::Group>& group);
  // Joins the two parts with an underscore and checks neither: "coins" and "weekly" give
  // "coins_weekly", while an empty period leaves "coins_".
  static std::string mapLeaderboardToName(const std::string& kind, const std::string& period) {
    return kind + "_" + period;
  }
  static void getParamsForLeaderboardName(const std::string&) {}

  // An empty optional is distinct from one that holds a null Value, so test for presence before
  // reading. There is one slot per kind, so a newer value replaces the older one.
  static std::optional<Value> leaderboard, socialLeaderboard, clanLeaderboard;
  // A stored std::function keeps whatever it captured alive for as long as it stays set here, so
  // captures should not own large objects by accident.
  static LeaderboardCallback appRequestCallback, socialAppRequestCallback, clanAppRequestCallback;
  static Value achievementMapping;
  // The definitions that getAchievements walks: the list init mapped.
  static Value achievementData;

  static void reset();

 private:
  // The three values line up with the three pairs of reply and callback fields above; a new kind
  // would need a pair of its own.
  enum class Kind { Global, Social, Clan };
  static void fetch(Kind kind, const std::string& url, Value query, LeaderboardCallback callback,
                    const platform::Handle<platform::Group>& group, const char* receivedLog, const char* failedLog);
  static void postGameCenter(double score, const std::string& board);
  static bool changeProgress(const std::string& id, double progress, bool replace);
};

}  // namespace engine
