// Leaderboards: cumulative and high-score boards over the periods daily (UTC days),
// weekly (weeks from Monday 00:00 UTC) and all time.
#include <cmath>
#include <limits>

#include "server-state.h"

namespace devserver {

namespace {

bool isPeriod(const std::string& p) {
  return p == LeaderboardPeriod::WEEKLY || p == LeaderboardPeriod::DAILY || p == LeaderboardPeriod::ALL_TIME;
}

bool boardIsCumulative(State& s, const std::string& board) {
  auto st = s.db.prepare("SELECT MAX(cumulative) FROM scores WHERE board = ?");
  st.bind(board);
  return !st.step() || st.isNull(0) || st.getInt(0) == 1;
}

}  // namespace

std::int64_t periodStart(const std::string& period, std::int64_t t) {
  std::int64_t day = t - t % kDay;
  if (period == LeaderboardPeriod::DAILY) return day;
  // 1 January 1970 was a Thursday: three days after a Monday.
  if (period == LeaderboardPeriod::WEEKLY) return day - ((t / kDay + 3) % 7) * kDay;
  return 0;
}

std::int64_t periodEnd(const std::string& period, std::int64_t t) {
  if (period == LeaderboardPeriod::DAILY) return periodStart(period, t) + kDay;
  if (period == LeaderboardPeriod::WEEKLY) return periodStart(period, t) + kWeek;
  return std::numeric_limits<std::int64_t>::max();
}

std::optional<std::int64_t> scoreValue(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (!(std::fabs(d) <= kMaxScore)) return std::nullopt;
  return std::llround(d);
}

void postScore(State& s, const std::string& board, std::int64_t userId, std::int64_t score, bool cumulative) {
  s.db.prepare("INSERT INTO scores (board, user_id, score, cumulative, ts) VALUES (?, ?, ?, ?, ?)")
      .bind(board)
      .bind(userId)
      .bind(score)
      .bind(std::int64_t{cumulative ? 1 : 0})
      .bind(s.now())
      .run();
}

std::vector<std::pair<std::int64_t, std::int64_t>> ranking(State& s, const std::string& board, std::int64_t from,
                                                           std::int64_t to) {
  auto st = s.db.prepare(
      "SELECT user_id, CASE WHEN MAX(cumulative) = 1 THEN " SUM_SCORES("score") " ELSE MAX(score) END AS total "
      "FROM scores WHERE board = ? AND ts >= ? AND ts < ? GROUP BY user_id ORDER BY total DESC, user_id ASC");
  st.bind(board).bind(from).bind(to);
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  while (st.step()) out.emplace_back(st.getInt(0), st.getInt(1));
  return out;
}

Json readBoards(State& s, const std::string& names, const std::string& periods, std::int64_t userId,
                const std::vector<std::int64_t>* onlyUsers, std::int64_t pageSize) {
  std::int64_t t = s.now();
  Json boards = Json::array();
  for (const auto& name : split(names, ';')) {
    if (name.empty()) continue;
    for (const auto& period : split(periods, ',')) {
      if (!isPeriod(period)) continue;
      auto ranks = ranking(s, name, periodStart(period, t), periodEnd(period, t));
      if (onlyUsers)
        std::erase_if(ranks, [&](const auto& r) {
          return std::find(onlyUsers->begin(), onlyUsers->end(), r.first) == onlyUsers->end();
        });
      Json board = {{"name", name},
                    {"type", boardIsCumulative(s, name) ? "cumulative" : "highscore"},
                    {"timescope", period},
                    {"entries", Json::array()}};
      for (size_t i = 0; i < ranks.size(); ++i) {
        if (static_cast<std::int64_t>(i) < pageSize) {
          Json entry = publicPlayer(s, ranks[i].first);
          entry["score"] = ranks[i].second;
          board["entries"].push_back(std::move(entry));
        }
        if (ranks[i].first == userId)
          board["user_rank"] = {{"rank", static_cast<std::int64_t>(i + 1)}, {"score", ranks[i].second}};
      }
      boards.push_back(std::move(board));
    }
  }
  return boards;
}

}  // namespace devserver
