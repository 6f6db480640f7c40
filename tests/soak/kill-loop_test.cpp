// The game program killed again and again while it plays cards or buys coins by touch
// script, against a development server running in a process of its own: at named points
// (the record's disk save, the server save and its reply, each file write, a purchase's
// credit and the store's telling, around entering the bonus game and crediting its
// result) and at random moments (SIGKILL from here). Every completed save is journalled;
// after each kill the player is the same, no settled coin is lost or paid twice, and
// every stored file reads. TINSELPARK_KILL_ROUNDS sets the number of card rounds, a tenth
// of it the purchase rounds, a quarter the bonus rounds (scripts/kill-loop runs it long).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "build-paths.h"
#include "dev-server-process.h"
#include "game-run.h"
#include "platform/core/value.h"
#include "platform/system/http.h"
#include "temp-folder.h"
#include "xvfb.h"

extern char** environ;

namespace fs = std::filesystem;
using platform::Value;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A child process with its output and errors on one pipe; every TINSELPARK_ setting
// of ours is left out of its environment but the ones given, which replace ours.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string pending;

  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    auto given = [&](std::string_view e) {
      for (const auto& x : extraEnv)
        if (e.substr(0, e.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1)) return true;
      return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("TINSELPARK_", 0) != 0 && !given(*e)) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> a = args;
    std::vector<char*> argv, envp;
    for (auto& s : a) argv.push_back(s.data());
    for (auto& s : env) envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The game logs on standard error.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
      posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    }
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0) ::close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
  // The next whole output line, waiting at most until `deadline`; nothing at the end of
  // the output or past the deadline.
  std::optional<std::string> line(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      if (auto nl = pending.find('\n'); nl != std::string::npos) {
        std::string l = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return l;
      }
      auto now = std::chrono::steady_clock::now();
      if (out < 0 || now >= deadline) return std::nullopt;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) {
        ::close(out);
        out = -1;
        return std::nullopt;
      }
      pending.append(buf, static_cast<std::size_t>(n));
    }
  }
  // The exit status once it ended.
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
};

// What a completed save left on disk: the cards played and the coins.
struct Saved {
  std::string userId;
  std::int64_t played = -1;
  double coins = 0;
};

std::optional<Saved> savedRecord(const fs::path& documents) {
  Value v = platform::parseJson(readAll(documents / "user.dat"));
  if (!v.is_object()) return std::nullopt;
  const Value& gd = platform::member(v, "game_data");
  return Saved{platform::scalarText(platform::member(v, "user_id")),
               platform::getInt(platform::member(gd, "stats"), "quintarels_total_played", 0),
               platform::getNumber(gd, "premium_currency", 0)};
}

class KillLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder.path);
    writeTestConfiguration();
    ASSERT_TRUE(server.start(TP_DEV_SERVER, {"--port", "0", "--social-port", "0", "--db", folder / "server.db",
                                             "--config", folder / "config.json", "--starting-coins", std::to_string(kStartingCoins), "--social-fixture",
                                             std::string(TP_SOURCE_DIR) + "/data/social-network.json"}))
        << "the development server did not start";
    port = server.port();
    socialPort = server.socialPort();
    Value settings = gametest::developmentSettings(port, socialPort);
    settings["protected_storage"] = folder / "vault";
    std::ofstream(folder / "settings.json") << settings.dump();
    writeTouchScript();
    writePurchaseScript();
  }
  void TearDown() override { server.stop(); }

  static void writeTap(std::ostream& out, double t, double x, double y) {
    out << Value{{"t", t}, {"phase", "began"}, {"x", x}, {"y", y}}.dump() << "\n"
        << Value{{"t", t + 0.05}, {"phase", "ended"}, {"x", x}, {"y", y}}.dump() << "\n";
  }
  // Outcomes fixed by the first-time table (a win and a loss in turn, no bonus game),
  // and no level-up or ratings prompt to wait on a touch: the coins are a function of
  // the cards played.
  void writeTestConfiguration() {
    Value config = platform::parseJson(readAll(fs::path(TP_SOURCE_DIR) / "data/config.json"));
    Value rows = Value::array();
    for (int i = 0; i < 4000; ++i) rows.push_back(config["ftue_pay_table"][i % 2]);
    config["ftue_pay_table"] = rows;
    for (std::size_t i = 0; i < config["level_curve"].size(); ++i)
      config["level_curve"][i]["cumlativeXP"] = static_cast<std::int64_t>(i) * 100000000;
    config["ratings_prompt_xp"] = 1000000000;
    adjustConfiguration(config);
    std::ofstream(folder / "config.json") << config.dump();
    this->config = config;
  }
  // A case's own rules, over the shared ones.
  virtual void adjustConfiguration(Value&) {}
  // The lobby's first card (on the first page, right of the bonus chest), then
  // Instascratch and Next in turn, more often than a card can take them (a card takes
  // about four seconds to settle).
  void writeTouchScript() {
    std::ofstream out(folder / "touches.jsonl");
    auto tap = [&](double t, double x, double y) { writeTap(out, t, x, y); };
    tap(4.5, 530, 248);
    for (int i = 0; i < 8 * kCardsPerRun; ++i) tap(6.0 + 0.5 * i, 875, 609);
  }

  // The store from the lobby's coins button, its default pack, the store's confirmation
  // ("Buy") and the credit's dialog ("OK"), then the store closed: one pack bought.
  // Positions in the 960 x 640 view; under the window backend, where pictures have sizes.
  void writePurchaseScript() {
    std::ofstream out(folder / "purchase.jsonl");
    auto tap = [&](double t, double x, double y) { writeTap(out, t, x, y); };
    tap(5.0, 100, 596);
    tap(6.5, 480, 590);
    out << Value{{"t", 7.0}, {"dialog", 1}}.dump() << "\n" << Value{{"t", 7.5}, {"dialog", 1}}.dump() << "\n";
    tap(8.0, 920, 40);
  }

  struct Run {
    int status = 0;
    std::vector<Saved> journal;  // the saves it completed, as read back from disk
    std::chrono::milliseconds took{0};
  };
  enum class Play { Cards, Purchase, Bonus, BonusFinish };
  // One run of the program on `documents`: killed at `killAt` ("NAME:N"), or from here
  // after `killAfter`, or played to its end. Each completed disk save (its log line)
  // is read back and journalled. Purchases run under the window backend.
  Run run(const fs::path& documents, const std::string& killAt, std::optional<std::chrono::milliseconds> killAfter,
          int seconds, Play play = Play::Cards) {
    Run r;
    std::vector<std::string> env;
    if (!killAt.empty()) env.push_back("TINSELPARK_KILL_AT=" + killAt);
    std::vector<std::string> args = {TP_PROGRAM, "--settings", folder / "settings.json", "--documents",
                                     documents.string(), "--run-for", std::to_string(seconds), "--touch-script",
                                     folder / (play == Play::Cards      ? "touches.jsonl"
                                               : play == Play::Purchase ? "purchase.jsonl"
                                               : play == Play::Bonus    ? "bonus.jsonl"
                                                                        : "bonus-finish.jsonl")};
    if (play != Play::Purchase) {
      args.insert(args.begin() + 1, "--headless");
    } else if (const char* asan = std::getenv("ASAN_OPTIONS")) {
      // The X libraries that SDL loads and unloads leak a few bytes that no suppression
      // can name once they are gone; the headless runs check the game's own leaks.
      env.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
    }
    Child game(args, env);
    EXPECT_GT(game.pid, 0);
    auto start = std::chrono::steady_clock::now();
    auto limit = start + std::chrono::seconds(120);
    bool killed = false;
    for (;;) {
      auto until = limit;
      if (killAfter && !killed) until = std::min(until, start + *killAfter);
      auto l = game.line(until);
      if (!l) {
        if (game.out < 0) break;
        if (killAfter && !killed && std::chrono::steady_clock::now() >= start + *killAfter) {
          ::kill(game.pid, SIGKILL);
          killed = true;
          continue;
        }
        ADD_FAILURE() << "the run hangs";
        break;
      }
      if (*l == "Application:saveUserToDisk: done") {
        if (auto saved = savedRecord(documents)) {
          r.journal.push_back(*saved);
          journal << documents.filename().string() << "\t" << saved->userId << "\t" << saved->played << "\t"
                  << saved->coins << "\n";
        }
      }
    }
    r.status = game.wait();
    r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return r;
  }

  // A round: the run cut (or played to its end), ended by the kill or by its own end,
  // never by a crash or a sanitizer's report; the files it leaves read whole.
  Run cutRun(const fs::path& documents, const std::string& killAt, std::optional<std::chrono::milliseconds> killAfter,
            int seconds, Play play, int& killedRuns) {
    SCOPED_TRACE(killAt.empty() ? " killed after " + std::to_string(killAfter ? killAfter->count() : 0) + " ms"
                                : " killed at " + killAt);
    Run r = run(documents, killAt, killAfter, seconds, play);
    killedRuns += WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL;
    EXPECT_TRUE((WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) || (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL))
        << r.status;
    expectStoredFilesReadable(documents);
    return r;
  }

  // One player throughout, and no card settled on disk lost; `played` the most so far.
  static void samePlayerNoCardLost(const Saved& s, std::string& id, std::int64_t& played) {
    if (id.empty()) id = s.userId;
    EXPECT_EQ(s.userId, id) << "the same player";
    EXPECT_GE(s.played, played) << "no card settled on disk is lost";
    played = std::max(played, s.played);
  }

  // Every file the game keeps reads whole.
  void expectStoredFilesReadable(const fs::path& documents) {
    for (const char* name : {"user.dat", "config.dat", "defaults.dat", "local-notifications.json"}) {
      if (!fs::exists(documents / name)) continue;
      EXPECT_FALSE(platform::isDiscarded(platform::parseJson(readAll(documents / name)))) << name;
    }
    // A kill between an atomic write's temp file and its rename leaves the temp file,
    // which nothing reads: only the stored files count.
    for (const auto& e : fs::directory_iterator(folder.path / "vault")) {
      if (e.path().filename().string().find(".tmp") == std::string::npos) {
        EXPECT_TRUE(platform::parseJson(readAll(e.path())).is_object()) << e.path();
      }
    }
  }

  // The player's coins as the server holds them.
  double serverCoins(const std::string& id) {
    std::string token;
    for (const auto& e : fs::directory_iterator(folder.path / "vault")) {
      Value vault = platform::parseJson(readAll(e.path()));
      if (platform::getString(vault, "KORVANEL_USER_ID") == id) token = platform::getString(vault, "KORVANEL_SESSION_TOKEN");
    }
    auto reply = platform::http::getBlocking(
        "http://127.0.0.1:" + std::to_string(port) + "/v1/users/" + id + "?app_id=quintarels&session=" + token,
        {{"Session", token}}, 10);
    Value user = platform::parseJson(reply.body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return platform::getNumber(platform::member(platform::member(user, "user"), "game_data"), "premium_currency", -1);
  }

  // The rounds TINSELPARK_KILL_ROUNDS asks for (divided by `divisor`), else `fallback`.
  static int rounds(int fallback, int divisor = 1) {
    if (const char* r = std::getenv("TINSELPARK_KILL_ROUNDS"); r && std::atoi(r) > 0)
      return std::max(1, std::atoi(r) / divisor);
    return fallback;
  }

  static constexpr int kStartingCoins = 1000;
  static constexpr int kCardsPerRun = 12;
  static constexpr int kRunSeconds = 10 + 4 * kCardsPerRun;
  TempFolder folder{"kill-loop"};
  soak::DevServerProcess server;
  int port = 0, socialPort = 0;
  std::ofstream journal;
  Value config;
};

