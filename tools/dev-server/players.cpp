// Player records, sessions, the user state the client merges, the daily bonus and the
// tournament results.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <set>

#include "game-engine/config-keys.h"
#include "server-state.h"

namespace devserver {

namespace {

// Coins of the daily bonus by day of the run (the popup shows seven days).
constexpr std::array<std::int64_t, 7> kDailyBonusAmounts = {100, 150, 200, 250, 300, 400, 500};
constexpr char kDefaultPicture[] = "engine-images/engine/placeholder-friend-image.png";

// Kept by the server whatever a save sends.
bool serverOnlyGameDataKey(const std::string& k) {
  // All of these except tapjoy_award are worked out again by userState on each read, so a stored
  // copy would be pointless. The award is held in the record, and mergeGameData has its own rule
  // for clearing it.
  return k == "losses" || k == "wins" || k == "biggest_win" || k == "cards_scratched" || k == "coins_won" ||
         k == "daily_bonus" || k == "tournament_results" || k == "tapjoy_award";
}

// mergeProfile drops these keys without an error, so a client may send back the whole profile it
// was given and the rest of it is still saved.
bool serverOnlyProfileKey(const std::string& k) {
  // The social access token and a password are credentials the record never keeps.
  return k == "likes" || k == "friend_code" || k == "user_id" || k == "logged_in" || k == "facebook_token" ||
         k == "password";
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  // A missing device or a short read falls through to random_device, which then overwrites the
  // whole buffer, so a partly filled result is never returned.
  if (urandom.read(out.data(), static_cast<std::streamsize>(n))) return out;
  std::random_device rd;
  for (auto& c : out) c = static_cast<char>(rd() & 0xff);
  return out;
}

// Writes two lowercase digits for each byte, high half first and leading zeros kept: 0x0a gives
// "0a". The result is therefore exactly 2 * n characters long, which keeps token hashes comparable
// as text.
std::string hex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string tokenHash(const std::string& token) {
  // Every player-scoped call hashes its token. The one-shot SHA256() looks the digest up
  // under OpenSSL's global locks each time, which the workers then queue on: the digest is
  // fetched once and each thread keeps a context.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  // One context serves one hash after another on its thread, since the init call below resets it.
  // It is freed when the thread ends, while the fetched digest stays for the life of the process.
  thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  // The pointers are tested before they are used, and any failed step throws. Returning a partial
  // digest instead would let a session be stored or looked up under a wrong hash.
  if (!sha256 || !ctx || EVP_DigestInit_ex2(ctx.get(), sha256, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), token.data(), token.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length != sizeof digest)
    throw StorageError("SHA-256 is not available");
  return hex(digest, sizeof digest);
}

// An unknown player gives an empty object, which bonusOffer then reads with its defaults; the
// caller cannot tell the two cases apart from the result.
Json loadBonus(State& s, std::int64_t userId) {
  auto st = s.db.prepare("SELECT bonus FROM users WHERE user_id = ?");
  st.bind(userId);
  return st.step() ? parseJsonText(st.getText(0)) : Json::object();
}

void saveBonus(State& s, std::int64_t userId, const Json& bonus) {
  s.db.prepare("UPDATE users SET bonus = ? WHERE user_id = ?").bind(bonus.dump()).bind(userId).run();
}

// The offer as the client reads it: a day or more past its time the run starts again.
Json bonusOffer(const Json& bonus, std::int64_t now) {
  std::int64_t next = bonus.value("next_award_time", std::int64_t{0});
  // With a streak of 3 and next_award_time T, a read at T + kDay - 1 still offers day 3 and 200
  // coins; a read at T + kDay offers day 1 and 100 coins.
  std::int64_t streak = now >= next + kDay ? 1 : bonus.value("streak", std::int64_t{1});
  // The streak becomes an index into the amounts below, so a stored value outside 1 to 7 must be
  // pulled back first: 9 is read as 7 and offers 500.
  streak = std::clamp<std::int64_t>(streak, 1, kDailyBonusAmounts.size());
  return {{"first_award_time", bonus.value("first_award_time", std::int64_t{0})},
          {"next_award_time", next},
          {"streak", streak},
          {"amount", kDailyBonusAmounts[static_cast<size_t>(streak - 1)]}};
}

// Lists the results still to be collected, oldest row first. Once collectTournamentResult sets the
// flag, the row stays in the table but drops out of this list.
Json unreadResults(State& s, std::int64_t userId) {
  Json list = Json::array();
  auto st = s.db.prepare(
      "SELECT result_id, name, place, credits FROM tournament_results WHERE user_id = ? AND collected = 0 "
      "ORDER BY result_id");
  st.bind(userId);
  while (st.step())
    list.push_back({{"result_id", st.getInt(0)},
                    {"name", st.getText(1)},
                    {"place", st.getInt(2)},
                    {"award", {{"credits", st.getInt(3)}}}});
  return list;
}

// Reads the amount of one configured prize, as a number or as text with separators: "1,500" keeps
// its digits and gives 1500. A missing amount, another type or text without digits gives 0, which
// settleTournaments takes as no prize.
std::int64_t prizeAmount(const Json& prize) {
  if (!prize.is_object() || !prize.contains("amount")) return 0;
  const Json& a = prize["amount"];
  if (a.is_number()) return a.get<std::int64_t>();
  if (a.is_string()) {
    std::string digits;
    for (char c : a.get<std::string>())
      if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? 0 : std::stoll(digits);
  }
  return 0;
}

}  // namespace

std::string sha256Hex(const std::string& text) { return tokenHash(text); }

// The text is twice as long as the count of bytes asked for: 32 bytes make a session token of 64
// characters, 4 make a friend code of 8.
std::string randomHex(size_t bytes) {
  std::string raw = randomBytes(bytes);
  return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// Counts a change of the player whose row `row` (NEW or OLD) is.
#define COUNT_CHANGE_OF(row)                                                     \
  "INSERT INTO user_versions VALUES (" row ".user_id, 1) ON CONFLICT(user_id) " \
  "DO UPDATE SET version = version + 1;"

void createSchema(Database& db) {
  // Each statement tolerates what already exists, so the schema can be applied to a database that
  // is in use. SQLite uses an index on an expression only when a query writes the same expression:
  // a change to the e-mail index must be made in the lookup of the e-mail route too.
  db.execSchema(R"(
    CREATE TABLE IF NOT EXISTS users (user_id INTEGER PRIMARY KEY AUTOINCREMENT, record TEXT NOT NULL,
      bonus TEXT NOT NULL, facebook_id TEXT, created INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS users_facebook ON users(facebook_id);
    CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL,
      created INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS scores (id INTEGER PRIMARY KEY, board TEXT NOT NULL, user_id INTEGER NOT NULL,
      score INTEGER NOT NULL, cumulative INTEGER NOT NULL, ts INTEGER NOT NULL);
    CREATE INDEX IF NOT EXISTS scores_board ON scores(board, ts);
    CREATE TABLE IF NOT EXISTS settled_periods (period TEXT NOT NULL, start INTEGER NOT NULL,
      PRIMARY KEY (period, start));
    CREATE TABLE IF NOT EXISTS tournament_results (result_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,
      name TEXT NOT NULL, place INTEGER NOT NULL, credits INTEGER NOT NULL, collected INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE IF NOT EXISTS gifts (gift_id INTEGER PRIMARY KEY, to_user_id INTEGER NOT NULL,
      body TEXT NOT NULL, created INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS pictures (picture_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL,
      bytes BLOB NOT NULL, created INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS objects (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, owner INTEGER,
      body TEXT NOT NULL);
    CREATE INDEX IF NOT EXISTS scores_user ON scores(user_id);
    CREATE INDEX IF NOT EXISTS scores_cumulative ON scores(cumulative, ts);
    CREATE INDEX IF NOT EXISTS tournament_results_user ON tournament_results(user_id, collected);
    CREATE INDEX IF NOT EXISTS gifts_to_user ON gifts(to_user_id);
    CREATE INDEX IF NOT EXISTS pictures_user ON pictures(user_id);
    CREATE INDEX IF NOT EXISTS objects_kind_owner ON objects(kind, owner);
    CREATE INDEX IF NOT EXISTS users_friend_code ON users(json_extract(record, '$.profile.friend_code'));
    CREATE INDEX IF NOT EXISTS users_email ON users(lower(json_extract(record, '$.profile.email')));
    CREATE TABLE IF NOT EXISTS settled_through (period TEXT PRIMARY KEY, start INTEGER NOT NULL);
    -- Every change of a player's row is counted, by whichever connection makes it: the
    -- public entries kept between board reads are checked against the count.
    CREATE TABLE IF NOT EXISTS user_versions (user_id INTEGER PRIMARY KEY, version INTEGER NOT NULL);
    )" CHANGE_COUNTING_TRIGGERS("users", COUNT_CHANGE_OF) R"(
  )");
  createScoreTotals(db);
}

// Stores the hash and returns the token itself, which cannot be read back from the database later.
// Earlier sessions of the player are left in place, so several devices can be signed in at once.
std::string issueSession(State& s, std::int64_t userId) {
  std::string token = randomHex(32);
  s.db.prepare("INSERT INTO sessions (token_hash, user_id, created) VALUES (?, ?, ?)")
      .bind(tokenHash(token))
      .bind(userId)
      .bind(s.now())
      .run();
  return token;
}

// Hashes the token and looks the hash up by primary key. A request without a token arrives here as
// empty text and is turned away before any hashing or query.
std::optional<std::int64_t> sessionUser(State& s, const std::string& token) {
  if (token.empty()) return std::nullopt;
  auto st = s.db.prepare("SELECT user_id FROM sessions WHERE token_hash = ?");
  st.bind(tokenHash(token));
  if (!st.step()) return std::nullopt;
  return st.getInt(0);
}

// Looks in the header, then the query, then the body, and takes the first one present. An empty
// header counts as absent, while an empty query parameter is returned as it is and the body is not
// consulted.
std::string requestToken(const httplib::Request& req, const Json& body) {
  if (req.has_header("Session") && !req.get_header_value("Session").empty()) return req.get_header_value("Session");
  if (req.has_param("session")) return req.get_param_value("session");
  if (body.contains("session") && body["session"].is_string()) return body["session"];
  return {};
}

// Writes to refused only when there is no user, so callers must test the returned id and not the
// reply.
std::optional<std::int64_t> authenticate(State& s, const httplib::Request& req, const Json& body, Reply& refused) {
  auto user = sessionUser(s, requestToken(req, body));
  if (!user) refused = errorReply(401, "invalid session");
  return user;
}

// For routes whose path names the player. A malformed or unknown id gives 404, a missing or
// unknown session 401, and a valid session of somebody else 403. In each case refused holds the
// reply to send.
std::optional<std::int64_t> authorizeUser(State& s, const httplib::Request& req, const Json& body,
                                          const std::string& pathUser, Reply& refused) {
  auto id = parseUserId(pathUser);
  if (!id || !userExists(s, *id)) {
    refused = errorReply(404, "unknown user");
    return std::nullopt;
  }
  auto user = authenticate(s, req, body, refused);
  if (!user) return std::nullopt;
  if (*user != *id) {
    refused = errorReply(403, "session does not belong to this user");
    return std::nullopt;
  }
  return user;
}

std::optional<Reply> refuseForeignActor(const Json& claimed, std::int64_t me) {
  // A request that names no actor is accepted, because the session already says who is calling.
  if (claimed.is_null()) return std::nullopt;
  switch (compareId(claimed, me)) {
    case IdMatch::Same: return std::nullopt;
    case IdMatch::Other: return errorReply(403, "session does not belong to this user");
    // Leaves the switch for the 400 below: an id of the wrong type is a malformed request, not a
    // claim to be another player.
    case IdMatch::WrongType: break;
  }
  return errorReply(400, "bad request");
}

// For routes where the session decides who acts. The named body field can only confirm that
// player; it can never choose another one.
std::optional<std::int64_t> authorizeActor(State& s, const httplib::Request& req, const Json& body, const char* field,
                                           Reply& refused) {
  auto user = authenticate(s, req, body, refused);
  if (!user) return std::nullopt;
  // The key is tested first because indexing a const object with a missing key is undefined; an
  // absent field is passed on as null.
  if (auto r = refuseForeignActor(body.contains(field) ? body[field] : Json(), *user)) {
    refused = *r;
    return std::nullopt;
  }
  return user;
}

bool userExists(State& s, std::int64_t userId) {
  auto st = s.db.prepare("SELECT 1 FROM users WHERE user_id = ?");
  st.bind(userId);
  return st.step();
}

// Gives an object in every case, so callers can index it by key. A missing player and an empty
// record look alike here; userExists is the test for the former.
Json loadRecord(State& s, std::int64_t userId) {
  auto st = s.db.prepare("SELECT record FROM users WHERE user_id = ?");
  st.bind(userId);
  if (!st.step()) return Json::object();
  Json j = parseJsonText(st.getText(0));
  return j.is_object() ? j : Json::object();
}

// Replaces the whole record, so a caller must load, change and save it as one unit, or a change
// made in between is lost. An unknown id updates no row.
void saveRecord(State& s, std::int64_t userId, const Json& record) {
  s.db.prepare("UPDATE users SET record = ? WHERE user_id = ?").bind(record.dump()).bind(userId).run();
}

std::int64_t createUserRecord(State& s, const Json& environment) {
  std::int64_t t = s.now();
  // The first bonus falls due a day after creation, as day 1 of the run with 100 coins.
  Json bonus = {{"first_award_time", t}, {"next_award_time", t + kDay}, {"streak", 1}};
  // The row goes in with an empty record because the record contains the id, which SQLite assigns
  // on this insert. The full record is written by saveRecord once the id is known.
  s.db.prepare("INSERT INTO users (record, bonus, created) VALUES ('{}', ?, ?)").bind(bonus.dump()).bind(t).run();
  std::int64_t id = s.db.lastInsertId();

  Json record = {
      {"user_id", userIdText(id)},
      {"profile",
       {{"user_id", userIdText(id)},
        {"friend_code", randomHex(4)},
        {"display_name", "Player " + userIdText(id)},
        {"public_picture", kDefaultPicture},
        {"profile_public", true},
        {"is_korvanel_picture", false},
        {"likes", 0}}},
      {"game_data",
       {{"level_number", 1},
        {"xp", 0},
        {"premium_currency", s.opt.startingCoins},
        {"game_currency", 0},
        {"stats", Json::object()},
        {"item_mastery", Json::object()},
        {"achievements", Json::object()},
        {"collections", Json::object()},
        {"sound_on", true},
        {"music_on", true}}},
      {"friends", Json::array()},
      {"pending_friends", Json::array()},
      {"liked_friends", Json::array()}};
  // What the client sent at creation is laid over the defaults, key by key, so a sent xp replaces
  // the 0 above. Keys kept by the server are skipped, and anything but an object leaves the
  // defaults as they are.
  if (environment.is_object())
    for (const auto& [k, v] : environment.items())
      if (!serverOnlyGameDataKey(k)) record["game_data"][k] = v;
  saveRecord(s, id, record);
  return id;
}

// Merges a save one top-level key at a time. Keys that were not sent keep their value, but a
// nested object such as stats is replaced as a whole, so a client must send it complete.
void mergeGameData(Json& record, const Json& gameData) {
  if (!gameData.is_object()) return;
  Json& gd = record["game_data"];
  // The client sends 0 once it has credited the offer-wall coins: the grant is done. A
  // client that counts its credits clears only with a count above the one held, so that
  // a late save of the same credit never clears a grant made since.
  const char* countKey = "tapjoy_awards_credited";
  auto countOf = [&](const Json& from) {
    return from.contains(countKey) && from[countKey].is_number() ? std::optional(from[countKey].get<double>())
                                                                 : std::nullopt;
  };
  // Both counts are read before the loop, which may overwrite the held one; read afterwards, they
  // would be equal and a counted credit would never clear its grant.
  auto sentCount = countOf(gameData), heldCount = countOf(gd);
  // With a held count of 4, an award of 0 sent with count 5 clears the grant, and the same award
  // sent again with 5 does not. A client that sends no count clears with the 0 alone.
  bool clears = gameData.contains("tapjoy_award") && gameData["tapjoy_award"].is_number() &&
                gameData["tapjoy_award"].get<double>() <= 0 && (!sentCount || *sentCount > heldCount.value_or(0));
  for (const auto& [k, v] : gameData.items()) {
    if (!serverOnlyGameDataKey(k)) gd[k] = v;
  }
  // The loop has just stored the sent count. If a late save brought 3 while 4 was held, the 4 is
  // put back, so the count never runs backwards.
  if (sentCount && heldCount && *heldCount > *sentCount) gd[countKey] = *heldCount;
  if (clears) gd.erase("tapjoy_award");
}

void mergeProfile(Json& record, const Json& profile) {
  if (!profile.is_object()) return;
  for (const auto& [k, v] : profile.items())
    if (!serverOnlyProfileKey(k)) record["profile"][k] = v;
}

// Builds what the client sees from the stored record plus values computed at this moment. Those go
// into this copy and are not saved, so the database holds no second version of them that could
// grow stale.
Json userState(State& s, std::int64_t userId) {
  Json state = loadRecord(s, userId);
  // One clock reading serves all the times below; separate readings around midnight could pair a
  // time with the end of the wrong day.
  std::int64_t t = s.now();
  state["server_time"] = t;
  state["server_next_midnight"] = periodEnd(LeaderboardPeriod::DAILY, t);
  state["server_next_week"] = periodEnd(LeaderboardPeriod::WEEKLY, t);
  Json& gd = state["game_data"];
  gd["daily_bonus"] = bonusOffer(loadBonus(s, userId), t);
  gd["tournament_results"] = unreadResults(s, userId);

  // The tallies follow the posts of the card scene, kept as they come (leaderboards.cpp).
  auto st = s.db.prepare("SELECT cards, coins_won, wins, COALESCE(biggest_win, 0) FROM tallies WHERE user_id = ?");
  st.bind(userId);
  // A player who has posted nothing has no row, and the columns may only be read after a
  // successful step, hence the zeros.
  bool posted = st.step();
  std::int64_t cards = posted ? st.getInt(0) : 0, wins = posted ? st.getInt(2) : 0;
  gd["cards_scratched"] = cards;
  gd["coins_won"] = posted ? st.getInt(1) : 0;
  gd["wins"] = wins;
  gd["biggest_win"] = posted ? st.getInt(3) : 0;
  // Losses are derived: 10 cards with 3 wins give 7. The floor keeps the figure from going
  // negative if there are more wins than cards.
  gd["losses"] = std::max<std::int64_t>(0, cards - wins);
  return state;
}

bool grantTapjoyAward(State& s, const std::string& userId, std::int64_t amount) {
  auto id = parseUserId(userId);
  if (!id || !userExists(s, *id)) return false;
  Json record = loadRecord(s, *id);
  // A grant adds to what is held: two grants before the client credits them pay both.
  const Json& held = record["game_data"].value("tapjoy_award", Json(0));
  std::int64_t sum = 0;
  // Overflow needs both numbers to have the same sign, so the sign of the amount tells which limit
  // to hold the sum at. A held value that is not an integer counts as 0.
  if (__builtin_add_overflow(held.is_number_integer() ? held.get<std::int64_t>() : 0, amount, &sum))
    sum = amount > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  record["game_data"]["tapjoy_award"] = sum;
  saveRecord(s, *id, record);
  return true;
}

Reply claimDailyBonus(State& s, std::int64_t userId) {
  std::int64_t t = s.now();
  Json bonus = loadBonus(s, userId);
  std::int64_t next = bonus.value("next_award_time", std::int64_t{0});
  // The bonus is due strictly after its time; a claim in the very second of next_award_time is
  // still refused.
  if (t <= next) return errorReply(409, "daily bonus not due yet");
  // Taken from the bonus before it is changed, so the player is paid what the last read offered,
  // including the fall back to day 1 after a missed day.
  Json claimed = bonusOffer(bonus, t);
  std::int64_t streak = claimed["streak"];
  // The run wraps after its last day: 3 % 7 + 1 is 4, and 7 % 7 + 1 is 1.
  bonus["streak"] = streak % static_cast<std::int64_t>(kDailyBonusAmounts.size()) + 1;
  // Counted from the claim and not from the old due time, so a late claim still leaves a full day
  // in which to take the next one.
  bonus["next_award_time"] = t + kDay;
  saveBonus(s, userId, bonus);
  return Reply{200, {{"claimed", {{"streak", streak}, {"amount", claimed["amount"]}}},
                     {"daily_bonus", bonusOffer(bonus, t)}}};
}

// Fills the map in memory that settlementDue reads, so that check needs no query. Until this has
// run, each period looks as if it had never been settled.
void loadSettledPeriods(State& s) {
  auto st = s.db.prepare("SELECT period, start FROM settled_through");
  while (st.step()) s.settledThrough[st.getText(0)] = st.getInt(1);
}

namespace {
constexpr const char* kSettledPeriods[] = {LeaderboardPeriod::DAILY, LeaderboardPeriod::WEEKLY};

std::int64_t settledThrough(State& s, const std::string& period) {
  auto it = s.settledThrough.find(period);
  // With no mark the period counts as settled up to time 0, so the first settlement looks at all
  // stored scores.
  return it == s.settledThrough.end() ? 0 : it->second;
}
}  // namespace

void markSettledThrough(State& s, const std::string& period, std::int64_t start) {
  s.db.prepare("INSERT INTO settled_through (period, start) VALUES (?, ?) "
               "ON CONFLICT(period) DO UPDATE SET start = excluded.start")
      .bind(period)
      .bind(start)
      .run();
  // The map must follow the table, since later checks read the map alone. The new start may be
  // earlier than the old one: scorePostedAt moves the mark back on purpose.
  s.settledThrough[period] = start;
}

bool settlementDue(State& s) {
  std::int64_t t = s.now();
  for (const char* period : kSettledPeriods)
    if (settledThrough(s, period) < periodStart(period, t)) return true;
  return false;
}

// Awards the prizes of each period that has ended since its mark, then moves the mark to the start
// of the running period. That period is left out, because its ranking can still change.
void settleTournaments(State& s) {
  std::int64_t t = s.now();
  for (const char* period : kSettledPeriods) {
    std::int64_t current = periodStart(period, t);
    std::int64_t through = settledThrough(s, period);
    if (through >= current) continue;
    // Only periods that ended since the last settlement can hold scores left to award.
    std::set<std::int64_t> ended;
    // The integer division turns timestamps into whole days, and the set folds days into periods:
    // scores on five days of one week leave a single weekly start. Periods without scores do not
    // appear at all.
    auto days = s.db.prepare("SELECT DISTINCT ts / 86400 FROM scores WHERE cumulative = 1 AND ts >= ? AND ts < ?");
    days.bind(through).bind(current);
    while (days.step()) ended.insert(periodStart(period, days.getInt(0) * kDay));

    bool weekly = std::string(period) == LeaderboardPeriod::WEEKLY;
    const Json& prizes = s.config.value(weekly ? WEEKLY_TOURNAMENT_PRIZES_CONFIG : DAILY_TOURNAMENT_PRIZES_CONFIG,
                                        Json::array());
    for (std::int64_t start : ended) {
      // The mark can be moved back, so the loop may meet a period it has already awarded. This row
      // is what stops the prizes from being paid twice.
      auto seen = s.db.prepare("SELECT 1 FROM settled_periods WHERE period = ? AND start = ?");
      seen.bind(std::string_view(period)).bind(start);
      if (seen.step()) continue;
      // Recorded before the prizes are looked at, so a period that ended while none were
      // configured is closed as well and is not awarded later.
      s.db.prepare("INSERT INTO settled_periods (period, start) VALUES (?, ?)")
          .bind(std::string_view(period))
          .bind(start)
          .run();
      if (!prizes.is_array()) continue;

      std::vector<std::string> boards;
      auto names = s.db.prepare("SELECT DISTINCT board FROM scores WHERE cumulative = 1 AND ts >= ? AND ts < ?");
      names.bind(start).bind(periodEnd(period, start));
      while (names.step()) boards.push_back(names.getText(0));
      for (const auto& board : boards) {
        auto ranks = ranking(s, board, period, start);
        // Stops at the shorter list: five players and two prizes make two rows, two players and
        // five prizes also make two.
        for (size_t place = 0; place < ranks.size() && place < prizes.size(); ++place) {
          std::int64_t credits = prizeAmount(prizes[place]);
          // A place without a prize gets no row but is still counted: if the second prize is 0,
          // the third player is stored with place 3.
          if (credits <= 0) continue;
          s.db.prepare("INSERT INTO tournament_results (user_id, name, place, credits) VALUES (?, ?, ?, ?)")
              .bind(ranks[place].first)
              .bind(std::string(weekly ? "Weekly" : "Daily") + " tournament " + board)
              .bind(static_cast<std::int64_t>(place + 1))
              .bind(credits)
              .run();
        }
      }
    }
    markSettledThrough(s, period, current);
  }
}

void scorePostedAt(State& s, std::int64_t ts) {
  // A clock moved back can post into a period before the settled ones: settle from there.
  for (const char* period : kSettledPeriods)
    if (ts < settledThrough(s, period)) markSettledThrough(s, period, periodStart(period, ts));
}

Reply collectTournamentResult(State& s, std::int64_t userId, const std::string& resultId) {
  auto id = parseUserId(resultId);
  if (id) {
    // One statement checks the owner and the flag and sets the flag, so a repeated collect, or
    // another player's result, changes no row and gets the 404 below.
    s.db.prepare("UPDATE tournament_results SET collected = 1 WHERE result_id = ? AND user_id = ? AND collected = 0")
        .bind(*id)
        .bind(userId)
        .run();
  }
  // The id is tested first: without one no update ran, and changes() would report on some earlier
  // statement.
  if (!id || s.db.changes() == 0) return errorReply(404, "no such tournament result");
  return Reply{200, {{"result_id", *id}, {"collected", true}}};
}

}  // namespace devserver
