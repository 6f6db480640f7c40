// What players do to each other (gifts, likes, public views) and the stored records
// of the features this game never opens.
#include "server-state.h"

namespace devserver {

std::int64_t putObject(State& s, const std::string& kind, std::int64_t owner, const Json& body) {
  s.db.prepare("INSERT INTO objects (kind, owner, body) VALUES (?, ?, ?)").bind(kind).bind(owner).bind(body.dump()).run();
  return s.db.lastInsertId();
}

// The kind must match as well as the id, so a clan's id finds no game. The body comes back as
// parsed: unlike listObjects, this neither checks that it is an object nor adds the row's "id".
std::optional<Json> getObject(State& s, const std::string& kind, std::int64_t id) {
  auto st = s.db.prepare("SELECT body FROM objects WHERE kind = ? AND id = ?");
  st.bind(kind).bind(id);
  if (!st.step()) return std::nullopt;
  return parseJsonText(st.getText(0));
}

// Replaces the whole body by id alone, without checking the kind, so callers pass back the full
// object they read. An id with no row changes nothing and raises no error.
void updateObject(State& s, std::int64_t id, const Json& body) {
  s.db.prepare("UPDATE objects SET body = ? WHERE id = ?").bind(body.dump()).bind(id).run();
}

std::vector<Json> listObjects(State& s, const std::string& kind, std::optional<std::int64_t> owner) {
  auto st = owner ? s.db.prepare("SELECT id, body FROM objects WHERE kind = ? AND owner = ? ORDER BY id")
                  : s.db.prepare("SELECT id, body FROM objects WHERE kind = ? ORDER BY id");
  st.bind(kind);
  if (owner) st.bind(*owner);
  std::vector<Json> out;
  while (st.step()) {
    Json j = parseJsonText(st.getText(1));
    // Setting a string key on an array or a text would throw, so one such body would fail the
    // whole list; it is skipped instead.
    if (!j.is_object()) continue;
    j["id"] = st.getInt(0);
    out.push_back(std::move(j));
  }
  return out;
}

void deleteObject(State& s, const std::string& kind, std::int64_t id) {
  s.db.prepare("DELETE FROM objects WHERE kind = ? AND id = ?").bind(kind).bind(id).run();
}

std::optional<std::int64_t> objectOwner(State& s, const std::string& kind, std::int64_t id) {
  auto st = s.db.prepare("SELECT owner FROM objects WHERE kind = ? AND id = ?");
  st.bind(kind).bind(id);
  if (!st.step()) return std::nullopt;
  return st.getInt(0);
}

// A player may change a game as its owner, as an entry in "players", or as the "player_id" of
// "current_player" or "next_player". A game with no row is refused to everyone.
bool mayChangeGame(State& s, std::int64_t player, std::int64_t gameId) {
  auto owner = objectOwner(s, "game", gameId);
  if (!owner) return false;
  if (*owner == player) return true;
  Json game = getObject(s, "game", gameId).value_or(Json::object());
  if (!game.is_object()) return false;
  auto listed = [&](const Json& id) { return compareId(id, player) == IdMatch::Same; };
  // value returns a copy; binding it to a const reference keeps that copy alive for both iterators
  // below.
  const Json& players = game.value("players", Json::array());
  if (players.is_array() && std::any_of(players.begin(), players.end(), listed)) return true;
  for (const char* k : {"current_player", "next_player"}) {
    const Json& p = game.value(k, Json::object());
    if (p.is_object() && listed(p.value("player_id", Json()))) return true;
  }
  return false;
}

Json publicPlayer(State& s, std::int64_t userId) { return *keptPublicPlayer(s, userId, userVersion(s, userId)); }

// A user without a row here counts as version 0. The number goes with the user id into the
// publicPlayers lookup.
std::int64_t userVersion(State& s, std::int64_t userId) {
  auto counted = s.db.prepare("SELECT version FROM user_versions WHERE user_id = ?");
  counted.bind(userId);
  return counted.step() ? counted.getInt(0) : 0;
}

// The third argument is false while this connection has a write transaction open, since a profile
// built then could rest on rows that a rollback takes back.
std::shared_ptr<const Json> keptPublicPlayer(State& s, std::int64_t userId, std::int64_t version) {
  return s.publicPlayers.get(userId, version, !s.db.here().writing(), [&] {
    // Only these three fields are read out of the record, in one pass: a board lists many
    // players. A field that is absent or null reads as its default.
    auto st = s.db.prepare(
        "SELECT json_extract(record, '$.profile.display_name', '$.profile.public_picture', "
        "'$.game_data.level_number') FROM users WHERE user_id = ? AND json_valid(record)");
    st.bind(userId);
    // With several paths json_extract returns one JSON array in path order, so index 0 is the
    // display name and 2 the level. No row, or a record that is not valid JSON, leaves null here,
    // and the profile then reads "", "" and level 1.
    Json fields = st.step() ? parseJsonText(st.getText(0)) : Json();
    auto field = [&](size_t i, Json fallback) {
      return fields.is_array() && i < fields.size() && !fields[i].is_null() ? fields[i] : fallback;
    };
    return Json{{"user_id", userIdText(userId)},
                {"display_name", field(0, "")},
                {"public_picture", field(1, "")},
                {"level_number", field(2, 1)}};
  });
}

Reply storeGift(State& s, std::int64_t sender, const Json& gift, const std::string& toUser) {
  auto to = parseUserId(toUser);
  if (!to || !userExists(s, *to)) return errorReply(404, "unknown user");
  if (gift.contains("from_user_id"))
    if (auto refused = refuseForeignActor(gift["from_user_id"], sender)) return *refused;
  // Only the fields named here are stored. Both ids are written from the parsed recipient and the
  // sender argument, not copied from the gift.
  Json stored = {{"to_user_id", userIdText(*to)}, {"from_user_id", userIdText(sender)}};
  for (const char* k : {"from_user_display_name", "from_user_picture", "gift_catalog_id", "status"})
    if (gift.contains(k)) stored[k] = gift[k];
  if (!stored.contains("status")) stored["status"] = "accepted";
  s.db.prepare("INSERT INTO gifts (to_user_id, body, created) VALUES (?, ?, ?)")
      .bind(*to)
      .bind(stored.dump())
      .bind(s.now())
      .run();
  // Known only after the insert, so the id is in the reply but not in the stored body.
  stored["gift_id"] = s.db.lastInsertId();
  return Reply{200, {{"gift", stored}}};
}

// A like is a "like" object owned by the liker, while the total sits in the target's profile. The
// object is what stops a second count: a first like takes a missing total to 1, and a repeat still
// answers 200 with 1. Liking oneself also answers 200 and writes nothing.
Reply likePlayer(State& s, std::int64_t liker, const std::string& target) {
  auto id = parseUserId(target);
  if (!id || !userExists(s, *id)) return errorReply(404, "unknown user");
  Json record = loadRecord(s, *id);
  bool liked = false;
  for (auto& like : listObjects(s, "like", liker))
    if (like.value("user_id", std::int64_t{0}) == *id) liked = true;
  if (!liked && liker != *id) {
    putObject(s, "like", liker, {{"user_id", *id}});
    record["profile"]["likes"] = record["profile"].value("likes", std::int64_t{0}) + 1;
    saveRecord(s, *id, record);
  }
  return Reply{200, {{"likes", record["profile"].value("likes", std::int64_t{0})}}};
}

// The query is a case-sensitive part of the name; a clan without a text name shows up only when
// the query is empty.
Json clanList(State& s, const std::string& query) {
  Json list = Json::array();
  for (auto& c : listObjects(s, "clan", std::nullopt))
    if (query.empty() || (c.contains("name") && c["name"].is_string() &&
                          c["name"].get<std::string>().find(query) != std::string::npos))
      list.push_back(c);
  return {{"clans", list}};
}

// Membership is kept twice, in the clan's "members" and as a copy of the clan in the player's
// record, and both are written here. An unreadable id or an unknown clan returns nothing before
// any write.
std::optional<Json> setClanMembership(State& s, const std::string& clanId, std::int64_t userId, bool join) {
  auto id = parseUserId(clanId);
  auto clan = id ? getObject(s, "clan", *id) : std::nullopt;
  if (!clan) return std::nullopt;
  Json& members = (*clan)["members"];
  if (!members.is_array()) members = Json::array();
  // Removing the player first, for a join too, means that joining twice leaves one entry, with the
  // profile as it is now.
  eraseIf(members, [&](const Json& m) { return m.value("user_id", "") == userIdText(userId); });
  if (join) members.push_back(publicPlayer(s, userId));
  updateObject(s, *id, *clan);
  Json record = loadRecord(s, userId);
  if (join)
    record["game_data"]["clan"] = *clan;
  else
    record["game_data"].erase("clan");
  saveRecord(s, userId, record);
  return clan;
}

Json createClan(State& s, std::int64_t owner, const Json& fields) {
  Json clan = Json::object();
  // Texts must be texts: the type error is this request's 400, never the crew list's.
  for (const char* k : {"name", "description", "messsage", "type", "image"})
    if (fields.contains(k)) clan[k] = fields[k].get<std::string>();
  // These are copied with whatever JSON type they came in, unlike the texts above.
  for (const char* k : {"shield", "min_level", "requirement"})
    if (fields.contains(k)) clan[k] = fields[k];
  clan["members"] = Json::array();
  clan["max_members"] = 50;
  // The clan is written twice because its id exists only after the insert: the first body lacks
  // "clan_id", the second has it. The second write must come before setClanMembership, which reads
  // the clan back from the table.
  std::int64_t id = putObject(s, "clan", owner, clan);
  clan["clan_id"] = userIdText(id);
  updateObject(s, id, clan);
  // The owner joins like any other player, which fills the empty member list and puts the clan,
  // "clan_id" included, into the owner's record.
  return *setClanMembership(s, userIdText(id), owner, true);
}

}  // namespace devserver