TEST_F(KillLoop, NoSettledCoinIsLostOrPaidTwiceAcrossKills) {
  const int rounds = KillLoop::rounds(40);
  journal.open(folder / "journal.tsv");

  // The coins after each count of cards, from a player who is never killed.
  std::map<std::int64_t, double> expected;
  std::chrono::milliseconds whole{0};
  {
    Run base = run(folder.path / "baseline", "", std::nullopt, kRunSeconds);
    ASSERT_TRUE(WIFEXITED(base.status) && WEXITSTATUS(base.status) == 0) << base.status;
    for (const Saved& s : base.journal) expected.try_emplace(s.played, s.coins);
    whole = base.took;
  }
  ASSERT_FALSE(expected.empty()) << "the baseline saved";
  const std::int64_t perRun = expected.rbegin()->first;
  ASSERT_GE(perRun, kCardsPerRun / 2) << "the script plays its cards";
  // Past the baseline, a win and a loss in turn: every two cards move the coins alike.
  const double pair = expected[perRun] - expected[perRun - 2];
  for (std::int64_t n = 4; n <= perRun; ++n) ASSERT_EQ(expected[n] - expected[n - 2], pair) << n;
  auto coinsAfter = [&](std::int64_t n) {
    if (auto it = expected.find(n); it != expected.end()) return it->second;
    std::int64_t from = (n - perRun) % 2 == 0 ? perRun : perRun - 1;
    return expected[from] + static_cast<double>((n - from) / 2) * pair;
  };

  const fs::path docs = folder.path / "player";
  std::mt19937 random(std::random_device{}());
  const char* points[] = {"save-disk", "save-server", "save-server-reply", "write-before", "write-after"};
  std::string id;
  std::int64_t played = 0;
  // A card bought and not yet settled is charged in memory only; a later save (the
  // run's end, a save reply's merge) writes the charge, and the next run starts on a new
  // card. Those bets are forfeit; any other difference is a coin lost or paid twice.
  const double bet = config["bet_progression"][0].get<double>();
  double forfeit = 0;
  auto check = [&](const Saved& s, bool last) {
    samePlayerNoCardLost(s, id, played);
    double settled = coinsAfter(s.played) - forfeit;
    if (s.coins == settled - bet) {
      if (last) forfeit += bet;
      return;
    }
    EXPECT_EQ(s.coins, settled) << "the coins after " << s.played << " cards";
  };
  int killedRuns = 0;
  for (int i = 0; i < rounds; ++i) {
    std::string at;
    std::optional<std::chrono::milliseconds> after;
    if (i % 2 == 0) {
      at = std::string(points[(i / 2) % std::size(points)]) + ":" + std::to_string(1 + random() % 12);
    } else {
      // A moment within a whole run's time on this machine, which a faster build shortens.
      after = std::chrono::milliseconds(30 + random() % std::max<std::int64_t>(1, whole.count() - 30));
    }
    SCOPED_TRACE("round " + std::to_string(i) + (at.empty() ? " killed after " + std::to_string(after->count()) + " ms"
                                                              : " killed at " + at));
    Run r = run(docs, at, after, kRunSeconds);
    killedRuns += WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL;
    // Ended by the kill or by its own end, never by a crash or a sanitizer's report.
    ASSERT_TRUE((WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) || (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL))
        << r.status;
    auto onDisk = savedRecord(docs);
    expectStoredFilesReadable(docs);
    if (!onDisk) {
      // Runs cut before their first save leave no record; once written it stays readable.
      ASSERT_FALSE(fs::exists(docs / "user.dat")) << "user.dat reads after the kill";
      ASSERT_TRUE(id.empty()) << "user.dat is kept once written";
      continue;
    }
    for (const Saved& s : r.journal) check(s, false);
    check(*onDisk, true);
  }
  EXPECT_GT(killedRuns, rounds / 2) << "most runs were cut";
  EXPECT_GT(played, rounds) << "the runs played between their kills";

  // A last run to the lobby, before its card: the server holds the device's coins.
  Run last = run(docs, "", std::nullopt, 4);
  EXPECT_TRUE(WIFEXITED(last.status) && WEXITSTATUS(last.status) == 0) << last.status;
  auto onDisk = savedRecord(docs);
  ASSERT_TRUE(onDisk);
  check(*onDisk, true);
  EXPECT_EQ(serverCoins(id), onDisk->coins);
}

