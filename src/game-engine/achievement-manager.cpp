/*
 * Keeps the achievement definitions and the last leaderboards received in static fields, and talks
 * to the score servers through RequestManager. The leaderboard getters build an address and a
 * query and hand them to fetch, which stores the reply by kind and then tells the callback whether
 * it worked; the caller picks the board up with the matching getReceived call. Achievement changes
 * run through changeProgress, which measures the player's progress against the requirement in the
 * definitions, so nothing can complete before init has supplied them. Score posts only log how
 * they ended.
 */
#include "game-engine/achievement-manager.h"

#include "game-engine/build-settings.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/transaction-manager.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/system/device.h"
#include "services/game-center.h"
#include "services/registry.h"

namespace engine {

// Empty until the first successful reply of the kind; a failed fetch leaves the earlier board in
// place.
std::optional<Value> AchievementManager::leaderboard, AchievementManager::socialLeaderboard,
    AchievementManager::clanLeaderboard;
LeaderboardCallback AchievementManager::appRequestCallback, AchievementManager::socialAppRequestCallback,
    AchievementManager::clanAppRequestCallback;
// The mapping finds a definition by its id, while the array keeps the order given to init and is
// what getAchievements returns.
Value AchievementManager::achievementMapping = Value::object();
Value AchievementManager::achievementData = Value::array();

namespace {

void load() { AchievementManager::reset(); }

// Null without a player or without an id; the callers put the user_id field in either way.
Value userId() {
  auto id = globalAppUser ? globalAppUser->getUserId() : std::nullopt;
  return id ? Value(*id) : Value();
}

// With asPathSegments each part goes through pathSegment but the separator does not, so "a" and
// "b" joined with ";" stay two names in the path. No parts give an empty text.
std::string joined(const std::vector<std::string>& parts, const char* separator, bool asPathSegments) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += separator;
    out += asPathSegments ? RequestManager::pathSegment(p) : p;
  }
  return out;
}

// GCC 12 wrongly sees the sum's moved temporaries copied past their inline buffer (a
// known false positive of its, inside char_traits); the sum is sound.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::string periods() {
  return std::string(LeaderboardPeriod::WEEKLY) + "," + LeaderboardPeriod::DAILY + "," + LeaderboardPeriod::ALL_TIME;
}
#pragma GCC diagnostic pop

// Callers append a path with no slash between, so they rely on the slash that app-config puts at
// the end of HOST_NAME.
std::string restRoot() { return RequestManager::root("HOST_NAME"); }

// The highscore fields of both posts; the transport adds the session.
Value scoreParams(const std::string& name, double score) {
  return Value{{"action", "highscore"}, {"l", name}, {"score", numberValue(round(score))}, {"user_id", userId()}};
}

void logPostReply(const Value&) { platform::log("updated leaderboard"); }
void logPostFailure(const Value&) { platform::log("failed to update leaderboard"); }

}  // namespace

constinit const Module kAchievementManagerModule{"game-engine/achievement-manager", {&kUserModule, &kTransactionManagerModule}, &load};

void AchievementManager::reset() {
  leaderboard.reset();
  socialLeaderboard.reset();
  clanLeaderboard.reset();
  // A reply that comes in after a reset finds an empty slot and calls nobody.
  appRequestCallback = nullptr;
  socialAppRequestCallback = nullptr;
  clanAppRequestCallback = nullptr;
  achievementMapping = Value::object();
  achievementData = Value::array();
}

void AchievementManager::advanceLeaderboard(const std::string& name, double amount) {
  platform::log("AchievementManager:advanceLeaderboard", name, amount);
  // The fields are the same as in updateLeaderboard; here the cumulative path in the address marks
  // the number as an amount, not a score.
  std::string url = restRoot() + LEADERBOARDS_PATH + "/" + RequestManager::pathSegment(name) + "/" +
                    SCORES_CUMULATIVE_PATH;
  RequestManager::sendPostRequest(url, scoreParams(name, amount), logPostReply, logPostFailure);
}

void AchievementManager::updateLeaderboard(const std::string& name, double score) {
  platform::log("AchievementManager:updateLeaderboard", name, score);
  RequestManager::sendPostWithUrl(RequestManager::root("SERVER_ROOT") + "/leaderboard.php", scoreParams(name, score),
                                  logPostReply, logPostFailure);
}

