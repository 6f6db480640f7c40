/*
 * Builds the game's server calls and hands them to RequestManager as GET, POST or DELETE requests.
 * A typical call takes ids from app() and player(), encodes them with seg, joins the path with
 * restUrl and passes the caller's callbacks on, so the reply arrives later and nothing here waits
 * for it. Calls differ in what they do without a user id: some stop early, some put the word
 * "error" in the path, and some send a null user_id. The player's record is read when the call is
 * made, so changes must be written to it beforehand.
 */
#include "game-engine/api-manager.h"

#include <algorithm>
#include <cctype>

#include "game-engine/build-settings.h"
#include "game-engine/device-helpers.h"
#include "game-engine/game.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/user.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/system/device.h"

namespace engine {

using platform::log;

std::unique_ptr<ApiManager> apiManager;

namespace {
// Stands in for the player before there is one; made afresh each start, as its record
// takes the start's defaults and the calls write into it.
std::unique_ptr<User> fallbackUser;
}  // namespace

// The reset function clears both file-level pointers, which would otherwise carry one start's data
// into the next. A reference obtained from player() may point into fallbackUser, so it must not be
// kept across this reset.
constinit const Module kApiManagerModule{"game-engine/api-manager", {&kRequestManagerModule, &kDeviceHelpersModule},
                                         [] {
                                           apiManager.reset();
                                           fallbackUser.reset();
                                         }};

namespace {

// Looked up on every call, so a changed appId shows in the next request. It is tested first
// because it may be unset, in which case KORVANEL_APP_ID is used.
std::string app() { return RequestManager::appId ? RequestManager::appId() : KORVANEL_APP_ID; }
// A path piece taken from data, encoded as a segment.
std::string seg(const Value& piece) { return RequestManager::pathSegment(platform::scalarText(piece)); }

// Prefers globalAppUser and creates the fallback only on first need. Once globalAppUser is set,
// later calls switch to it, and anything written into the fallback's record is not carried over.
User& player() {
  if (globalAppUser) return *globalAppUser;
  if (!fallbackUser) fallbackUser = std::make_unique<User>();
  return *fallbackUser;
}
std::optional<std::string> userId() { return player().getUserId(); }
// Gives null when there is no id, so a body built with it still has its user_id key.
Value userIdValue() {
  auto id = userId();
  return id ? Value(*id) : Value();
}

// The reports whose reply nobody reads log one of two lines and drop it.
ReplyCallback logOnly(const char* text) {
  // Only the pointer is captured, not the characters, so the text must outlive the reply. The
  // string literals passed in this file do.
  return [text](const Value&) { log(text); };
}

// Without a user id the call is refused here rather than sent to a path the server
// cannot know; the caller still hears of it, on the next frame.
bool refuseWithoutUser(const char* call, const ReplyCallback& failure) {
  // A true result means the caller must return at once. After false, the caller may dereference
  // userId() without a further check, which the path building below relies on.
  if (userId()) return false;
  printError(std::string("no userId for ") + call);
  // Posting rather than calling directly means failure never runs inside the caller's own call.
  // The lambda holds its own copy of the callback, and an empty callback is skipped.
  if (failure) platform::loop().post([failure] { failure({{"error", std::string("no user id")}}); });
  return true;
}

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string toLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Keys already in the target are overwritten, so the source wins on a clash; other keys in the
// target stay.
void addAll(Value& to, const Value& from) {
  for (auto it = from.begin(); it != from.end(); ++it) to[it.key()] = it.value();
}

// Works on its own copy. Anything that is not an object, including the null from an empty
// argument, becomes an empty object first, so the key can be set. A user_id supplied by the caller
// is replaced.
Value withUserId(Value params) {
  if (!params.is_object()) params = Value::object();
  params["user_id"] = userIdValue();
  return params;
}

}  // namespace

// ---------------------------------------------------------------- fields and URLs

namespace {
// These two lists split the default parameters into what describes the device and what describes
// the app and locale. A new default parameter reaches neither block until its key is added to a
// list.
constexpr const char* kDeviceFields[] = {"device_name", "device_model", "device_address", "device_id",
                                         "device_open_udid", "os_brand", "os_version"};
constexpr const char* kEnvironmentFields[] = {"language", "country", "timezone", "app_version", "app_name"};

}  // namespace

// Copies only the listed keys that are present, so a missing one is left out rather than sent as
// null. The identifiers are added only when the caller asks for them and the platform is iOS.
Value ApiManager::deviceBlock(bool withIdentifiers) {
  Value all = getDefaultParams();
  Value d = Value::object();
  for (const char* k : kDeviceFields)
    if (all.contains(k)) d[k] = all[k];
  // The phone gives these two only on iOS.
  if (withIdentifiers && platform::device::isIOS()) {
    d["advertising_identifier"] = platform::device::installId();
    d["vendor_identifier"] = platform::device::installId();
  }
  return d;
}

Value ApiManager::environmentBlock() {
  Value all = getDefaultParams();
  Value e = Value::object();
  for (const char* k : kEnvironmentFields)
    if (all.contains(k)) e[k] = all[k];
  return e;
}

Value ApiManager::defaultParams() { return getDefaultParams(); }

// Joins the pieces with slashes after the host root; {GAMES_PATH, "random", "game"} gives the
// root, then GAMES_PATH, then "/random/game". Pieces are used as they come, so data must pass
// through seg first.
std::string ApiManager::restUrl(std::initializer_list<std::string> pieces) {
  std::string url = RequestManager::root("HOST_NAME");
  bool first = true;
  for (const auto& p : pieces) {
    // No slash goes before the first piece, so the root or that piece must supply any separator
    // needed there.
    if (!first) url += '/';
    url += p;
    first = false;
  }
  return url;
}

// ---------------------------------------------------------------- live calls

void ApiManager::createUser(ReplyCallback success, ReplyCallback failure) {
  // No user id is needed, as this call asks for a new user. The environment fields travel inside
  // the user's game_data, while the device block stands beside the user.
  Value params = {{"user", {{"game_data", environmentBlock()}}}, {"device", deviceBlock(true)}};
  RequestManager::sendPostRequest(restUrl({USERS_PATH}) + "?" + QUERY_PARAM_APP_ID + "=" + seg(app()),
                                  std::move(params), std::move(success), std::move(failure));
}

void ApiManager::getUser(ReplyCallback success, ReplyCallback failure) {
  // Without a user id the request is still sent, with "error" as the id segment, so the caller
  // hears through the server's reply and not through a local refusal.
  RequestManager::sendGetRequest(restUrl({USERS_PATH, seg(userId().value_or("error"))}),
                                 {{QUERY_PARAM_APP_ID, app()}}, std::move(success), std::move(failure));
}

void ApiManager::getConfig(ReplyCallback success, ReplyCallback failure) {
  // An empty CONFIG_VERSION means no override, and CONFIG_VERSION_2 is requested instead.
  std::string version = CONFIG_VERSION.empty() ? std::string(CONFIG_VERSION_2) : CONFIG_VERSION;
  RequestManager::sendGetRequest(restUrl({CONFIG_PATH, seg(app())}), {{"version", version}},
                                 std::move(success), std::move(failure));
}

void ApiManager::updateProfile(ReplyCallback success, ReplyCallback failure) {
  // The check comes before std::move(failure); after the move the callback would no longer be
  // usable for reporting a refusal.
  if (refuseWithoutUser("update profile", failure)) return;
  RequestManager::sendPostRequest(restUrl({USERS_PATH, seg(*userId()), PROFILE_PATH}),
                                  {{"profile", player().getProfile()}}, std::move(success), std::move(failure));
}

void ApiManager::updateGameData(ReplyCallback success, ReplyCallback failure) {
  // Unlike refuseWithoutUser, this only prints the error: neither callback runs when there is no
  // user id, so a caller must not wait on one.
  if (!userId()) {
    printError("no userId for update game data");
    return;
  }
  RequestManager::sendPostRequest(restUrl({USERS_PATH, seg(*userId()), GAME_DATA_PATH, seg(app())}),
                                  {{"game_data", player().getGameData()}}, std::move(success), std::move(failure));
}

void ApiManager::updateDailyBonus(std::function<void()> answered) {
  // Without a user id this returns before anything is sent, and answered is not called.
  if (!userId()) {
    printError("no userId for update daily bonus data");
    return;
  }
  // Makes one handler for each outcome, both holding a copy of answered. The caller is therefore
  // told that a reply came, but not whether it was a success.
  auto logged = [answered](const char* text) -> ReplyCallback {
    return [text, answered](const Value&) {
      log(text);
      if (answered) answered();
    };
  };
  RequestManager::sendPostRequest(
      restUrl({USERS_PATH, seg(*userId()), GAME_DATA_PATH, seg(app()), DAILY_BONUS_PATH}), Value::object(),
      logged("daily bonus success"), logged("daily bonus failure"));
}

void ApiManager::collectTournamentResult(const Value& resultId, ReplyCallback success, ReplyCallback failure) {
  if (refuseWithoutUser("collect tournament result", failure)) return;
  // The result id comes from data and is encoded, while "collect" is a fixed part of the path. The
  // app id goes both in the query string and in the body.
  std::string url = restUrl({USERS_PATH, seg(*userId()), TOURNAMENTS_PATH, RESULTS_PATH, seg(resultId), "collect"});
  RequestManager::sendPostRequest(url + "?" + QUERY_PARAM_APP_ID + "=" + seg(app()), {{"app_id", app()}},
                                  std::move(success), std::move(failure));
}

void ApiManager::setToken(const std::string& token) {
  // Built without the advertising and vendor identifiers, unlike the device blocks for createUser,
  // updateUser and createPurchase.
  Value device = deviceBlock(false);
  device["token"] = token;
  std::string url = restUrl({USERS_PATH, seg(userId().value_or("error")), DEVICE_PATH, TOKEN_PATH});
  RequestManager::sendPostRequest(url + "?" + QUERY_PARAM_APP_ID + "=" + seg(app()), {{"device", device}},
                                  logOnly("successfully updated PN token"), logOnly("error updating PN token"));
}

void ApiManager::createPurchase(const Value& productId, const Value& quantity, const Value& price,
                                const Value& currency) {
  if (refuseWithoutUser("create purchase", nullptr)) return;
  Value device = deviceBlock(true);
  // Here the environment fields are merged into the device block, where createUser keeps the two
  // apart. The two key lists do not overlap, so nothing is overwritten.
  addAll(device, environmentBlock());
  Value params = {{"profile", player().getProfile()},
                  {"game_data", player().getGameData()},
                  {"productId", productId},
                  {"quantity", quantity},
                  {"price", price},
                  {"currency", currency},
                  {"app_id", app()},
                  {"device", device}};
  RequestManager::sendPostRequest(restUrl({USERS_PATH, seg(*userId()), PURCHASE_PATH}), std::move(params),
                                  logOnly("successfully created transaction"), logOnly("error creating transaction"));
}

void ApiManager::updateFacebookData(const Value& facebookParams, ReplyCallback success, ReplyCallback failure) {
  if (refuseWithoutUser("update facebook data", failure)) return;
  std::string url = restUrl({USERS_PATH, seg(*userId()), FACEBOOK_PATH});
  // The profile sent is the caller's data, not the player's stored profile that updateProfile
  // sends.
  RequestManager::sendPostRequest(url + "?" + QUERY_PARAM_APP_ID + "=" + seg(app()), {{"profile", facebookParams}},
                                  std::move(success), std::move(failure));
}

void ApiManager::getGifts(const Value& playerId, ReplyCallback success, ReplyCallback failure) {
  // The id is the caller's choice and need not be the current player's, so the current user id is
  // not checked.
  RequestManager::sendGetRequest(restUrl({USERS_PATH, seg(playerId), GAME_DATA_PATH, seg(app()), GIFTS_PATH}),
                                 Value::object(), std::move(success), std::move(failure));
}

// ---------------------------------------------------------------- dormant calls

void ApiManager::updateUser(ReplyCallback success, ReplyCallback failure) {
  // This is a reference into the player's record, so the environment fields merged on the next
  // line remain there after the call. That also applies to the fallback player.
  Value& gameData = player().getGameData();
  addAll(gameData, environmentBlock());
  RequestManager::sendPostRequest(restUrl({USERS_PATH, seg(userId().value_or("error"))}),
                                  {{"user", player().getUserData()}, {"device", deviceBlock(true)}},
                                  std::move(success), std::move(failure));
}

void ApiManager::emailExists(const std::string& email, ReplyCallback success, ReplyCallback failure) {
  // The address is lowercased before encoding, so spellings that differ only in ASCII case ask
  // about the same path.
  RequestManager::sendGetRequest(restUrl({EMAILS_PATH, seg(toLower(email))}), {{"user_id", userIdValue()}},
                                 std::move(success), std::move(failure));
}

void ApiManager::likePlayer(const Value& playerId) {
  // Sends the full default parameters, not the filtered blocks. The path names the player being
  // liked; user_id names the one who likes.
  Value params = defaultParams();
  params["user_id"] = userIdValue();
  RequestManager::sendPostRequest(restUrl({USERS_PATH, seg(playerId), LIKES_PATH}), std::move(params),
                                  logOnly("liked success"), logOnly("liked failure"));
}

void ApiManager::buyGift(const Value& giftId, const Value& toId, const Value& status, ReplyCallback success,
                         ReplyCallback failure) {
  // The receiver appears in both the path and the body, while the sender's details come from the
  // current player. A status that is not present becomes "accepted".
  Value params = {{"to_user_id", toId},
                  {"from_user_id", userIdValue()},
                  {"from_user_display_name", player().getDisplayName()},
                  {"from_user_picture", player().getPublicPicture()},
                  {"gift_catalog_id", giftId},
                  {"status", platform::isPresent(status) ? status : Value("accepted")}};
  // A callback the caller leaves empty is replaced by one that logs a line, so RequestManager is
  // given a usable handler for both outcomes.
  RequestManager::sendPostRequest(restUrl({USERS_PATH, seg(toId), GAME_DATA_PATH, seg(app()), GIFTS_PATH}),
                                  std::move(params), success ? std::move(success) : logOnly("buy gift success"),
                                  failure ? std::move(failure) : logOnly("buy gift failure"));
}

void ApiManager::updateKorvanelData(const Value& loginParams, ReplyCallback success, ReplyCallback failure) {
  if (refuseWithoutUser("update korvanel data", failure)) return;
  std::string url = restUrl({USERS_PATH, seg(*userId()), KORVANEL_PATH});
  RequestManager::sendPostRequest(url + "?" + QUERY_PARAM_APP_ID + "=" + seg(app()), {{"profile", loginParams}},
                                  std::move(success), std::move(failure));
}

void ApiManager::createClan(const Value& params, ReplyCallback success, ReplyCallback failure) {
  RequestManager::sendPostRequest(restUrl({CLANS_PATH, seg(app())}), withUserId(params), std::move(success),
                                  std::move(failure));
}

void ApiManager::joinClan(const Value& id, ReplyCallback success, ReplyCallback failure) {
  RequestManager::sendPostRequest(restUrl({CLANS_PATH, seg(app()), seg(id), MEMBERS_PATH}), withUserId({}),
                                  std::move(success), std::move(failure));
}

void ApiManager::leaveClan(const Value& id, ReplyCallback success, ReplyCallback failure) {
  // Uses the same URL as joinClan; only the method differs, DELETE here and POST there.
  RequestManager::sendDeleteRequest(restUrl({CLANS_PATH, seg(app()), seg(id), MEMBERS_PATH}), withUserId({}),
                                    std::move(success), std::move(failure));
}

void ApiManager::findClan(const Value& query, ReplyCallback success, ReplyCallback failure) {
  // Shares its URL with getClans and differs only by the added query parameter.
  RequestManager::sendGetRequest(restUrl({CLANS_PATH, seg(app())}), withUserId({{"query", query}}),
                                 std::move(success), std::move(failure));
}

void ApiManager::getClan(const Value& id, ReplyCallback success, ReplyCallback failure) {
  RequestManager::sendGetRequest(restUrl({CLANS_PATH, seg(app()), seg(id)}), withUserId({}), std::move(success),
                                 std::move(failure));
}

void ApiManager::getClans(ReplyCallback success, ReplyCallback failure) {
  RequestManager::sendGetRequest(restUrl({CLANS_PATH, seg(app())}), withUserId({}), std::move(success),
                                 std::move(failure));
}

void ApiManager::slotsBet(const Value& id, const Value& params, ReplyCallback success, ReplyCallback failure) {
  // Copied so the caller's params stay unchanged. The three keys set below replace any values the
  // caller gave for them, and other keys pass through.
  Value p = params.is_object() ? params : Value::object();
  p["currency"] = "GBP";
  p["economy"] = "real";
  p["app_id"] = app();
  RequestManager::sendPostRequest(restUrl({SLOTS_PATH, seg(id), BET_PATH}), std::move(p), std::move(success),
                                  std::move(failure));
}

void ApiManager::submitOutcome(const Value& wager, const Value& outcome, const Value& payout, const Value& xpEarned,
                               const Value& levelGained, const Value& gameType, bool forward) {
  // The casino app goes through submitCasinoOutcome, which calls back here with forward false, so
  // this branch is taken at most once and the recursion ends. A blackjack result in the casino app
  // is thus sent with game_type GAME_TYPE_BLACKJACK; in another app it is sent with clan_id and
  // its game type is dropped.
  if (forward && app() == APP_ID_CASINO) {
    submitCasinoOutcome(wager, outcome, payout, xpEarned, levelGained, gameType);
    return;
  }
  if (refuseWithoutUser("submit outcome", nullptr)) return;
  Value params = {{"wager", wager},     {"outcome", outcome},         {"payout", payout},
                  {"xpEarned", xpEarned}, {"levelGained", levelGained}};
  if (forward)
    params["clan_id"] = player().getClanId();
  else
    params["game_type"] = gameType;
  RequestManager::sendPostRequest(restUrl({seg(app()), seg(*userId()), OUTCOMES_PATH}), std::move(params),
                                  logOnly("successfully updated outcome"), logOnly("error updated outcome"));
}

void ApiManager::submitBlackjackOutcome(const Value& wager, const Value& outcome, const Value& payout,
                                        const Value& xpEarned, const Value& levelGained) {
  submitOutcome(wager, outcome, payout, xpEarned, levelGained, GAME_TYPE_BLACKJACK, true);
}

void ApiManager::submitPokerOutcome(const Value& wager, const Value& outcome, const Value& payout,
                                    const Value& xpEarned, const Value& levelGained) {
  submitOutcome(wager, outcome, payout, xpEarned, levelGained, GAME_TYPE_POKER, true);
}

void ApiManager::submitCasinoOutcome(const Value& wager, const Value& outcome, const Value& payout,
                                     const Value& xpEarned, const Value& levelGained, const Value& gameType) {
  // Passing false is what stops submitOutcome from forwarding here again; true would loop without
  // end in the casino app.
  submitOutcome(wager, outcome, payout, xpEarned, levelGained, gameType, false);
}

void ApiManager::createGame(Game& game, ReplyCallback success, ReplyCallback failure) {
  if (refuseWithoutUser("create game", failure)) return;
  // The segment after GAMES_PATH is the user's id here and in getGames, but the game's id in
  // updateGame, so the two URLs are not interchangeable.
  RequestManager::sendPostRequest(restUrl({GAMES_PATH, seg(*userId())}), withUserId({{"game", game.record}}),
                                  std::move(success), std::move(failure));
}

void ApiManager::updateGame(Game& game, ReplyCallback success, ReplyCallback failure) {
  // Only the game's id is needed for the path, so there is no refusal; without a user the body
  // carries a null user_id.
  RequestManager::sendPostRequest(restUrl({GAMES_PATH, seg(game.getGameId())}), withUserId({{"game", game.record}}),
                                  std::move(success), std::move(failure));
}

void ApiManager::getGames(ReplyCallback success, ReplyCallback failure) {
  if (refuseWithoutUser("get games", failure)) return;
  RequestManager::sendGetRequest(restUrl({GAMES_PATH, seg(*userId())}), withUserId({}), std::move(success),
                                 std::move(failure));
}

void ApiManager::createRandomGame(const Value& params, ReplyCallback success, ReplyCallback failure) {
  Value p = withUserId(params);
  // Set after the caller's params are copied, so the running app's id replaces any app_id among
  // them.
  p["app_id"] = app();
  RequestManager::sendPostRequest(restUrl({GAMES_PATH, "random", "game"}), std::move(p), std::move(success),
                                  std::move(failure));
}

void ApiManager::deleteGame(Game& game) {
  // No callback is handed over, so a refusal shows only as a printed error.
  if (refuseWithoutUser("delete game", nullptr)) return;
  Value p = withUserId({});
  p["app_id"] = app();
  RequestManager::sendDeleteRequest(restUrl({GAMES_PATH, seg(*userId()), "game", seg(game.getGameId())}),
                                    std::move(p), logOnly("successfully deleted game"), logOnly("error deleting game"));
}

void ApiManager::nudgeGame(Game& game) {
  Value p = withUserId({});
  p["app_id"] = app();
  p["game"] = game.record;
  // The id is read from the record itself, the same record sent in the body, whereas updateGame
  // and deleteGame ask getGameId.
  RequestManager::sendPostRequest(restUrl({GAMES_PATH, "nudge", seg(platform::member(game.record, "game_id"))}),
                                  std::move(p), logOnly("successfully nudged"), logOnly("error nudging game"));
}

}  // namespace engine