// The lobby's daily bonus, due again each round a day later on the server's clock,
// collected by touch and cut at each point around its claim, or its claim refused once
// by the server. The starts that follow pay that day's bonus exactly once: the coins
// follow the server's run of days (100, 150, 200, 250, 300, 400, 500 coins), which a
// claim lost or made twice would break.
TEST_F(KillLoop, EachDailyBonusIsPaidExactlyOnceAcrossKills) {
  const int rounds = KillLoop::rounds(16, 10);
  journal.open(folder / "journal.tsv");
  // This test's scripts take the cards' place: a touch on the popup's middle box, or none.
  auto script = [&](bool collect) {
    std::ofstream out(folder / "touches.jsonl");
    if (collect) writeTap(out, 6.0, 480, 320);
  };
  auto admin = [&](const std::string& path, const Value& body) {
    platform::http::Request req;
    req.method = platform::http::Method::Post;
    req.url = "http://127.0.0.1:" + std::to_string(port) + path;
    req.headers = {{"Content-Type", "application/json"}};
    req.body = body.dump();
    return platform::http::transport().sendBlocking(std::move(req)).status;
  };
  const fs::path docs = folder.path / "collector";
  auto coinsOnDisk = [&] {
    auto saved = savedRecord(docs);
    return saved ? saved->coins : -1;
  };
  auto ended = [](const Run& r) {
    return (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) || (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL);
  };
  constexpr int kSeconds = 10;

  script(false);
  Run first = run(docs, "", std::nullopt, kSeconds);
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status;
  auto created = savedRecord(docs);
  ASSERT_TRUE(created);
  ASSERT_EQ(created->coins, kStartingCoins);
  const std::string id = created->userId;
  const std::string claimPath = "/v1/users/" + id + "/game_data/quintarels/daily_bonus";

  const double runOfDays[] = {100, 150, 200, 250, 300, 400, 500};
  // "refused": the claim answered 500 once; "random": a kill at a moment of the run.
  const char* points[] = {"daily-bonus-credited", "daily-bonus-reply", "refused",     "save-disk",
                          "save-server",          "save-server-reply", "write-before", "write-after",
                          "random"};
  std::mt19937 random(std::random_device{}());
  double paid = kStartingCoins;
  int killedRuns = 0;
  for (int day = 1; day <= rounds; ++day) {
    ASSERT_EQ(admin("/admin/clock", {{"advance", 86400 + 600}}), 200);
    const double amount = runOfDays[(day - 1) % std::size(runOfDays)];
    const std::string point = points[(day - 1) % std::size(points)];
    std::string at;
    std::optional<std::chrono::milliseconds> after;
    if (point == "refused") {
      ASSERT_EQ(admin("/admin/faults", {{"path", claimPath}, {"fault", "error_500_json"}, {"count", 1}}), 200);
    } else if (point == "random") {
      after = std::chrono::milliseconds(30 + random() % std::max<std::int64_t>(1, first.took.count() - 30));
    } else {
      // A run saves twice (the collect and its reply) and writes four or five files.
      int passes = point.rfind("daily-bonus", 0) == 0 ? 1 : point.rfind("write", 0) == 0 ? 5 : 2;
      at = point + ":" + std::to_string(1 + random() % passes);
    }
    SCOPED_TRACE("day " + std::to_string(day) + ": " + (at.empty() ? point : at));
    script(true);
    Run r = run(docs, at, after, kSeconds);
    ASSERT_TRUE(ended(r)) << r.status;
    bool killed = WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL;
    killedRuns += killed;
    if (point.rfind("daily-bonus", 0) == 0) {
      EXPECT_TRUE(killed) << "the bonus was collected and the point reached";
    }
    expectStoredFilesReadable(docs);
    for (const Saved& s : r.journal) EXPECT_TRUE(s.coins == paid || s.coins == paid + amount) << s.coins;
    const double cut = coinsOnDisk();
    ASSERT_TRUE(cut == paid || cut == paid + amount) << cut << " coins; paid before " << paid;
    // Not paid: offered again. Paid: the claim goes until it lands, and nothing is paid again.
    if (cut == paid) {
      Run again = run(docs, "", std::nullopt, kSeconds);
      ASSERT_TRUE(ended(again)) << again.status;
      ASSERT_EQ(coinsOnDisk(), paid + amount) << "offered again and paid";
    }
    script(false);
    for (int start = 0; start < 2; ++start) {
      Run later = run(docs, "", std::nullopt, kSeconds);
      ASSERT_TRUE(WIFEXITED(later.status) && WEXITSTATUS(later.status) == 0) << later.status;
      ASSERT_EQ(coinsOnDisk(), paid + amount) << "paid once";
    }
    paid += amount;
  }
  EXPECT_GT(killedRuns, rounds / 2) << "most runs were cut";
  EXPECT_EQ(serverCoins(id), paid);
}

