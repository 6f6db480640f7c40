// The game server's older calls: POST "/api/" + call name with the form fields `q`
// (JSON text) and `session`; the few GET reads; the level board "/leaderboard.php";
// "/ping"; the player pictures. The older tournament calls are in table-tournaments.cpp.
#include <cmath>
#include <map>

#include "server-state.h"

namespace devserver {

namespace {

// `fields` holds the form or query values as sent, `q` the parsed JSON of the field of that name.
// `q` starts as an object and is replaced only by another object, so handlers can call value() and
// contains() on it without a type check.
struct FormCall {
  std::map<std::string, std::string> fields;
  Json q = Json::object();
  std::string token;
};

// A POST is read from its body alone; its query is ignored. When a name comes twice, the last
// value wins.
FormCall readForm(const httplib::Request& req) {
  FormCall call;
  if (req.method == "POST") {
    for (auto& [k, v] : parseForm(req.body)) call.fields[k] = v;
  } else {
    for (auto& [k, v] : req.params) call.fields[k] = v;
  }
  if (call.fields.count("q")) {
    Json q = parseJsonText(call.fields["q"]);
    if (q.is_object()) call.q = std::move(q);
  }
  // A non-empty Session header goes before the `session` field. With neither, operator[] yields an
  // empty token, and authenticatedForm looks that up like any other.
  call.token = req.has_header("Session") && !req.get_header_value("Session").empty() ? req.get_header_value("Session")
                                                                                    : call.fields["session"];
  return call;
}

// An id given as 7 or as "7" becomes "7", so comparisons of ids go through this. Null, booleans,
// arrays and objects give an empty string.
std::string text(const Json& v) { return v.is_string() ? v.get<std::string>() : v.is_number() ? v.dump() : ""; }

void removeId(Json& record, const char* list, const std::string& id) {
  eraseIf(record[list], [&](const Json& v) { return text(v) == id; });
}

bool listHas(const Json& record, const char* list, const std::string& id) {
  const Json& l = record.value(list, Json::array());
  return std::any_of(l.begin(), l.end(), [&](const Json& v) { return text(v) == id; });
}

// A request is kept in the asker's own `pending_friends`. When 5 asks for 8, record 5 gets "8"
// there; when 8 then asks for 5, record 5 is found to hold "8", the pending entries go and each
// gets the other in `friends`.
Reply addFriend(State& s, std::int64_t me, const std::string& to) {
  auto other = parseUserId(to);
  // Asking for oneself has to stop here: `mine` and `theirs` would be two copies of one record,
  // and the second save would overwrite the first.
  if (!other || !userExists(s, *other) || *other == me) return errorReply(404, "unknown user");
  Json mine = loadRecord(s, me), theirs = loadRecord(s, *other);
  std::string meText = userIdText(me);
  if (listHas(theirs, "pending_friends", meText)) {
    // Both asked: they are friends now.
    removeId(theirs, "pending_friends", meText);
    removeId(mine, "pending_friends", to);
    if (!listHas(mine, "friends", to)) mine["friends"].push_back(to);
    if (!listHas(theirs, "friends", meText)) theirs["friends"].push_back(meText);
  } else if (!listHas(mine, "pending_friends", to) && !listHas(mine, "friends", to)) {
    mine["pending_friends"].push_back(to);
  }
  saveRecord(s, me, mine);
  saveRecord(s, *other, theirs);
  return Reply{200, {{"success", true}}};
}

// Clears both lists in both records, so the same call ends a friendship, withdraws a request and
// turns down the other player's. Removing someone who is on no list still succeeds.
Reply removeFriend(State& s, std::int64_t me, const std::string& to) {
  auto other = parseUserId(to);
  if (!other || !userExists(s, *other)) return errorReply(404, "unknown user");
  Json mine = loadRecord(s, me), theirs = loadRecord(s, *other);
  for (const char* list : {"friends", "pending_friends"}) {
    removeId(mine, list, to);
    removeId(theirs, list, userIdText(me));
  }
  saveRecord(s, me, mine);
  saveRecord(s, *other, theirs);
  return Reply{200, {{"success", true}}};
}

Reply friendsOf(State& s, std::int64_t me) {
  Json friends = Json::array();
  for (const auto& id : loadRecord(s, me).value("friends", Json::array()))
    if (auto n = parseUserId(text(id)); n && userExists(s, *n)) friends.push_back(publicPlayer(s, *n));
  return Reply{200, {{"friends", friends}}};
}

// The friends who play: the players whose linked social id is among `ids` and among the
// social friends of the account linked to the caller's record. Ids the social network
// does not list as friends are dropped: a client could name anyone.
Reply addSocialFriends(State& s, std::int64_t me, const Json& ids) {
  std::vector<std::string> socialFriends;
  auto linked = s.db.prepare("SELECT facebook_id FROM users WHERE user_id = ? AND facebook_id IS NOT NULL");
  linked.bind(me);
  if (linked.step() && s.social) socialFriends = s.social->friendsOf(linked.getText(0)).value_or(socialFriends);
  Json friends = Json::array();
  if (ids.is_array())
    for (const auto& fid : ids) {
      if (std::find(socialFriends.begin(), socialFriends.end(), text(fid)) == socialFriends.end()) continue;
      // The loop allows for several players linked to one social id; the second condition keeps
      // the caller out of their own list.
      auto q = s.db.prepare("SELECT user_id FROM users WHERE facebook_id = ? AND user_id != ?");
      q.bind(text(fid)).bind(me);
      while (q.step()) friends.push_back(userIdText(q.getInt(0)));
    }
  Json record = loadRecord(s, me);
  record["friends"] = friends;
  saveRecord(s, me, record);
  return Reply{200, {{"friends", friends}}};
}

// Adds a row and replaces none: "/api/ID/picture" shows the player's row with the highest
// `picture_id`, while earlier pictures can still be fetched by their own id.
Reply uploadPicture(State& s, std::int64_t me, const Json& q) {
  auto bytes = base64Decode(text(q.value("file", Json(""))));
  if (!bytes || bytes->empty()) return errorReply(400, "file is not Base64 picture data");
  s.db.prepare("INSERT INTO pictures (user_id, bytes, created) VALUES (?, ?, ?)").bind(me).bind(*bytes).bind(s.now()).run();
  return Reply{200, {{"id", s.db.lastInsertId()}}};
}

Reply pictureReply(Statement& st) {
  if (!st.step()) return errorReply(404, "no picture");
  auto bytes = st.getBlob(0);
  // JPEG data begins with the bytes FF D8; anything else is labelled as PNG. The size test comes
  // first so that the two reads stay inside the data.
  bool jpeg = bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
  return Reply::bytes(jpeg ? "image/jpeg" : "image/png", std::string(bytes.begin(), bytes.end()));
}

// The right to change an existing game is checked before anything is written. An id that findGame
// does not know creates a new object for the caller, and a `game` that is not an object is saved
// as an empty one.
Reply saveGame(State& s, std::int64_t me, const Json& game, const Json& file) {
  Json g = game.is_object() ? game : Json::object();
  std::string sentId = text(g.value("game_id", Json("")));
  auto id = findGame(s, sentId);
  if (id && !mayChangeGame(s, me, *id)) return errorReply(403, "not a player of this game");
  if (!id) id = putObject(s, "game", me, g);
  // The device names its games; only a game that came without an id gets the server's.
  if (sentId.empty()) g["game_id"] = userIdText(*id);
  // For a new game this is a second write: the server's id exists only after putObject, so an
  // object stored without `game_id` gets it here.
  updateObject(s, *id, g);
  if (file.is_object() && file.contains("data")) storeGamePicture(s, *id, text(file["data"]));
  return Reply{200, {{"game", g}}};
}

// Looking up a code also sends a friend request. The result of addFriend is not passed on, so a
// player who enters their own code gets their public data back although the request was refused.
Reply findByCode(State& s, std::int64_t me, const std::string& code) {
  auto q = s.db.prepare("SELECT user_id FROM users WHERE json_extract(record, '$.profile.friend_code') = ?");
  q.bind(code);
  if (!q.step()) return errorReply(404, "no player with that code");
  std::int64_t found = q.getInt(0);
  addFriend(s, me, userIdText(found));
  return Reply{200, {{"user", publicPlayer(s, found)}}};
}

Reply currentClanLeave(State& s, std::int64_t me) {
  std::string clanId = text(loadRecord(s, me)["game_data"].value("clan", Json::object()).value("clan_id", Json("")));
  auto clan = setClanMembership(s, clanId, me, false);
  return clan ? Reply{200, {{"clan", *clan}}} : errorReply(404, "not in a crew");
}

Reply logged(State& s, std::int64_t me, const char* kind, const Json& q, std::initializer_list<const char*> keys) {
  Json entry = Json::object();
  for (const char* k : keys)
    if (q.contains(k)) entry[k] = q[k];
  putObject(s, kind, me, entry);
  return Reply{200, {{"success", true}}};
}

// Finds the handler by comparing the call name in turn. A `user_id` in `q` is checked against the
// session's player before any name is matched, so the handlers simply act for `me`.
Reply formCall(State& s, const std::string& name, std::int64_t me, const Json& q) {
  if (auto refused = refuseForeignActor(q.value("user_id", Json()), me)) return *refused;
  if (name == KORVANEL_API_PROFILE_PIC) return uploadPicture(s, me, q);
  if (name == KORVANEL_API_LOG) return logged(s, me, "log", q, {"memory_usage"});
  if (name == KORVANEL_API_ADD_FRIENDS) return addSocialFriends(s, me, q.value("ids", Json::array()));
  if (name == KORVANEL_API_REPORT_PLAYER) return logged(s, me, "report", q, {"reported_player", "clear"});
  if (name == KORVANEL_API_REPORT_ABUSE) return logged(s, me, "abuse", q, {"type", "game"});
  if (name == KORVANEL_API_LIKE_FEATURED_GAME) return logged(s, me, "featured_like", q, {"id"});
  if (name == KORVANEL_API_UPDATE_FEATURED_GAME) return logged(s, me, "featured_result", q, {"id", "win_lose"});
  if (name == KORVANEL_API_LIKE_PLAYER) return likePlayer(s, me, text(q.value("id", Json(""))));
  if (name == KORVANEL_API_SEND_GIFT) return storeGift(s, me, q, text(q.value("to_user_id", Json(""))));
  if (name == KORVANEL_API_GET_USER) return Reply{200, userState(s, me)};
  if (name == KORVANEL_API_UPDATE_GAME) return saveGame(s, me, q.value("game", Json::object()), q.value("file", Json()));
  // Deleting a game that is not there succeeds, so a repeated call gets the same answer; only a
  // game that exists and is not the caller's to change gives 403.
  if (name == KORVANEL_API_DELETE_GAME) {
    auto id = findGame(s, text(q.value("game_id", Json(""))));
    if (id && !mayChangeGame(s, me, *id)) return errorReply(403, "not a player of this game");
    if (id) deleteObject(s, "game", *id);
    return Reply{200, {{"success", true}}};
  }
  if (name == KORVANEL_API_ADD_FRIEND) return addFriend(s, me, text(q.value("to_user_id", Json(""))));
  if (name == KORVANEL_API_REMOVE_FRIEND) return removeFriend(s, me, text(q.value("to_user_id", Json(""))));
  if (name == KORVANEL_API_GET_FRIENDS) return friendsOf(s, me);
  if (name == KORVANEL_API_UPDATE_USERNAME) {
    Json record = loadRecord(s, me);
    record["profile"]["username"] = text(q.value("username", Json("")));
    saveRecord(s, me, record);
    return Reply{200, userState(s, me)};
  }
  if (name == KORVANEL_API_UPDATE_PASSWORD) {
    // Only a salted hash is kept.
    std::string salt = randomHex(16);
    // The old entries go before the new one is put: listed afterwards, the new one would be among
    // them and be deleted too.
    for (auto& old : listObjects(s, "password", me)) deleteObject(s, "password", old["id"]);
    putObject(s, "password", me, {{"salt", salt}, {"hash", sha256Hex(salt + text(q.value("password", Json(""))))}});
    return Reply{200, {{"success", true}}};
  }
  if (name == KORVANEL_API_ADD_USER_BY_CODE) return findByCode(s, me, text(q.value("search", Json(""))));
  if (name == KORVANEL_API_GET_CLAN || name == KORVANEL_API_JOIN_CLAN) {
    std::string clanId = text(q.value("clan_id", Json("")));
    auto clan = name == KORVANEL_API_JOIN_CLAN ? setClanMembership(s, clanId, me, true)
                                               : [&]() -> std::optional<Json> {
                                                   auto id = parseUserId(clanId);
                                                   return id ? getObject(s, "clan", *id) : std::nullopt;
                                                 }();
    return clan ? Reply{200, {{"clan", *clan}}} : errorReply(404, "no such crew");
  }
  if (name == KORVANEL_API_LEAVE_CLAN) return currentClanLeave(s, me);
  if (name == KORVANEL_API_CREATE_CLAN || name == KORVANEL_API_EDIT_CLAN) return Reply{200, {{"clan", createClan(s, me, q)}}};
  if (name == KORVANEL_API_FIND_CLAN || name == KORVANEL_API_GET_CLANS)
    return Reply{200, clanList(s, text(q.value("name", Json(""))))};
  return errorReply(404, "unknown call");
}

// Runs `then` only when the token belongs to a session. It is called before this function returns,
// so the routes' lambdas can capture the request and their locals by reference.
Reply authenticatedForm(State& s, const httplib::Request& req,
                        const std::function<Reply(State&, std::int64_t, FormCall&)>& then) {
  FormCall call = readForm(req);
  auto me = sessionUser(s, call.token);
  if (!me) return errorReply(401, "invalid session");
  return then(s, *me, call);
}

}  // namespace

void registerFormRoutes(State& s) {
  addRoute(s, "GET", "/ping", [](State&, const httplib::Request&, const Json&) {
    return Reply::bytes("text/plain", "pong");
  }, Access::None);

  // Pictures are public: other players are shown them.
  addRoute(s, "GET", "/api/picture/([^/]+)", [](State& st, const httplib::Request& req, const Json&) {
    std::string id = req.matches[1].str();
    id = id.substr(0, id.find('.'));
    auto n = parseUserId(id);
    auto q = st.db.prepare("SELECT bytes FROM pictures WHERE picture_id = ?");
    // An id that does not parse becomes -1, which finds no row and so ends in the same 404 as an
    // unknown picture.
    q.bind(n.value_or(-1));
    return pictureReply(q);
  }, Access::Read);
  addRoute(s, "GET", "/api/([^/]+)/picture", [](State& st, const httplib::Request& req, const Json&) {
    auto q = st.db.prepare("SELECT bytes FROM pictures WHERE user_id = ? ORDER BY picture_id DESC LIMIT 1");
    q.bind(parseUserId(req.matches[1].str()).value_or(-1));
    return pictureReply(q);
  }, Access::Read);

  addRoute(s, "GET", std::string("/api/([^/]+)/") + KORVANEL_API_GET_GAMES, [](State& st, const httplib::Request& req,
                                                                            const Json&) {
    std::string who = req.matches[1].str();
    return authenticatedForm(st, req, [&](State& s2, std::int64_t me, FormCall&) {
      if (who != userIdText(me)) return errorReply(403, "session does not belong to this user");
      Json games = Json::array();
      for (auto& g : listObjects(s2, "game", me)) games.push_back(g);
      return Reply{200, {{"games", games}, {"pending", Json::array()}}};
    });
  }, Access::Read);

  for (const char* method : {"POST", "GET"}) {
    addRoute(s, method, "/api/([^/]+)", [](State& st, const httplib::Request& req, const Json&) {
      std::string name = req.matches[1].str();
      // A GET with `game_id=7` in its query reaches formCall with `q` holding {"game_id":"7"};
      // text() treats that string like the number 7. A query field replaces the same key from `q`.
      return authenticatedForm(st, req, [&](State& s2, std::int64_t me, FormCall& call) {
        // The reads that go as a GET carry their parameters in the query itself.
        if (req.method == "GET")
          for (auto& [k, v] : call.fields)
            if (k != "session" && k != "q") call.q[k] = v;
        return formCall(s2, name, me, call.q);
      });
    });
  }

  addRoute(s, "POST", "/leaderboard.php", [](State& st, const httplib::Request& req, const Json&) {
    return authenticatedForm(st, req, [](State& s2, std::int64_t me, FormCall& call) {
      if (!call.fields["user_id"].empty())
        if (auto refused = refuseForeignActor(Json(call.fields["user_id"]), me)) return *refused;
      // The reference stays good although operator[] may add `score` to the map below: inserting
      // into a std::map moves no element.
      const std::string& board = call.fields["l"];
      char* end = nullptr;
      // strtod stops at the first character it cannot use: "12abc" leaves `end` at the a, and so
      // is refused. An empty field leaves `end` at the closing zero, which is why emptiness is
      // tested separately.
      double score = std::strtod(call.fields["score"].c_str(), &end);
      // strtod also accepts "nan" and "inf"; scoreValue turns both away and rounds the rest, 12.5
      // to 13.
      auto kept = scoreValue(Json(score));
      if (board.empty() || call.fields["score"].empty() || *end != '\0' || !kept)
        return errorReply(400, "needs l and score");
      // false marks a high-score post: in a total that has had no cumulative post, the player's
      // best counts and the sum does not.
      postScore(s2, board, me, *kept, false);
      return Reply{200, {{"success", true}}};
    });
  });
  addRoute(s, "GET", "/leaderboard.php", [](State& st, const httplib::Request& req, const Json&) {
    return authenticatedForm(st, req, [&](State& s2, std::int64_t me, FormCall& call) {
      // parseUserId serves here as a plain integer reader. A size it cannot read gives 10, and 250
      // is cut to 100.
      std::int64_t pageSize = std::clamp<std::int64_t>(parseUserId(call.fields["page_size"]).value_or(10), 1, 100);
      return Reply::bytes("application/json",
                          readBoards(s2, call.fields["l"], LeaderboardPeriod::ALL_TIME, me, nullptr, pageSize));
    });
  }, Access::Read);

  registerTableTournamentRoutes(s);
}

}  // namespace devserver
