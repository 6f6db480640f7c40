// The REST API under "/v1/": players, configuration, saves, daily bonus, tournament
// results, gifts, likes, purchases, the social-account link, leaderboards, and the
// resources of the features this game never opens (crews, turn games, outcomes).
#include <cmath>

#include "game-engine/config-keys.h"
#include "game-engine/korvanel-api.h"
#include "server-state.h"

namespace devserver {

namespace {

// Matches one path segment, without a slash, and captures it. Each use in a pattern takes the next
// number for capture(), counted from 1.
const std::string kSeg = "([^/]+)";

std::string v1(std::initializer_list<std::string> pieces) {
  std::string path = "/v1";
  for (const auto& p : pieces) path += "/" + p;
  return path;
}

// Puts the player's segment first, so it is capture 1 in these patterns and any segment added
// below it starts at 2.
std::string user(std::initializer_list<std::string> below) {
  std::string path = v1({USERS_PATH, kSeg});
  for (const auto& p : below) path += "/" + p;
  return path;
}

std::string capture(const httplib::Request& req, size_t i) { return req.matches[static_cast<int>(i)].str(); }

bool knownApp(const std::string& app) { return app == APP_ID_QUINTARELS; }

// Gives an empty object when the member is missing or of another type, so calls can be nested and
// the merges simply find nothing to change.
Json objectMember(const Json& body, const char* key) {
  return body.contains(key) && body[key].is_object() ? body[key] : Json::object();
}

// Numbers become their text, so an id sent as 123 equals one sent as "123". Null, objects and
// other types give empty text, which callers treat as not sent.
std::string text(const Json& v) { return v.is_string() ? v.get<std::string>() : v.is_number() ? v.dump() : ""; }

// A creation from an app older than the configured minimum is refused with the store link.
std::optional<Reply> refuseOldVersion(State& s, const Json& gameData, const Json& device) {
  std::string oldest;
  {
    std::lock_guard lock(s.versionMutex);
    // Copied under the lock, which is then released, so the parsing and the reply below do not
    // hold up other users of the setting.
    oldest = s.minAppVersion;
  }
  if (oldest.empty()) return std::nullopt;
  auto minimum = versionNumber(Json(oldest));
  auto app = versionNumber(gameData.value("app_version", Json()));
  // A minimum that cannot be read as a version refuses nobody. Once there is a readable one, an
  // app that sends no readable version is refused like an old one.
  if (!minimum || (app && *app >= *minimum)) return std::nullopt;
  // A brand other than iOS, or none at all, gets the Google store link.
  const char* key = device.value("os_brand", "") == "iOS" ? IOS_UPDATE_URL_CONFIG : GOOGLE_UPDATE_URL_CONFIG;
  Reply r = errorReply(426, "This version is no longer supported. Please update to keep playing.");
  r.body["upgrade_url"] = s.config.value(key, Json("https://play.google.com/store/apps/details?id=tinselpark"));
  return r;
}

Reply stateReply(State& s, std::int64_t id) { return Reply{200, userState(s, id)}; }

// A save of the player's own profile and game data; the reply is the whole state.
void applySave(State& s, std::int64_t id, const Json& profile, const Json& gameData) {
  // Reads, merges and writes back the whole record. Callers with only one half to save pass an
  // empty object for the other, which leaves that half as it was.
  Json record = loadRecord(s, id);
  mergeProfile(record, profile);
  mergeGameData(record, gameData);
  saveRecord(s, id, record);
}

// A call on the player's own resource: the path's first piece is the player, whose
// token the request must carry.
using OwnHandler = std::function<Reply(State&, const httplib::Request&, const Json& body, std::int64_t id)>;
// The pattern's first capture must be the player's id. The handler runs only after authorizeUser
// has matched it with the session, so it can use the id it is given without further checks. Routes
// that change nothing pass Access::Read.
void addOwnRoute(State& s, const char* method, const std::string& pattern, OwnHandler h,
                 Access access = Access::Write) {
  addRoute(
      s, method, pattern,
      [h](State& st, const httplib::Request& req, const Json& body) {
        Reply refused;
        auto id = authorizeUser(st, req, body, capture(req, 1), refused);
        return id ? h(st, req, body, *id) : refused;
      },
      access);
}

Json clanReply(const Json& clan) { return {{"clan", clan}}; }

void registerPlayers(State& s) {
  // Asks for no session, since a client may need the configuration before it has a player.
  addRoute(s, "GET", v1({CONFIG_PATH, kSeg}), [](State& st, const httplib::Request& req, const Json&) {
    if (!knownApp(capture(req, 1))) return errorReply(404, "unknown app");
    return Reply{200, {{"config", st.config}, {"version", CONFIG_VERSION_2}}};
  }, Access::Read);

  // The one route that works without a session and hands out a new one. Both refusals come before
  // the record is created, so a refused app leaves no player behind.
  addRoute(s, "POST", v1({USERS_PATH}), [](State& st, const httplib::Request& req, const Json& body) {
    if (!knownApp(req.get_param_value(QUERY_PARAM_APP_ID))) return errorReply(400, "unknown app");
    Json gameData = objectMember(objectMember(body, "user"), "game_data");
    if (auto refused = refuseOldVersion(st, gameData, objectMember(body, "device"))) return *refused;
    std::int64_t id = createUserRecord(st, gameData);
    return Reply{200, {{"user", userState(st, id)}, {"session", issueSession(st, id)}}};
  });

  addOwnRoute(s, "GET", user({}), [](State& st, const httplib::Request&, const Json&, std::int64_t id) {
    return Reply{200, {{"user", userState(st, id)}}};
  }, Access::Read);

  // The full-record update: nothing in this game sends it.
  addOwnRoute(s, "POST", user({}), [](State& st, const httplib::Request&, const Json& body, std::int64_t id) {
    Json sent = objectMember(body, "user");
    applySave(st, id, objectMember(sent, "profile"), objectMember(sent, "game_data"));
    return stateReply(st, id);
  });

  addOwnRoute(s, "POST", user({PROFILE_PATH}), [](State& st, const httplib::Request&, const Json& body,
                                                   std::int64_t id) {
    applySave(st, id, objectMember(body, "profile"), Json::object());
    return stateReply(st, id);
  });

  addOwnRoute(s, "POST", user({GAME_DATA_PATH, kSeg}), [](State& st, const httplib::Request& req, const Json& body,
                                                           std::int64_t id) {
    if (!knownApp(capture(req, 2))) return errorReply(404, "unknown app");
    // The empty profile keeps this route to game data: a profile sent along in the body is
    // ignored.
    applySave(st, id, Json::object(), objectMember(body, "game_data"));
    return stateReply(st, id);
  });

  addOwnRoute(s, "POST", user({GAME_DATA_PATH, kSeg, DAILY_BONUS_PATH}),
              [](State& st, const httplib::Request&, const Json&, std::int64_t id) { return claimDailyBonus(st, id); });

  addOwnRoute(s, "POST", user({TOURNAMENTS_PATH, RESULTS_PATH, kSeg, "collect"}),
              [](State& st, const httplib::Request& req, const Json&, std::int64_t id) {
                // Capture 1 is the player and capture 2 the result; the fixed words between them
                // are not captured.
                return collectTournamentResult(st, id, capture(req, 2));
              });

  addOwnRoute(s, "POST", user({DEVICE_PATH, TOKEN_PATH}), [](State& st, const httplib::Request&, const Json& body,
                                                              std::int64_t id) {
    // A player keeps one push token: the old ones are removed before the new one is stored, so a
    // change of device does not leave the previous token behind.
    for (auto& old : listObjects(st, "push_token", id)) deleteObject(st, "push_token", old["id"]);
    putObject(st, "push_token", id, {{"token", text(objectMember(body, "device").value("token", Json("")))}});
    return Reply{200, {{"success", true}}};
  });

  addOwnRoute(s, "POST", user({PURCHASE_PATH}), [](State& st, const httplib::Request&, const Json& body,
                                                    std::int64_t id) {
    // The log keeps what was bought, not the device identifiers that come with it.
    Json purchase = Json::object();
    // Keys missing from the body are left out and not stored as null. The time below is the
    // server's, whatever the client sends.
    for (const char* k : {"productId", "quantity", "price", "currency", "app_id"})
      if (body.contains(k)) purchase[k] = body[k];
    purchase["time"] = st.now();
    return Reply{200, {{"purchase_id", putObject(st, "purchase", id, purchase)}}};
  });

  // The social-account link; a social id that another player already linked brings
  // that player's state and a session for it. The social token must belong to that id
  // (the stand-in says so, as the network's "me" would): a player cannot take over
  // another's account by naming its social id.
  addOwnRoute(s, "POST", user({FACEBOOK_PATH}), [](State& st, const httplib::Request& req, const Json& body,
                                                    std::int64_t id) {
    Json profile = objectMember(body, "profile");
    std::string facebookId = text(profile.value("facebook_id", Json()));
    if (facebookId.empty()) return errorReply(400, "no facebook_id");
    // This must come before the lookup, because the branch below issues a session for whichever
    // player holds that social id.
    if (!verifiedSocialLink(st, facebookId, text(profile.value("facebook_token", Json()))))
      return errorReply(403, "the social token does not belong to that account");
    // The caller is left out of the search, so linking the same account again goes through the
    // normal path and does not count as existing data.
    auto other = st.db.prepare("SELECT user_id FROM users WHERE facebook_id = ? AND user_id != ?");
    other.bind(facebookId).bind(id);
    if (other.step()) {
      std::int64_t owner = other.getInt(0);
      // The calling player's record is not merged into the owner's or changed; the client gets the
      // other state and session to switch to. existing_data is text, not a boolean.
      return Reply{200,
                   {{"user", userState(st, owner)}, {"session", issueSession(st, owner)}, {"existing_data", "true"}}};
    }
    applySave(st, id, profile, Json::object());
    // The lookup above reads this column and not the profile, so without the update a later link
    // from another player would not find this one.
    st.db.prepare("UPDATE users SET facebook_id = ? WHERE user_id = ?").bind(facebookId).bind(id).run();
    // The player has not changed here, so the reply returns the token the request came with and
    // creates no session.
    return Reply{200,
                 {{"user", userState(st, id)}, {"session", requestToken(req, body)}, {"existing_data", "false"}}};
  });

  addOwnRoute(s, "POST", user({KORVANEL_PATH}), [](State& st, const httplib::Request&, const Json& body,
                                                    std::int64_t id) {
    applySave(st, id, objectMember(body, "profile"), Json::object());
    return Reply{200, {{"user", userState(st, id)}}};
  });

  addRoute(s, "POST", user({LIKES_PATH}), [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    // The path names the player who is liked, not the caller, so the route checks the session
    // alone; addOwnRoute would refuse a like for anybody else.
    auto liker = authenticate(st, req, body, refused);
    return liker ? likePlayer(st, *liker, capture(req, 1)) : refused;
  });

  addRoute(s, "GET", user({GAME_DATA_PATH, kSeg, GIFTS_PATH}), [](State& st, const httplib::Request& req,
                                                                 const Json& body) {
    Reply refused;
    if (!authenticate(st, req, body, refused)) return refused;
    auto to = parseUserId(capture(req, 1));
    if (!to || !userExists(st, *to)) return errorReply(404, "unknown user");
    Json gifts = Json::array();
    // The newest gift comes first, as ids grow with each one stored.
    auto q = st.db.prepare("SELECT body FROM gifts WHERE to_user_id = ? ORDER BY gift_id DESC");
    q.bind(*to);
    while (q.step()) gifts.push_back(parseJsonText(q.getText(0)));
    return Reply{200, {{"gifts", gifts}}};
  }, Access::Read);

  addRoute(s, "POST", user({GAME_DATA_PATH, kSeg, GIFTS_PATH}), [](State& st, const httplib::Request& req,
                                                                  const Json& body) {
    Reply refused;
    auto sender = authenticate(st, req, body, refused);
    // The sender comes from the session and the receiver from the path, so a sender named in the
    // body does not decide who is calling.
    return sender ? storeGift(st, *sender, body, capture(req, 1)) : refused;
  });

  addRoute(s, "GET", v1({EMAILS_PATH, kSeg}), [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    if (!authenticate(st, req, body, refused)) return refused;
    std::string email = capture(req, 1);
    // The query compares lowercased addresses, so the one asked for must be lowered too. The
    // unsigned char matters: tolower is undefined for negative values, which bytes above 127 can
    // be where char is signed.
    std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
    auto q = st.db.prepare("SELECT 1 FROM users WHERE lower(json_extract(record, '$.profile.email')) = ?");
    q.bind(email);
    return Reply{200, {{"exists", q.step()}}};
  }, Access::Read);
}

void registerLeaderboards(State& s) {
  addRoute(s, "POST", v1({LEADERBOARDS_PATH, kSeg, SCORES_CUMULATIVE_PATH}),
           [](State& st, const httplib::Request& req, const Json& body) {
             Reply refused;
             // The body may leave user_id out; if it is there, it must match the session, or the
             // score is refused before anything is stored.
             auto id = authorizeActor(st, req, body, "user_id", refused);
             if (!id) return refused;
             auto score = scoreValue(body.value("score", Json()));
             if (!score) return errorReply(400, "no score");
             postScore(st, capture(req, 1), *id, *score, true);
             return Reply{200, {{"success", true}}};
           });

  // Makes the handler for both reading routes. The flag is captured by value because the handler
  // runs long after this call has returned.
  auto read = [](bool social) {
    return [social](State& st, const httplib::Request& req, const Json& body) {
      Reply refused;
      auto id = authenticate(st, req, body, refused);
      if (!id) return refused;
      // The query can name boards and periods; without it the board comes from the path and all
      // three periods are read.
      std::string names = req.has_param("ls") ? req.get_param_value("ls") : capture(req, 1);
      std::string periods = req.has_param("t") ? req.get_param_value("t")
                                               : std::string(LeaderboardPeriod::WEEKLY) + "," +
                                                     LeaderboardPeriod::DAILY + "," + LeaderboardPeriod::ALL_TIME;
      std::int64_t pageSize = 10;
      // parseUserId serves as a plain number parser here. A missing or unreadable size leaves 10,
      // and 500 is cut to 100, so one request cannot ask for an unbounded page.
      if (auto n = parseUserId(req.get_param_value("page_size"))) pageSize = std::clamp<std::int64_t>(*n, 1, 100);
      std::vector<std::int64_t> ids;
      for (const auto& t : split(req.get_param_value("ids"), ','))
        if (auto n = parseUserId(t)) ids.push_back(*n);
      // The global board passes null, while the social one passes its list even when empty, which
      // keeps "no filter" apart from "no friends". The text from readBoards goes out as it is.
      return Reply::bytes("application/json", readBoards(st, names, periods, *id, social ? &ids : nullptr, pageSize));
    };
  };
  addRoute(s, "GET", v1({LEADERBOARDS_PATH, kSeg, SCORES_GLOBAL_PATH}), read(false), Access::Read);
  addRoute(s, "GET", v1({LEADERBOARDS_PATH, kSeg, SCORES_SOCIAL_PATH}), read(true), Access::Read);

  // The crews' board: crews hold no scores in this game.
  addRoute(s, "GET", v1({kSeg, LEADERBOARDS_PATH, CLANS_PATH}), [](State& st, const httplib::Request& req,
                                                                  const Json& body) {
    Reply refused;
    if (!authenticate(st, req, body, refused)) return refused;
    return Reply{200, Json::array()};
  }, Access::Read);
}

void registerDormant(State& s) {
  addRoute(s, "GET", v1({CLANS_PATH, kSeg}), [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    if (!authenticate(st, req, body, refused)) return refused;
    return Reply{200, clanList(st, req.get_param_value("query"))};
  }, Access::Read);
  addRoute(s, "POST", v1({CLANS_PATH, kSeg}), [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    auto id = authenticate(st, req, body, refused);
    if (!id) return refused;
    return Reply{200, clanReply(createClan(st, *id, body))};
  });
  addRoute(s, "GET", v1({CLANS_PATH, kSeg, kSeg}), [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    if (!authenticate(st, req, body, refused)) return refused;
    auto id = parseUserId(capture(req, 2));
    // An id that is not a number skips the lookup and ends in the same 404 as a crew that does not
    // exist.
    auto clan = id ? getObject(st, "clan", *id) : std::nullopt;
    return clan ? Reply{200, clanReply(*clan)} : errorReply(404, "no such crew");
  }, Access::Read);
  // Joining and leaving differ in the method alone, so one handler is registered twice; join is
  // copied into each, as the loop variable is gone when a request arrives.
  for (const char* method : {"POST", "DELETE"}) {
    bool join = std::string(method) == "POST";
    addRoute(s, method, v1({CLANS_PATH, kSeg, kSeg, MEMBERS_PATH}),
             [join](State& st, const httplib::Request& req, const Json& body) {
               Reply refused;
               auto id = authenticate(st, req, body, refused);
               if (!id) return refused;
               auto clan = setClanMembership(st, capture(req, 2), *id, join);
               return clan ? Reply{200, clanReply(*clan)} : errorReply(404, "no such crew");
             });
  }

  addRoute(s, "POST", v1({SLOTS_PATH, kSeg, BET_PATH}), [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    if (!authenticate(st, req, body, refused)) return refused;
    // The wager is echoed with a payout of 0, and nothing is stored or charged.
    return Reply{200, {{"wager", body.value("wager", Json(0))}, {"payout", 0}}};
  });

  addRoute(s, "POST", v1({kSeg, kSeg, OUTCOMES_PATH}), [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    // The player is the second segment here. addOwnRoute checks the first, so this route calls
    // authorizeUser itself.
    auto id = authorizeUser(st, req, body, capture(req, 2), refused);
    if (!id) return refused;
    Json outcome = body;
    // The body may carry the session token, which must not end up in the stored outcome.
    outcome.erase("session");
    putObject(st, "outcome", *id, outcome);
    return Reply{200, {{"success", true}}};
  });

  // Turn-based games: records with a `game_id`.
  auto saveGame = [](State& st, std::int64_t owner, const Json& sent, std::optional<std::int64_t> gameId) {
    Json game = sent.is_object() ? sent : Json::object();
    // A new game is stored first because its id exists only after that; the update below then
    // writes the body again with the id in it. For a known game this step is skipped and only the
    // update runs.
    std::int64_t id = gameId ? *gameId : putObject(st, "game", owner, game);
    // The device names its games; only a game that came without an id gets the server's.
    if (text(game.value("game_id", Json(""))).empty()) game["game_id"] = userIdText(id);
    updateObject(st, id, game);
    return Reply{200, {{"game", game}}};
  };
  addRoute(s, "POST", v1({GAMES_PATH, "random", "game"}), [saveGame](State& st, const httplib::Request& req,
                                                                    const Json& body) {
    Reply refused;
    auto id = authenticate(st, req, body, refused);
    return id ? saveGame(st, *id, body.value("game", Json::object()), std::nullopt) : refused;
  });
  addRoute(s, "POST", v1({GAMES_PATH, "nudge", kSeg}), [](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    if (!authenticate(st, req, body, refused)) return refused;
    // Acknowledged for any signed-in player; no game is looked up or changed.
    return Reply{200, {{"success", true}}};
  });
  // Creation goes to the player's own id, an update to the game's id; a game the
  // server already holds is updated whichever path it comes by.
  addRoute(s, "POST", v1({GAMES_PATH, kSeg}), [saveGame](State& st, const httplib::Request& req, const Json& body) {
    Reply refused;
    auto id = authenticate(st, req, body, refused);
    if (!id) return refused;
    Json game = body.value("game", Json::object());
    auto target = parseUserId(capture(req, 1));
    // The id in the body is tried before the path. A device that sends an existing game to its own
    // player path would otherwise get a second copy of it.
    auto stored = findGame(st, game.is_object() ? text(game.value("game_id", Json(""))) : "");
    // A turn changes a game the player is in; never another player's game.
    auto turn = [&](std::int64_t gameId) {
      // Both ways to an update pass through this check, so neither the body's id nor the path's
      // can reach a game without it.
      return mayChangeGame(st, *id, gameId) ? saveGame(st, *id, game, gameId)
                                            : errorReply(403, "not a player of this game");
    };
    if (stored && getObject(st, "game", *stored)) return turn(*stored);
    // Reached when the body names no stored game. The caller's own id in the path means creation;
    // any other value is looked up next as the name of a game.
    if (target && *target == *id) return saveGame(st, *id, game, std::nullopt);
    auto named = findGame(st, capture(req, 1));
    if (!named) return errorReply(404, "no such game");
    return turn(*named);
  });
  addOwnRoute(s, "GET", v1({GAMES_PATH, kSeg}), [](State& st, const httplib::Request&, const Json&, std::int64_t id) {
    Json games = Json::array();
    for (auto& g : listObjects(st, "game", id)) games.push_back(g);
    // pending is always empty, but present, so a client can read both lists in the same way.
    return Reply{200, {{"games", games}, {"pending", Json::array()}}};
  }, Access::Read);
  addOwnRoute(s, "DELETE", v1({GAMES_PATH, kSeg, "game", kSeg}), [](State& st, const httplib::Request& req,
                                                                   const Json&, std::int64_t id) {
    auto game = findGame(st, capture(req, 2));
    if (game && !mayChangeGame(st, id, *game))
      return errorReply(403, "not a player of this game");
    // A game that is not found also reports success, so a repeated delete gets the same answer as
    // the first.
    if (game) deleteObject(st, "game", *game);
    return Reply{200, {{"success", true}}};
  });
}

}  // namespace

// The handlers receive the state as an argument on each call and do not capture s; a new route
// should do the same.
void registerRestRoutes(State& s) {
  registerPlayers(s);
  registerLeaderboards(s);
  registerDormant(s);
}

}  // namespace devserver