// The store's own file: the purchases it has handed out, and those it has not yet been
// told of (finished or consumed).
struct StoreState {
  std::int64_t issued = 0;
  std::int64_t pending = 0;
};
StoreState storeState(const fs::path& documents) {
  Value v = platform::parseJson(readAll(documents / "googleplay-sandbox.dat"));
  if (!v.is_object()) return {};
  const Value& pending = platform::member(v, "pending");
  return {platform::getInt(v, "issued", 0), pending.is_array() ? static_cast<std::int64_t>(pending.size()) : 0};
}

TEST_F(KillLoop, NoPurchaseIsLostOrPaidTwiceAcrossKills) {
  std::string error;
  struct XServer {
    pid_t pid;
    ~XServer() { xvfb::stop(pid); }
  } x{xvfb::start(error)};
  ASSERT_GT(x.pid, 0) << error;
  const int rounds = KillLoop::rounds(9, 10);
  journal.open(folder / "journal.tsv");
  double pack = 0;
  for (const Value& p : config["coin_purchase"])
    if (platform::member(p, "isDefault") == true) pack = p["quantity"].get<double>();
  ASSERT_GT(pack, 0) << "the store's default pack";

  const fs::path docs = folder.path / "buyer";
  std::mt19937 random(std::random_device{}());
  std::string id;
  std::int64_t credited = 0;
  // Every save holds the starting coins and whole packs: never fewer than a save before
  // it holds (no settled coin lost), never more than the store handed out (none paid
  // twice), and at the run's end at least every purchase the store was told of.
  auto packs = [&](const Saved& s, const StoreState& store, bool last) {
    if (id.empty()) id = s.userId;
    EXPECT_EQ(s.userId, id) << "the same player";
    double n = (s.coins - kStartingCoins) / pack;
    EXPECT_EQ(n, std::floor(n)) << s.coins << " coins: whole packs";
    auto k = static_cast<std::int64_t>(n);
    EXPECT_GE(k, credited) << "no credited pack is lost";
    EXPECT_LE(k, store.issued) << "no pack is paid twice";
    if (last) {
      EXPECT_GE(k, store.issued - store.pending) << "every pack the store was told of is credited";
    }
    credited = std::max(credited, k);
  };
  int killedRuns = 0;
  for (int i = 0; i < rounds; ++i) {
    std::string at;
    std::optional<std::chrono::milliseconds> after;
    // The store is told at the start of the run after a credit: the random round comes
    // between, so that each named point is reached by a purchase of its own round.
    if (i % 3 == 2)
      after = std::chrono::milliseconds(5000 + random() % 4000);
    else
      at = i % 3 == 0 ? "purchase-told:1" : "purchase-credited:1";
    SCOPED_TRACE("round " + std::to_string(i));
    Run r = cutRun(docs, at, after, 10, Play::Purchase, killedRuns);
    auto onDisk = savedRecord(docs);
    if (!onDisk) {
      ASSERT_TRUE(id.empty()) << "user.dat is kept once written";
      continue;
    }
    const StoreState store = storeState(docs);
    for (const Saved& s : r.journal) packs(s, store, false);
    packs(*onDisk, store, true);
  }
  EXPECT_GT(killedRuns, rounds / 2) << "most runs were cut";

  // A last run to the lobby: the store hands out again what it was not told of, and
  // every pack it handed out is credited once, on the device and on the server.
  Run last = run(docs, "", std::nullopt, 5, Play::Purchase);
  EXPECT_TRUE(WIFEXITED(last.status) && WEXITSTATUS(last.status) == 0) << last.status;
  auto onDisk = savedRecord(docs);
  ASSERT_TRUE(onDisk);
  const StoreState store = storeState(docs);
  EXPECT_EQ(store.pending, 0) << "the store was told of every purchase";
  packs(*onDisk, store, true);
  EXPECT_EQ(credited, store.issued);
  EXPECT_GE(store.issued, rounds / 2) << "the rounds bought";
  EXPECT_EQ(serverCoins(id), onDisk->coins);
}

