// The development server as its tables grow, and its reads side by side. Two servers on
// file databases of their own hold the same 1,000 players, with 4 and with 400 score rows
// each on the coin board in the current period; the reading player has 4 rows in both.
//   get user        GET /v1/users/ID on the large database / on the small one
//   leaderboard     a board read (the three periods) on the large / on the small one
//   side by side    16 clients reading the board at once / 16 clients of /ping (a route
//                   that touches no database), requests per second
// The single requests are timed in turns, a batch on each database per round.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "build-paths.h"
#include "dev-server.h"
#include "ratio-table.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const fs::path kScratch = fs::temp_directory_path() / ("tp-dev-server-bench-" + std::to_string(::getpid()));
constexpr char kBoard[] = "VX_COINS";

struct Served {
  std::unique_ptr<devserver::DevServer> server;
  std::string userId, session;

  std::string userPath() const { return "/v1/users/" + userId; }
  std::string boardPath() const {
    return std::string("/v1/leaderboards/") + kBoard + "/scores/global?page_size=10";
  }
};

// A server on a database of its own with 1,000 players of `rows` posts each, and the
// reading player with 4.
Served serve(const std::string& name, int rows) {
  Served s;
  devserver::Options o;
  o.dbPath = (kScratch / (name + ".db")).string();
  o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
  s.server = std::make_unique<devserver::DevServer>(o);
  if (!s.server->start()) return s;
  int players = bench::brief() ? 50 : 1000;
  s.server->addBoardPlayers(players - 1, kBoard, rows, 250);
  httplib::Client c("127.0.0.1", s.server->port());
  Json body = {{"user", {{"game_data", {{"app_version", "99.0"}}}}}};
  auto created = c.Post("/v1/users?app_id=quintarels", body.dump(), "application/json");
  if (!created || created->status != 200) return s;
  Json reply = Json::parse(created->body, nullptr, false);
  s.userId = reply["user"]["user_id"];
  s.session = reply["session"];
  for (int i = 0; i < 4; ++i) {
    Json post = {{"score", 100}, {"user_id", s.userId}};
    c.Post(std::string("/v1/leaderboards/") + kBoard + "/scores/cumulative", {{"Session", s.session}}, post.dump(),
           "application/json");
  }
  return s;
}

struct Servers {
  Served small, large;
  bool ok = false;
};

Servers& servers() {
  static Servers* s = [] {
    fs::create_directories(kScratch);
    auto* all = new Servers;
    all->small = serve("small", 4);
    all->large = serve("large", 400);
    all->ok = !all->small.session.empty() && !all->large.session.empty();
    return all;
  }();
  return *s;
}

double micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Mean wall time of one request to `path` of each server, taken in turns.
void timeInTurns(benchmark::State& state, std::string (Served::*path)() const) {
  auto& all = servers();
  if (!all.ok) return state.SkipWithError("the servers did not start");
  httplib::Client small("127.0.0.1", all.small.server->port()), large("127.0.0.1", all.large.server->port());
  small.set_keep_alive(true);
  large.set_keep_alive(true);
  const int perTurn = bench::brief() ? 2 : 20;
  double spent[2] = {0, 0};
  long count = 0;
  bool failed = false;
  for (auto _ : state) {
    Served* each[2] = {&all.small, &all.large};
    httplib::Client* clients[2] = {&small, &large};
    for (int i = 0; i < 2; ++i) {
      std::string p = (each[i]->*path)();
      httplib::Headers h = {{"Session", each[i]->session}};
      clients[i]->Get(p, h);  // untimed: the turn starts warm
      auto t0 = std::chrono::steady_clock::now();
      for (int k = 0; k < perTurn; ++k) {
        auto r = clients[i]->Get(p, h);
        failed |= !r || r->status != 200;
      }
      spent[i] += micros(std::chrono::steady_clock::now() - t0);
    }
    count += perTurn;
  }
  if (failed) state.SkipWithError("a request failed");
  state.counters["small_us"] = spent[0] / static_cast<double>(count);
  state.counters["large_us"] = spent[1] / static_cast<double>(count);
}

void BM_GetUser(benchmark::State& state) { timeInTurns(state, &Served::userPath); }
void BM_LeaderboardRead(benchmark::State& state) { timeInTurns(state, &Served::boardPath); }

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Requests per second of 16 clients at once, each with its own connection; cpuPerRequest
// gets the process's CPU time (clients and server) per request, in microseconds.
double throughput(const Served& s, const std::string& path, double seconds, double& cpuPerRequest) {
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i)
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", s.server->port());
      c.set_keep_alive(true);
      httplib::Headers h = {{"Session", s.session}};
      while (!stop)
        if (auto r = c.Get(path, h); r && r->status == 200) ++done;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 4));  // every client connected
  long before = done;
  auto t0 = std::chrono::steady_clock::now();
  double cpu0 = processCpuSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  long counted = done - before;
  cpuPerRequest += (processCpuSeconds() - cpu0) * 1e6 / static_cast<double>(std::max(counted, 1L));
  double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  stop = true;
  for (auto& t : clients) t.join();
  return counted / spent;
}

void BM_SideBySide(benchmark::State& state) {
  auto& all = servers();
  if (!all.ok) return state.SkipWithError("the servers did not start");
  double seconds = bench::brief() ? 0.1 : 1.0, board = 0, ping = 0, boardCpu = 0, pingCpu = 0;
  for (auto _ : state) {
    board += throughput(all.large, all.large.boardPath(), seconds, boardCpu);
    ping += throughput(all.large, "/ping", seconds, pingCpu);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["board_rps"] = board / n;
  state.counters["ping_rps"] = ping / n;
  state.counters["board_cpu_us"] = boardCpu / n;
  state.counters["ping_cpu_us"] = pingCpu / n;
}

}  // namespace

BENCHMARK(BM_GetUser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeaderboardRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SideBySide)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  bench::ratioRow(r, "dev server get user: 400 / 4 score rows a player", "BM_GetUser:large_us", "BM_GetUser:small_us",
                  1.5, "us");
  bench::ratioRow(r, "dev server leaderboard read: 400 / 4 score rows a player", "BM_LeaderboardRead:large_us",
                  "BM_LeaderboardRead:small_us", 1.5, "us");
  bench::atLeastRow(r, "dev server 16 board readers / 16 on /ping, requests a second",
                    "BM_SideBySide/iterations:3:board_rps", "BM_SideBySide/iterations:3:ping_rps", 0.5, "/s");
  servers().small.server.reset();
  servers().large.server.reset();
  fs::remove_all(kScratch);
  return 0;
}
