// The older tournaments of the maker's table games, "/tournament.php": `action` getAll
// (the list), get (one by `id`) and join (enter the session's player), with `user_id`,
// which must be the session's own player when given. The list is fixed; joins are kept.
#include <map>

#include "server-state.h"

namespace devserver {

namespace {

const Json& tableTournaments() {
  static const Json list = Json::parse(R"([
    {"id": "1", "name": "Friday Hold'em", "buy_in": 500, "seats": 8,
     "prizes": [{"place": 1, "description": "First place", "amount": 5000},
                {"place": 2, "description": "Second place", "amount": 2000}]},
    {"id": "2", "name": "Blackjack Sprint", "buy_in": 100, "seats": 6,
     "prizes": [{"place": 1, "description": "First place", "amount": 1000}]}
  ])");
  return list;
}

// Ids are compared as text: "1" is found, "01" and an empty id are not.
std::optional<Json> tableTournament(const std::string& id) {
  for (const auto& t : tableTournaments())
    if (t["id"] == id) return t;
  return std::nullopt;
}

// A POST is read from its form body alone, other methods from the query. The Session header wins
// over a "session" field.
Reply tournamentCall(State& s, const httplib::Request& req) {
  std::map<std::string, std::string> fields;
  if (req.method == "POST")
    for (auto& [k, v] : parseForm(req.body)) fields[k] = v;
  else
    for (auto& [k, v] : req.params) fields[k] = v;
  std::string token = req.get_header_value("Session");
  if (token.empty()) token = fields["session"];
  auto me = sessionUser(s, token);
  if (!me) return errorReply(401, "invalid session");
  // Indexing the map adds an empty text for a missing key, so an absent field and an empty one are
  // treated alike.
  if (!fields["user_id"].empty())
    if (auto refused = refuseForeignActor(Json(fields["user_id"]), *me)) return *refused;

  const std::string& action = fields["action"];
  if (action == "getAll") return Reply{200, {{"tournaments", tableTournaments()}}};
  auto found = tableTournament(fields["id"]);
  if (action == "get") return found ? Reply{200, {{"tournament", *found}}} : errorReply(404, "no such tournament");
  if (action == "join") {
    if (!found) return errorReply(404, "no such tournament");
    bool joined = false;
    // The Json default keeps this a comparison of JSON values, so an entry whose id is not text
    // counts as different instead of throwing.
    for (auto& entry : listObjects(s, "table_tournament_entry", *me))
      if (entry.value("tournament_id", Json("")) == fields["id"]) joined = true;
    // Joining "1" twice stores one entry, and both calls answer success.
    if (!joined) putObject(s, "table_tournament_entry", *me, {{"tournament_id", fields["id"]}});
    return Reply{200, {{"success", true}, {"tournament", *found}}};
  }
  return errorReply(400, "unknown action");
}

}  // namespace

// GET and POST share one handler, which ignores the Json argument because tournamentCall parses
// the fields itself.
void registerTableTournamentRoutes(State& s) {
  for (const char* method : {"POST", "GET"})
    addRoute(s, method, "/tournament.php",
             [](State& st, const httplib::Request& req, const Json&) { return tournamentCall(st, req); });
}

}  // namespace devserver