// Every card a bonus card, and one bonus row that uncovers the first card's prizes 2, 4
// and 9 in some order: each bonus game scores 1 + 2 + 10.
class BonusKillLoop : public KillLoop {
 protected:
  void SetUp() override {
    KillLoop::SetUp();
    writeBonusScripts();
  }
  void adjustConfiguration(Value& config) override {
    Value row = {{"multiplier", 0}, {"bonusGame", true}, {"symbols", {1, 2, 3, 4, 5, 6, 7, 8}}};
    config["ftue_pay_table"] = Value::array();
    for (int i = 0; i < 4000; ++i) config["ftue_pay_table"].push_back(row);
    config["bonus_pay_table"] = Value::array({{{"probability", 100}, {"multiplier", 13}, {"symbols", {2, 4, 9}}}});
  }
  // The lobby's first card, then in turn: Instascratch, the intro's "Let's Go!" (where the
  // result's "Collect" is too), three spots of the board's top row. A touch that meets no
  // control of the scene shown does nothing, or buys the card on screen by touch, which
  // Instascratch then scratches.
  void writeBonusScripts() {
    const double places[][2] = {{875, 609}, {480, 470}, {280, 140}, {480, 140}, {680, 140}};
    std::ofstream out(folder / "bonus.jsonl");
    writeTap(out, 4.5, 530, 248);
    for (int i = 0; i < 120; ++i) writeTap(out, 6.0 + 0.3 * i, places[i % 5][0], places[i % 5][1]);
    // The kept game alone, from the start's bonus scene to "Collect".
    std::ofstream finish(folder / "bonus-finish.jsonl");
    for (int i = 1; i < 5; ++i) writeTap(finish, 4.5 + 0.5 * i, places[i][0], places[i][1]);
    writeTap(finish, 10.5, 480, 470);
  }
  // What the owed game kept in "user.dat" pays (score x bet + 10 x level); 0 when none.
  static double owedPrize(const fs::path& documents) {
    Value v = platform::parseJson(readAll(documents / "user.dat"));
    const Value& owed = platform::member(platform::member(v, "saved_state"), "owed_bonus_game");
    if (!owed.is_object()) return 0;
    double score = 0;
    for (std::int64_t i = 0; i < platform::getInt(owed["draw"], "chances", 0); ++i)
      score += owed["draw"]["scores"][static_cast<std::size_t>(i)].get<double>();
    const double level = static_cast<double>(platform::getInt(platform::member(v, "game_data"), "level_number", 1));
    return score * platform::getNumber(owed, "last_best_amount", 0) + 10 * level;
  }
};

