// Leaderboards: cumulative and high-score boards over the periods daily (UTC days),
// weekly (weeks from Monday 00:00 UTC) and all time.
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>

#include "server-state.h"

namespace devserver {

namespace {

bool isPeriod(const std::string& p) {
  return p == LeaderboardPeriod::WEEKLY || p == LeaderboardPeriod::DAILY || p == LeaderboardPeriod::ALL_TIME;
}

// The order has to match kPeriodStartSql: createScoreTotals pairs the two by index.
constexpr const char* kPeriods[] = {LeaderboardPeriod::DAILY, LeaderboardPeriod::WEEKLY, LeaderboardPeriod::ALL_TIME};

// A board that has had a cumulative post, or none at all, is cumulative.
bool boardIsCumulative(State& s, const std::string& board) {
  auto st = s.db.prepare("SELECT cumulative FROM boards WHERE board = ?");
  st.bind(board);
  return !st.step() || st.getInt(0) == 1;
}

// A player's total on a board in a period: the clamped sum of a cumulative board, the
// best score of a high-score board.
#define BOARD_TOTAL(cumulative, summed, best) \
  "CASE WHEN " cumulative " = 1 THEN CAST(MAX(MIN(" summed ", 9.2e18), -9.2e18) AS INTEGER) ELSE " best " END"

// The same starts as periodStart, in SQL, for the scores kept before the totals were.
constexpr const char* kPeriodStartSql[] = {"ts - ts % 86400", "ts - ts % 86400 - ((ts / 86400 + 3) % 7) * 86400",
                                           "0 * ts"};

}  // namespace

// Counts a change of the period whose totals `row` (NEW or OLD) is one of.
#define COUNT_CHANGE_OF(row)                                                              \
  "INSERT INTO board_versions VALUES (" row ".board, " row ".period, " row ".start, 1) " \
  "ON CONFLICT(board, period, start) DO UPDATE SET version = version + 1;"

// Makes the tables, and fills them from `scores`, which has to exist by then, when `board_totals`
// was not there before. After that addToTotals keeps them up to date post by post.
void createScoreTotals(Database& db) {
  auto exists = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'board_totals'");
  // Asked before the CREATE statements, after which the table is there in any case and the fill
  // would be skipped.
  bool kept = exists.step();
  db.execSchema(R"(
    CREATE TABLE IF NOT EXISTS boards (board TEXT PRIMARY KEY, cumulative INTEGER NOT NULL);
    CREATE TABLE IF NOT EXISTS board_totals (board TEXT NOT NULL, period TEXT NOT NULL, start INTEGER NOT NULL,
      user_id INTEGER NOT NULL, summed REAL NOT NULL, best INTEGER NOT NULL, cumulative INTEGER NOT NULL,
      total INTEGER NOT NULL, PRIMARY KEY (board, period, start, user_id));
    CREATE INDEX IF NOT EXISTS board_totals_rank ON board_totals(board, period, start, total DESC, user_id);
    -- Every change of a period's totals is counted, by whichever connection makes it: the
    -- rankings kept between reads are checked against the count.
    CREATE TABLE IF NOT EXISTS board_versions (board TEXT NOT NULL, period TEXT NOT NULL, start INTEGER NOT NULL,
      version INTEGER NOT NULL, PRIMARY KEY (board, period, start));
    )" CHANGE_COUNTING_TRIGGERS("board_totals", COUNT_CHANGE_OF) R"(
    CREATE TABLE IF NOT EXISTS tallies (user_id INTEGER PRIMARY KEY, cards INTEGER NOT NULL,
      coins_won INTEGER NOT NULL, wins INTEGER NOT NULL, biggest_win INTEGER);
  )");
  if (kept) return;
  db.execSchema("BEGIN");
  db.execSchema("INSERT INTO boards SELECT board, MAX(cumulative) FROM scores GROUP BY board");
  for (size_t i = 0; i < std::size(kPeriods); ++i) {
    std::string start = kPeriodStartSql[i];
    // The start is an expression on `ts`, so it has to be part of the SQL text, while the period's
    // name is bound. TOTAL adds in floating point, where SUM over integers would fail on overflow.
    db.prepare("INSERT INTO board_totals SELECT board, ?, " + start +
               ", user_id, TOTAL(score), MAX(score), MAX(cumulative), " BOARD_TOTAL("MAX(cumulative)", "TOTAL(score)",
                                                                                    "MAX(score)") " FROM scores GROUP BY board, " +
               start + ", user_id")
        .bind(std::string_view(kPeriods[i]))
        .run();
  }
  // A CASE without ELSE gives NULL, which COUNT and MAX pass over: a player with card scores only
  // gets 0 wins and a NULL biggest win.
  db.execSchema(
      "INSERT INTO tallies SELECT user_id, " SUM_SCORES("CASE WHEN board = 'VX_CARDS' THEN score END") ", " SUM_SCORES(
          "CASE WHEN board = 'VX_COINS' THEN score END") ", COUNT(CASE WHEN board = 'VX_COINS' THEN 1 END), "
      "MAX(CASE WHEN board = 'VX_COINS' THEN score END) FROM scores GROUP BY user_id");
  db.execSchema("COMMIT");
}

// For t = 864005, ten days and five seconds after the epoch, the day starts at 864000; the week
// goes back (10 + 3) % 7 = 6 days to 345600, Monday 5 January 1970. A change here has to be made
// in kPeriodStartSql too. The remainders round down only for t of 0 or more.
std::int64_t periodStart(const std::string& period, std::int64_t t) {
  std::int64_t day = t - t % kDay;
  if (period == LeaderboardPeriod::DAILY) return day;
  // 1 January 1970 was a Thursday: three days after a Monday.
  if (period == LeaderboardPeriod::WEEKLY) return day - ((t / kDay + 3) % 7) * kDay;
  return 0;
}

// The end is the first second of the next period, not the last of this one. All time gives the
// largest integer, to which nothing may be added.
std::int64_t periodEnd(const std::string& period, std::int64_t t) {
  if (period == LeaderboardPeriod::DAILY) return periodStart(period, t) + kDay;
  if (period == LeaderboardPeriod::WEEKLY) return periodStart(period, t) + kWeek;
  return std::numeric_limits<std::int64_t>::max();
}

// Takes JSON numbers only, not digits in a string. Halves round away from zero: 2.5 gives 3 and
// -2.5 gives -3.
std::optional<std::int64_t> scoreValue(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  // Written as a negation because any comparison with NaN is false, so NaN is refused along with
  // values that are too large.
  if (!(std::fabs(d) <= kMaxScore)) return std::nullopt;
  return std::llround(d);
}

namespace {

// What the reads need is kept as the scores come, so that a read costs the same however
// many scores a period holds: `posts` posts at t summing to `summed`, the best `best`.
void addToTotals(State& s, const std::string& board, std::int64_t userId, bool cumulative, std::int64_t t,
                 std::int64_t posts, double summed, std::int64_t best) {
  std::int64_t isCumulative = cumulative ? 1 : 0;
  // The flag can rise from 0 to 1 but never falls back: a later high-score post leaves the board
  // cumulative.
  s.db.prepare("INSERT INTO boards (board, cumulative) VALUES (?, ?) "
               "ON CONFLICT(board) DO UPDATE SET cumulative = MAX(cumulative, excluded.cumulative)")
      .bind(board)
      .bind(isCumulative)
      .run();
  // A post changes one row in each period. A row with sum 50 and best 30 that gets a post of 40
  // goes to sum 90 and best 40; its total is 90 if cumulative, else 40. In DO UPDATE the plain
  // column names mean the old values, so `total` repeats the new sum and best instead of reading
  // them.
  for (const char* period : kPeriods)
    s.db.prepare("INSERT INTO board_totals (board, period, start, user_id, summed, best, cumulative, total) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, " BOARD_TOTAL("?7", "?5", "?6") ") "
                 "ON CONFLICT(board, period, start, user_id) DO UPDATE SET "
                 "summed = summed + excluded.summed, best = MAX(best, excluded.best), "
                 "cumulative = MAX(cumulative, excluded.cumulative), "
                 "total = " BOARD_TOTAL("MAX(cumulative, excluded.cumulative)", "summed + excluded.summed",
                                        "MAX(best, excluded.best)"))
        .bind(board)
        .bind(std::string_view(period))
        .bind(periodStart(period, t))
        .bind(userId)
        .bind(summed)
        .bind(best)
        .bind(isCumulative)
        .run();
  // The tallies of the user state follow the card scene's posts.
  bool cards = board == "VX_CARDS", coins = board == "VX_COINS";
  // A coin post counts as a win, a card post as none. SQLite's two-argument MAX is NULL if either
  // side is, so a NULL from a card post has to keep the old biggest win, and COALESCE lets a first
  // win of 500 replace a NULL; 300 after that leaves 500.
  if (cards || coins)
    s.db.prepare("INSERT INTO tallies (user_id, cards, coins_won, wins, biggest_win) "
                 "VALUES (?1, CAST(?2 AS INTEGER), CAST(?3 AS INTEGER), ?4, ?5) ON CONFLICT(user_id) DO UPDATE SET "
                 "cards = CAST(MAX(MIN(CAST(cards AS REAL) + excluded.cards, 9.2e18), -9.2e18) AS INTEGER), "
                 "coins_won = CAST(MAX(MIN(CAST(coins_won AS REAL) + excluded.coins_won, 9.2e18), -9.2e18) AS INTEGER), "
                 "wins = wins + excluded.wins, "
                 "biggest_win = CASE WHEN excluded.biggest_win IS NULL THEN biggest_win "
                 "ELSE MAX(COALESCE(biggest_win, excluded.biggest_win), excluded.biggest_win) END")
        .bind(userId)
        .bind(cards ? summed : 0.0)
        .bind(coins ? summed : 0.0)
        .bind(coins ? posts : 0)
        .bind(coins ? std::optional<std::int64_t>(best) : std::nullopt)
        .run();
  scorePostedAt(s, t);
}

}  // namespace

// Writes the raw post and the totals drawn from it. ranking and readBoards see only the totals, so
// a row put into `scores` without addToTotals would not show on a board.
void postScore(State& s, const std::string& board, std::int64_t userId, std::int64_t score, bool cumulative) {
  // Read once, so that the post and its totals fall in the same period even at midnight.
  std::int64_t t = s.now();
  s.db.prepare("INSERT INTO scores (board, user_id, score, cumulative, ts) VALUES (?, ?, ?, ?, ?)")
      .bind(board)
      .bind(userId)
      .bind(score)
      .bind(std::int64_t{cumulative ? 1 : 0})
      .bind(t)
      .run();
  addToTotals(s, board, userId, cumulative, t, 1, static_cast<double>(score), score);
}

// Equal posts are stored one by one but reach the totals in a single step: 3 posts of 200 add 600
// to the sum, with 200 as the best, and 3 wins on the coin board.
void postScores(State& s, const std::string& board, std::int64_t userId, std::int64_t score, std::int64_t posts) {
  std::int64_t t = s.now();
  auto insert = s.db.prepare("INSERT INTO scores (board, user_id, score, cumulative, ts) VALUES (?, ?, ?, 1, ?)");
  for (std::int64_t i = 0; i < posts; ++i) {
    insert.bind(board).bind(userId).bind(score).bind(t).run();
    insert.reset();
  }
  // Multiplied as doubles, since the integer product could overflow.
  addToTotals(s, board, userId, true, t, posts, static_cast<double>(score) * static_cast<double>(posts), score);
}

std::vector<std::pair<std::int64_t, std::int64_t>> ranking(State& s, const std::string& board,
                                                           const std::string& period, std::int64_t start) {
  // The index `board_totals_rank` holds the rows in this order, so SQLite can read them without
  // sorting. Equal totals go by the lower user id, which gives each player a place of their own.
  auto st = s.db.prepare(
      "SELECT user_id, total FROM board_totals WHERE board = ? AND period = ? AND start = ? "
      "ORDER BY total DESC, user_id ASC");
  st.bind(board).bind(period).bind(start);
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  while (st.step()) out.emplace_back(st.getInt(0), st.getInt(1));
  return out;
}

namespace {

// Without a row no change has been counted, which reads as 0; the first change makes it 1.
std::int64_t boardVersion(State& s, const std::string& board, const std::string& period, std::int64_t start) {
  auto counted = s.db.prepare("SELECT version FROM board_versions WHERE board = ? AND period = ? AND start = ?");
  counted.bind(board).bind(period).bind(start);
  return counted.step() ? counted.getInt(0) : 0;
}

std::shared_ptr<const KeptRanking> keptRanking(State& s, const std::string& board, const std::string& period,
                                               std::int64_t start, std::int64_t version) {
  return s.rankings.get(std::make_tuple(board, period, start), version, !s.db.here().writing(), [&] {
    KeptRanking r;
    r.order = ranking(s, board, period, start);
    r.place.reserve(r.order.size());
    // `place` gives a player's index in `order`, counted from 0, so that readBoards finds the
    // reader's rank without a scan.
    for (size_t i = 0; i < r.order.size(); ++i) r.place.emplace(r.order[i].first, i);
    return r;
  });
}

using Page = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (user, total), best first

// The counts of changes (userVersion) of the players of [first, last) not yet in `known`,
// in one statement: every read of a board checks those of every player its pages list.
void countChanges(State& s, Page::const_iterator first, Page::const_iterator last,
                  std::map<std::int64_t, std::int64_t>& known) {
  // emplace reports true only for a player not yet in `known`, so each is asked for once; those
  // without a row in `user_versions` keep the 0.
  std::vector<std::int64_t> ids;
  for (auto it = first; it != last; ++it)
    if (known.emplace(it->first, 0).second) ids.push_back(it->first);
  if (ids.empty()) return;
  std::string sql = "SELECT user_id, version FROM user_versions WHERE user_id IN (?";
  for (size_t i = 1; i < ids.size(); ++i) sql += ",?";
  auto st = s.db.prepare(sql + ")");
  for (std::int64_t id : ids) st.bind(id);
  while (st.step()) known[st.getInt(0)] = st.getInt(1);
}

// A board's reply text up to its reader's rank: the object without its closing brace.
std::string boardHead(State& s, const std::string& name, const char* type, const std::string& period, const Page& page,
                      const std::function<std::int64_t(std::int64_t)>& versionOf) {
  Json board = {{"name", name}, {"type", type}, {"timescope", period}, {"entries", Json::array()}};
  auto& entries = board["entries"].get_ref<Json::array_t&>();
  entries.reserve(page.size());
  for (const auto& [id, total] : page) {
    auto kept = keptPublicPlayer(s, id, versionOf(id));
    // Built in place: a copy of the kept entry and then the score would move it all again.
    Json entry(Json::value_t::object);
    auto& fields = entry.get_ref<Json::object_t&>();
    const auto& keptFields = kept->get_ref<const Json::object_t&>();
    fields.reserve(keptFields.size() + 1);
    for (const auto& field : keptFields) fields.emplace_back(field.first, field.second);
    // Appending does not look for an existing key, so the kept player must have no `score` of its
    // own, or the key would appear twice.
    fields.emplace_back("score", total);
    entries.push_back(std::move(entry));
  }
  // Invalid UTF-8, as in a player's name, is replaced rather than thrown as an error. The closing
  // brace then goes, because readBoards may still add `user_rank`.
  std::string text = board.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.pop_back();
  return text;
}

}  // namespace

// Returns a JSON array as text, with one object for each known period of each non-empty name: two
// names and two periods give four, the first name's periods first. With `onlyUsers` the ranking is
// made among those players alone.
std::string readBoards(State& s, const std::string& names, const std::string& periods, std::int64_t userId,
                       const std::vector<std::int64_t>* onlyUsers, std::int64_t pageSize) {
  std::int64_t t = s.now();
  bool keep = !s.db.here().writing();
  std::map<std::int64_t, std::int64_t> versions;  // the same players lead most periods
  auto versionOf = [&](std::int64_t id) {
    auto known = versions.find(id);
    if (known == versions.end()) known = versions.emplace(id, userVersion(s, id)).first;
    return known->second;
  };
  std::string out = "[";
  for (const auto& name : split(names, ';')) {
    if (name.empty()) continue;
    bool cumulative = boardIsCumulative(s, name);
    const char* type = cumulative ? "cumulative" : "highscore";
    for (const auto& period : split(periods, ',')) {
      if (!isPeriod(period)) continue;
      std::int64_t start = periodStart(period, t);
      // The page of best totals, and the reader's place among all of them.
      std::optional<std::pair<std::int64_t, std::int64_t>> userRank;  // (rank, total)
      // `out` is just "[" until the first board, so skipped names and periods leave no stray
      // comma.
      if (out.size() > 1) out += ',';
      if (onlyUsers) {
        Page page;
        std::set<std::int64_t> ids(onlyUsers->begin(), onlyUsers->end());
        for (std::int64_t id : ids) {
          auto st = s.db.prepare(
              "SELECT total FROM board_totals WHERE board = ? AND period = ? AND start = ? AND user_id = ?");
          st.bind(name).bind(period).bind(start).bind(id);
          if (st.step()) page.emplace_back(id, st.getInt(0));
        }
        std::sort(page.begin(), page.end(), [](const auto& a, const auto& b) {
          return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        // Has to run before the page is cut: with totals 50, 40 and 30 and a page size of 2, the
        // third player is not listed but still gets rank 3.
        for (size_t i = 0; i < page.size(); ++i)
          if (page[i].first == userId) userRank.emplace(static_cast<std::int64_t>(i + 1), page[i].second);
        if (static_cast<std::int64_t>(page.size()) > pageSize) page.resize(static_cast<size_t>(pageSize));
        out += boardHead(s, name, type, period, page, versionOf);
      } else {
        // Every reader of the board gets the same first entries: their text is kept while
        // neither the ranking nor a listed player changes.
        std::int64_t ranked = boardVersion(s, name, period, start);
        // `ranked` is read before the ranking. A change between the two files a newer ranking
        // under an older count, which the next read rebuilds; the other way round, an old ranking
        // would pass as current.
        auto kept = keptRanking(s, name, period, start, ranked);
        const auto& order = kept->order;
        auto shown = order.begin() + std::min<std::int64_t>(pageSize, std::ssize(order));
        countChanges(s, order.begin(), shown, versions);
        // Holds the ranking's count, then that of each listed player in page order: {12, 3, 0}
        // means ranking version 12 and two players at 3 and 0.
        std::vector<std::int64_t> version = {ranked};
        version.reserve(static_cast<size_t>(shown - order.begin()) + 1);
        for (auto it = order.begin(); it != shown; ++it) version.push_back(versions[it->first]);
        // Page size and type shape the text as well, so they belong to the key. The reader is not
        // in it: their rank is added afterwards.
        out += *s.pages.get(std::make_tuple(name, period, start, pageSize, cumulative), version, keep,
                            [&] { return boardHead(s, name, type, period, Page(order.begin(), shown), versionOf); });
        if (auto mine = kept->place.find(userId); mine != kept->place.end())
          userRank.emplace(static_cast<std::int64_t>(mine->second + 1), order[mine->second].second);
      }
      // A reader without a total gets no `user_rank`; either way the brace that boardHead left off
      // is added here.
      if (userRank)
        out += ",\"user_rank\":{\"rank\":" + std::to_string(userRank->first) + ",\"score\":" +
               std::to_string(userRank->second) + "}";
      out += '}';
    }
  }
  out += ']';
  return out;
}

}  // namespace devserver