// The log texts are held as bare pointers until the reply, so pass literals or other text that
// outlives the request.
void AchievementManager::fetch(Kind kind, const std::string& url, Value query, LeaderboardCallback callback,
                               const platform::Handle<platform::Group>& group, const char* receivedLog, const char* failedLog) {
  // The reads carry the session in their query; only where the transport would send
  // credentials at all.
  if (RequestManager::targetFor(url).credentials) {
    // The token hook may be unset, so it is tested before the call; without a token the query goes
    // out with no session field.
    auto token = RequestManager::sessionToken ? RequestManager::sessionToken() : std::nullopt;
    if (token) query["session"] = *token;
  }
  // Both references name static fields, which is why the reply handlers may hold them after this
  // function has returned. A reference to the callback parameter would dangle by then.
  auto& stored = kind == Kind::Global ? appRequestCallback : kind == Kind::Social ? socialAppRequestCallback
                                                                                   : clanAppRequestCallback;
  auto& kept = kind == Kind::Global ? leaderboard : kind == Kind::Social ? socialLeaderboard : clanLeaderboard;
  stored = std::move(callback);
  // The stored slot is read at the reply: a later fetch of the same kind takes both replies.
  RequestManager::sendGetWithUrlAndParamsSynchronous(
      url, std::move(query),
      [&stored, &kept, receivedLog](const Value& reply) {
        platform::log(receivedLog);
        // Stored before the callback runs, so the callback can already read the new board.
        kept = reply;
        // The callback is copied out first: it may start another fetch of this kind, which
        // overwrites the slot while the function is still running.
        if (auto cb = stored) cb(true);
      },
      [&stored, failedLog](const Value&) {
        platform::log(failedLog);
        if (auto cb = stored) cb(false);
      },
      group);
}

void AchievementManager::getGlobalLeaderboards(const std::vector<std::string>& names, LeaderboardCallback callback,
                                               const platform::Handle<platform::Group>& group) {
  // The names travel twice, as they are in "ls" and as path segments in the address.
  std::string ls = joined(names, ";", false);
  std::string url = restRoot() + LEADERBOARDS_PATH + "/" + joined(names, ";", true) + "/" + SCORES_GLOBAL_PATH;
  fetch(Kind::Global, url, Value{{"page_size", 10}, {"user_id", userId()}, {"ls", ls}, {"t", periods()}},
        std::move(callback), group, "global leaderboard received", "failed to get leaderboard");
}

void AchievementManager::getSocialLeaderboards(const std::vector<std::string>& names,
                                               const std::vector<std::string>& ids, LeaderboardCallback callback,
                                               const platform::Handle<platform::Group>& group) {
  // Differs from the global read in its path and in "ids", where "1" and "2" go as "1,2". The
  // reply has its own slot, so it leaves the global board alone.
  std::string ls = joined(names, ";", false);
  std::string url = restRoot() + LEADERBOARDS_PATH + "/" + joined(names, ";", true) + "/" + SCORES_SOCIAL_PATH;
  fetch(Kind::Social, url,
        Value{{"page_size", 10}, {"user_id", userId()}, {"ls", ls}, {"t", periods()}, {"ids", joined(ids, ",", false)}},
        std::move(callback), group, "social leaderboard received", "failed to get leaderboard");
}

std::optional<Value> AchievementManager::getReceivedLeaderboards() {
  if (leaderboard) platform::log("return received leaderboard");
  return leaderboard;
}

std::optional<Value> AchievementManager::getReceivedSocialLeaderboards() {
  if (socialLeaderboard) platform::log("return received leaderboard");
  return socialLeaderboard;
}

// Checks the service but not the platform or DISABLE_GAMECENTER, so callers test those first. The
// score is rounded to a whole number, 99.5 to 100, and clamped to the integer range.
void AchievementManager::postGameCenter(double score, const std::string& board) {
  auto* gc = services::get<services::GameCenter>();
  if (gc && gc->supported() && gc->available()) gc->reportScore(platform::clampedInteger(std::round(score)), board);
}

void AchievementManager::reportGameCenterScore(double score, const std::string& board) {
  if (!platform::device::isIOS() || DISABLE_GAMECENTER) return;
  platform::log("report score to game center", score, board);
  postGameCenter(score, board);
}

// ---------------------------------------------------------------- the maker's other games

void AchievementManager::init(const Value& definitions) {
  // Anything but an array leaves the current definitions untouched.
  if (!definitions.is_array()) return;
  achievementData = definitions;
  for (const Value& d : definitions) {
    const Value& id = platform::member(d, "id");
    // Ids become text keys. Of two definitions with the same id the later one wins here, while the
    // array keeps both; one without an id is in the array only.
    if (!id.is_null()) achievementMapping[platform::scalarText(id)] = d;
  }
}

Value AchievementManager::getAchievement(const std::string& id) { return platform::member(achievementMapping, id); }

Value AchievementManager::getAchievements() {
  for (Value& d : achievementData) {
    std::string id = platform::scalarText(platform::member(d, "id"));
    // Progress is written into the kept array at each call, so a list fetched earlier does not
    // follow later changes. It is the player's raw count, not the fraction getAchievementProgress
    // returns.
    d["progress"] = numberValue(globalAppUser ? globalAppUser->getAchievementProgress(id) : 0);
  }
  return achievementData;
}