TEST_F(BonusKillLoop, NoBonusPrizeIsLostOrPaidTwiceAcrossKills) {
  const int rounds = KillLoop::rounds(10, 4);
  journal.open(folder / "journal.tsv");
  const double bet = config["bet_progression"][0].get<double>();
  const double prize = 13 * bet + 10;
  const fs::path docs = folder.path / "bonus";
  std::mt19937 random(std::random_device{}());
  const char* points[] = {"bonus-drawn", "bonus-entered", "bonus-credited", "save-disk", "write-after"};
  std::string id;
  std::int64_t played = 0;
  double forfeit = 0;
  // The coins on disk and the owed game's prize together: each settled bonus card's
  // prize once, less the bets of cards bought and left unsettled (see the card loop).
  auto check = [&](const Saved& s, double owed) {
    samePlayerNoCardLost(s, id, played);
    EXPECT_TRUE(owed == 0 || owed == prize) << owed;
    double settled = kStartingCoins + static_cast<double>(s.played) * (prize - bet) - forfeit;
    if (s.coins + owed == settled - bet) {
      forfeit += bet;
      return;
    }
    EXPECT_EQ(s.coins + owed, settled) << "the coins after " << s.played << " cards";
  };
  int killedRuns = 0;
  // A whole run's time on this machine, for the kills at random moments.
  const auto whole = run(folder.path / "timed", "", std::nullopt, 40, Play::Bonus).took;
  // Kills that all come early (a start spent on a kept game, then cut again before its
  // next card) can leave a loop with nothing played: go on until enough was, within bounds.
  const auto enough = [&] { return killedRuns > rounds / 2 && played >= rounds / 2; };
  for (int i = 0; i < rounds || (!enough() && i < 3 * rounds); ++i) {
    std::string at;
    std::optional<std::chrono::milliseconds> after;
    if (i % 2 == 0)
      at = std::string(points[(i / 2) % std::size(points)]) + ":" + std::to_string(1 + random() % 3);
    else
      after = std::chrono::milliseconds(30 + random() % std::max<std::int64_t>(1, whole.count() - 30));
    SCOPED_TRACE("round " + std::to_string(i));
    cutRun(docs, at, after, 40, Play::Bonus, killedRuns);
    auto onDisk = savedRecord(docs);
    if (!onDisk) {
      ASSERT_TRUE(id.empty()) << "user.dat is kept once written";
      continue;
    }
    check(*onDisk, owedPrize(docs));
  }
  EXPECT_GT(killedRuns, rounds / 2) << "most runs were cut";
  EXPECT_GE(played, rounds / 2) << "the runs played between their kills";

  // Killed in the bonus scene, then a start that plays the kept game: paid once, on the
  // device and on the server.
  Run cut = run(docs, "bonus-entered:1", std::nullopt, 40, Play::Bonus);
  ASSERT_TRUE(WIFSIGNALED(cut.status) && WTERMSIG(cut.status) == SIGKILL) << cut.status;
  auto before = savedRecord(docs);
  ASSERT_TRUE(before);
  ASSERT_EQ(owedPrize(docs), prize) << "the game is owed";
  check(*before, prize);
  Run finish = run(docs, "", std::nullopt, 13, Play::BonusFinish);
  EXPECT_TRUE(WIFEXITED(finish.status) && WEXITSTATUS(finish.status) == 0) << finish.status;
  auto after = savedRecord(docs);
  ASSERT_TRUE(after);
  EXPECT_EQ(owedPrize(docs), 0);
  EXPECT_EQ(after->played, before->played);
  EXPECT_EQ(after->coins, before->coins + prize);
  EXPECT_EQ(serverCoins(id), after->coins);
}

}  // namespace