// Gives a fraction of the requirement, not capped: 5 of 20 is 0.25 and 30 of 20 is 1.5. A missing
// or non-positive requirement gives 0, which avoids the division and means that such an
// achievement never completes.
double AchievementManager::getAchievementProgress(const std::optional<std::string>& id) {
  if (!id || !globalAppUser) return 0;
  double requirement = platform::getNumber(getAchievement(*id), "requirement", 0);
  if (requirement <= 0) return 0;
  return globalAppUser->getAchievementProgress(*id) / requirement;
}

bool AchievementManager::isAchievementComplete(const std::optional<std::string>& id) {
  return id && getAchievementProgress(id) >= 1;
}

// Returns true only for the change that completes the achievement. With a requirement of 10 and a
// count of 8, adding 1 returns false, adding 1 more returns true, and a further call returns false
// at the first check without touching the record.
bool AchievementManager::changeProgress(const std::string& id, double progress, bool replace) {
  if (!globalAppUser) return false;
  double before = getAchievementProgress(id);
  if (before >= 1) return false;
  if (replace) {
    // Both sides are raw counts here, not fractions. Setting can only raise the count; an equal or
    // lower value changes nothing and is not reported.
    if (progress <= globalAppUser->getAchievementProgress(id)) return false;
    globalAppUser->setAchievementProgress(id, progress);
  } else {
    globalAppUser->addAchievementProgress(id, progress);
  }
  // Game Center hears the completion as it stood before the change, in per cent.
  auto* gc = services::get<services::GameCenter>();
  if (platform::device::isIOS() && !DISABLE_GAMECENTER && gc && gc->supported() && gc->available())
    gc->reportAchievement(id, before * 100);
  if (getAchievementProgress(id) < 1) return false;
  // Reached once the requirement is met, so partial progress is not posted.
  std::string url = platform::getString(getAchievement(id), "facebook_url");
  if (!url.empty() && FacebookManager::sessionValid()) FacebookManager::postAchievement(url);
  return true;
}

bool AchievementManager::addAchievementProgress(const std::string& id, double progress) {
  return changeProgress(id, progress, false);
}
bool AchievementManager::setAchievementProgress(const std::string& id, double progress) {
  return changeProgress(id, progress, true);
}

void AchievementManager::reportScore(double score) {
  // The record keeps no high score of its own in this game: only the posts remain.
  if (globalAppUser) {
    // The disk save comes before the request, so the local copy does not wait for the server.
    // Without a player both saves are skipped, but the posts below still go out.
    PlayerSaves::saveUserToDisk(globalAppUser.get());
    PlayerSaves::saveUserToServer(globalAppUser.get());
  }
  if (platform::device::isIOS() && !DISABLE_GAMECENTER) {
    platform::log("report score to game center");
    postGameCenter(score, "grp.brevlomo");
  }
  if (FacebookManager::sessionValid()) {
    platform::log("report score to open graph");
    FacebookManager::postScoreToOpenGraph(score);
  }
}

void AchievementManager::getClanLeaderboards(LeaderboardCallback callback, const platform::Handle<platform::Group>& group) {
  // KORVANEL_APP_ID is part of the path, so the build settings must be loaded before this is
  // called.
  std::string url = restRoot() + KORVANEL_APP_ID + "/" + LEADERBOARDS_PATH + "/" + CLANS_PATH;
  fetch(Kind::Clan, url, Value{{"page_size", 20}, {"user_id", userId()}, {"t", LeaderboardPeriod::WEEKLY}},
        std::move(callback), group, "clan leaderboard received", "failed to get clan leaderboard");
}

std::optional<Value> AchievementManager::getReceivedClanLeaderboards() {
  if (clanLeaderboard) platform::log("return received clan leaderboard");
  return clanLeaderboard;
}

// Uses the same kind as getGlobalLeaderboards: the reply replaces that board, and
// getReceivedLeaderboards returns whichever came last.
void AchievementManager::getLeaderboard(const std::string& kind, LeaderboardCallback callback,
                                        const platform::Handle<platform::Group>& group) {
  // The period that follows the kind: the all-time board (the call names none).
  fetch(Kind::Global, RequestManager::root("SERVER_ROOT") + "/leaderboard.php",
        Value{{"l", mapLeaderboardToName(kind, LeaderboardPeriod::ALL_TIME)}, {"page_size", 10}}, std::move(callback),
        group, "global leaderboard received", "failed to get leaderboard");
}

void AchievementManager::getSocialLeaderboard(const std::string& name, const std::vector<std::string>& ids,
                                              LeaderboardCallback callback, const platform::Handle<platform::Group>& group) {
  // Shares the social slot with getSocialLeaderboards, but asks for one name and sends neither the
  // player's id nor the periods.
  std::string url = restRoot() + LEADERBOARDS_PATH + "/" + RequestManager::pathSegment(name) + "/" + SCORES_SOCIAL_PATH;
  fetch(Kind::Social, url, Value{{"l", name}, {"page_size", 10}, {"ids", joined(ids, ",", false)}},
        std::move(callback), group, "social leaderboard received", "failed to get leaderboard");
}

}  // namespace engine
