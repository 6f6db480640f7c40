// The card soak: the whole game, headless, plays cards one after another through the
// display tree as a player would (buy, Instascratch, Next, and every popup, dialog, free
// run, frenzy and bonus game it meets) against the development server running as its
// own program. Its books come from what the screen shows: the bet, the revealed prizes,
// the level-up and collection popups, the bonus result. At the end the coins on the
// device and on the server must be exactly what the books say; the return over the
// drawn cards must match the pay table's; resident memory must not keep growing.
//   TINSELPARK_SOAK_CARDS   the number of cards (default below, sized for CI)
//   TINSELPARK_SOAK_SEED    the random seed of the game and of the player's picks
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "build-paths.h"
#include "dev-server-process.h"
#include "dev-server.h"
#include "entry.h"
#include "game-run.h"
#include "platform/backend/shared/program.h"
#include "platform/core/loop.h"
#include "platform/core/random.h"
#include "platform/core/value.h"
#include "platform/system/dialogs.h"
#include "platform/system/files.h"
#include "platform/system/http.h"
#include "process-state.h"
#include "soak-screen.h"
#include "temp-folder.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;

constexpr int kDefaultCards = 2000;
constexpr std::uint64_t kDefaultSeed = 20261226;
constexpr double kStartingCoins = 5'000'000;  // more than every bet of the longest soak
// Resident memory may grow this much from the first thousand cards to the last. Once
// started, the heap in use stays flat and resident memory only moves as the allocator's
// arenas settle (a couple of MB either way); something kept for every card is not: 4 kB
// a card (one coin effect in six cards) passes it within the thousand cards between.
constexpr double kMemoryToleranceKb = 4096;

// The first cards, as the test configuration's first-time table deals them: a win, a bonus
// game, five free cards (with a win, a frenzy and a loss among them) and two more.
Value firstTimeTable() {
  auto row = [](Value multiplier, std::vector<int> symbols, bool bonus = false) {
    Value r = {{"multiplier", multiplier}, {"symbols", symbols}};
    if (bonus) r["bonusGame"] = true;
    return r;
  };
  return Value::array({row(2, {2, 2, 2, 1, 3, 4, 5, 6}), row(0, {11, 11, 11, 1, 2, 3, 4, 5}, true),
                       row("free 5", {9, 9, 9, 1, 2, 3, 4, 5}), row(5, {4, 4, 4, 1, 2, 3, 3, 7}),
                       row("frenzy", {10, 10, 10, 1, 2, 3, 5, 6}), row(0, {1, 1, 2, 2, 3, 4, 5, 6}),
                       row(10, {5, 5, 5, 1, 1, 2, 4, 6}), row(0, {3, 3, 4, 4, 5, 6, 7, 8})});
}

std::int64_t envInt(const char* name, std::int64_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  return end && *end == '\0' && n > 0 ? n : fallback;
}

double residentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
  return 0;
}

// The books, from what the player saw.
struct Ledger {
  double start = 0;
  double bets = 0, prizes = 0, levelAwards = 0, levelBonuses = 0, pools = 0, bonusWins = 0;
  double expected() const { return start - bets + prizes + levelAwards + levelBonuses + pools + bonusWins; }
  int cards = 0, paidCards = 0, freeCards = 0, wins = 0, levelUps = 0, unlocks = 0, collections = 0;
  // Level-up popups seen, and those whose level and award disagree with the level curve.
  int levelUpPopups = 0, levelUpPopupsWrong = 0;
  int collectionStarts = 0, collectionFails = 0, bonusGames = 0, freeRuns = 0, frenzies = 0, ratings = 0;
  // Free runs whose closing total differs from the prizes of their cards.
  int freeRunTotalsWrong = 0;
  // Return over the cards after the first-time table, in multiples of the bet.
  double returnSum = 0;
  int returnCards = 0;
  std::vector<double> residentKb;  // after each card
  std::vector<double> heapKb;      // the allocator's bytes in use, after each card
};

// The player: looks at the screen every tenth of a second of game time and does what
// a player would do next.
class Player {
 public:
  Player(int cards, std::uint64_t seed, Value levelCurve, Ledger& books)
      : target_(cards), rng_(seed), levelCurve_(std::move(levelCurve)), books_(books) {}

  bool finished() const { return finished_; }
  const std::string& failure() const { return failure_; }

  void tick(double nowMs) {
    if (finished_ || nowMs < nextLookMs_) return;
    nextLookMs_ = nowMs + 100;
    if (nowMs - lastProgressMs_ > 300'000) return fail("no progress for five minutes of game time");
    if (const auto* d = platform::dialogs::top()) return answer(*d);
    Screen s = Screen::look();
    if (bonus(s) || popups(s) || cardScene(s, nowMs) || lobby(s, nowMs)) return;
  }

 private:
  using Screen = soak::Screen;
  using Seen = soak::Seen;

  void fail(const std::string& why) {
    failure_ = why + "; the screen shows " + Screen::look().describe();
    if (const auto* d = platform::dialogs::top()) failure_ += " under the dialog \"" + d->title + "\"";
    finished_ = true;
    platform::requestQuit();
  }
  void progress() { lastProgressMs_ = platform::loop().nowMs(); }

  // The rate-us dialog is declined; the soak expects no other dialog.
  void answer(const platform::dialogs::Dialog& d) {
    for (std::size_t i = 0; i < d.buttons.size(); ++i)
      if (d.title == "Love this game?" && d.buttons[i].label == "No Thanks") {
        ++books_.ratings;
        platform::dialogs::answer(static_cast<int>(i) + 1);
        return;
      }
    fail("unexpected dialog \"" + d.title + "\"");
  }

  bool bonus(const Screen& s) {
    if (const Seen* go = s.text("Let's Go!")) {
      soak::tap(*go);
      return true;
    }
    if (const Seen* collect = s.text("Collect")) {
      const Seen* won = s.textStarting("You won $");
      auto p = won ? Screen::number(won->text.substr(8)) : std::nullopt;
      if (!p) {
        fail("a bonus result without its win");
        return true;
      }
      // The result also credits ten times the level, unshown: the level the footer shows next.
      books_.bonusWins += *p;
      ++bonusLevelsDue_;
      ++books_.bonusGames;
      bought_ = false;
      progress();
      soak::tap(*collect);
      return true;
    }
    if (const Seen* left = s.textStarting("Choices Left: ")) {
      auto n = Screen::number(left->text.substr(14));
      auto spots = s.picturesEnding("/spot.png");
      if (n && *n > 0 && !spots.empty()) {
        std::uniform_int_distribution<std::size_t> pick(0, spots.size() - 1);
        soak::tap(*spots[pick(rng_)]);
      }
      return true;  // waiting for the result
    }
    return false;
  }

  // The card scene's popups, topmost first: level-up, unlocked card, collections, messages.
  bool popups(const Screen& s) {
    if (const Seen* header = s.text("Level Up!!")) {
      if (!countedLevelUp_) {
        // The level, then the award, as the popup shows them; the footer's level counts it.
        std::vector<double> numbers;
        for (const Seen* i : s.sameGroup(*header))
          if (auto n = Screen::number(i->text)) numbers.push_back(*n);
        ++books_.levelUpPopups;
        if (numbers.size() != 2 || numbers[1] != award(numbers[0])) ++books_.levelUpPopupsWrong;
        countedLevelUp_ = true;
      }
      for (const Seen* i : s.sameGroup(*header))
        if (i->path.ends_with("/coin/close.png")) {
          soak::tap(*i);
          break;
        }
      return true;
    }
    countedLevelUp_ = false;
    if (const Seen* title = s.text("New Card Unlocked!!!")) {
      if (!countedUnlock_) ++books_.unlocks, countedUnlock_ = true;
      return pressIn(s, *title, "Continue");
    }
    countedUnlock_ = false;
    if (const Seen* title = s.text("Collection Complete!")) {
      if (!countedCollection_) {
        auto pool = s.numberAfter(*title, "Prize:");
        if (!pool) {
          fail("a completed collection without its prize");
          return true;
        }
        books_.pools += *pool;
        ++books_.collections;
        countedCollection_ = true;
      }
      return pressIn(s, *title, "Continue");
    }
    countedCollection_ = false;
    if (const Seen* title = s.text("Bonus Collection!")) {
      if (!countedStart_) ++books_.collectionStarts, countedStart_ = true;
      return pressIn(s, *title, "Get Started");
    }
    countedStart_ = false;
    if (const Seen* title = s.text("Collection countdown ended")) {
      if (!countedFail_) ++books_.collectionFails, countedFail_ = true;
      return pressIn(s, *title, "Continue");
    }
    countedFail_ = false;
    if (const Seen* message = s.text("5 Free Cards!")) return pressIn(s, *message, "ok");
    if (const Seen* message = s.text("Frenzy Mode!")) {
      for (const Seen* i : s.sameGroup(*message))
        if (i->path.ends_with("/btn_green_small.png")) soak::tap(*i);
      return true;
    }
    if (const Seen* total = s.textStarting("your free quintarels won ")) {
      if (!countedRunEnd_) {
        auto shown = Screen::number(total->text.substr(25, total->text.size() - 25 - 6));
        books_.freeRunTotalsWrong += shown != runWinnings_;
        runWinnings_ = 0;
        countedRunEnd_ = true;
      }
      return pressIn(s, *total, "Okay");
    }
    countedRunEnd_ = false;
    return false;
  }
  bool pressIn(const Screen& s, const Seen& of, const std::string& label) {
    for (const Seen* i : s.sameGroup(of))
      if (i->text == label) {
        soak::tap(*i);
        return true;
      }
    fail("a popup without its \"" + label + "\" button");
    return true;
  }

  // The footer's number under its label ("Bet" and the bet).
  static std::optional<double> footerNumberBelow(const Screen& s, const std::string& label) {
    const Seen* l = s.text(label);
    if (!l) return std::nullopt;
    for (const auto& i : s.items)
      if (std::abs(i.cx() - l->cx()) < 5 && i.cy() > l->cy() && i.cy() - l->cy() < 40)
        if (auto n = Screen::number(i.text)) return n;
    return std::nullopt;
  }

  bool cardScene(const Screen& s, double nowMs) {
    const Seen* scratch = s.text("Instascratch");
    const Seen* next = s.text("Next");
    const Seen* lobbyButton = s.text("Lobby");
    if (!lobbyButton || (!scratch && !next)) return false;
    if (const Seen* l = s.textStarting("Level ")) observeLevel(*l);
    if (scratch && !bought_) {
      if (!startSeen_) {
        // The balance before the first card: the first number right of the lobby button on
        // the footer's line.
        double nearest = 1e9;
        for (const auto& i : s.items)
          if (std::abs(i.cy() - lobbyButton->cy()) < 10 && i.cx() > lobbyButton->cx() && i.cx() < nearest)
            if (auto n = Screen::number(i.text)) books_.start = *n, startSeen_ = true, nearest = i.cx();
        if (!startSeen_) {
          fail("no coin count in the footer");
          return true;
        }
      }
      if (books_.cards >= target_) {
        if (!leaving_) soak::tap(*lobbyButton);  // the scene's end saves the record
        leaving_ = true;
        return true;
      }
      // Every 250 cards the next bet step.
      if (books_.cards > 0 && books_.cards % 250 == 0 && betChangedAt_ != books_.cards) {
        betChangedAt_ = books_.cards;
        if (const Seen* b = s.text("Bet")) soak::tap(*b);
        return true;
      }
      auto bet = footerNumberBelow(s, "Bet");
      if (!bet) {
        fail("no bet in the footer");
        return true;
      }
      bet_ = *bet;
      free_ = !s.picturesEnding("/freecard_tab.png").empty();
      bought_ = true;
      resultRead_ = false;
      soak::tap(*scratch);
      return true;
    }
    if (next && bought_) {
      if (!resultRead_) {
        readResult(s);
        resultRead_ = true;
        nextSeenMs_ = nowMs;
        return true;
      }
      // The card is settled 0.4 s after its stroke; then Next.
      if (nowMs - nextSeenMs_ >= 800) {
        bought_ = false;
        soak::tap(*next);
      }
      return true;
    }
    return true;
  }

  // The eight revealed prizes: three alike name the card's result.
  void readResult(const Screen& s) {
    std::map<std::string, int> shown;
    for (const auto& i : s.items)
      if (i.object->kind() == platform::ObjectKind::Text && i.size == 14 && i.object->color().r == 128 &&
          i.object->color().g == 128)
        ++shown[i.text];
    std::string result;
    for (const auto& [text, n] : shown)
      if (n >= 3) result = text;
    ++books_.cards;
    progress();
    if (free_) {
      ++books_.freeCards;
    } else {
      ++books_.paidCards;
      books_.bets += bet_;
      runWinnings_ = 0;
    }
    double multiple = 0;
    if (auto prize = Screen::number(result); prize && *prize > 0) {
      books_.prizes += *prize;
      ++books_.wins;
      if (free_) runWinnings_ += *prize;
      multiple = *prize / bet_;
    } else if (result == "free 5" && !free_) {
      ++books_.freeRuns;
    } else if (result == "frenzy") {
      ++books_.frenzies;
    }
    if (books_.cards > static_cast<int>(firstTimeTable().size())) {
      books_.returnSum += multiple;
      ++books_.returnCards;
    }
    books_.residentKb.push_back(residentKb());
    books_.heapKb.push_back(static_cast<double>(mallinfo2().uordblks) / 1024);
  }

  // A level-up shows in the footer's level, also when its popup went with the scene (a
  // bonus card): each level reached pays its award and ten times its number.
  void observeLevel(const Seen& text) {
    auto level = Screen::number(text.text.substr(6));
    if (!level) return;
    if (level_ == 0) level_ = *level;
    while (level_ < *level) {
      ++level_;
      books_.levelAwards += award(level_);
      books_.levelBonuses += 10 * level_;
      ++books_.levelUps;
    }
    books_.bonusWins += 10 * level_ * bonusLevelsDue_;
    bonusLevelsDue_ = 0;
  }
  // The level's award in the level curve that the server serves.
  double award(double level) const {
    auto row = static_cast<std::size_t>(level) - 1;
    return row < levelCurve_.size() ? platform::getNumber(levelCurve_[row], "gameCurrencyAward", 0) : 0;
  }

  bool lobby(const Screen& s, double nowMs) {
    const Seen* gifts = s.text("Gifts");
    if (!gifts || !s.text("Leaders")) return false;
    // The footer's coins: the number nearest left of Gifts on its row.
    const Seen* coins = nullptr;
    for (const auto& i : s.items)
      if (Screen::number(i.text) && std::abs(i.cy() - gifts->cy()) < 20 && i.cx() < gifts->cx() &&
          (!coins || i.cx() > coins->cx()))
        coins = &i;
    if (!coins) return true;
    if (const Seen* l = s.textStarting("Level ")) observeLevel(*l);
    if (leaving_) {
      // Back in the lobby: the scene's end hook sent the last save; wait for its reply.
      if (platform::http::transport().inFlight() != 0) {
        quietSinceMs_ = nowMs;
        return true;
      }
      if (nowMs - quietSinceMs_ < 2000) return true;
      lobbyCoins = Screen::number(coins->text).value_or(-1);
      finished_ = true;
      platform::requestQuit();
      return true;
    }
    const std::string card = "lucky_fruit/lobby.png";
    for (const auto& i : s.items)
      if (i.path.size() >= card.size() && i.path.compare(i.path.size() - card.size(), card.size(), card) == 0) {
        soak::tap(i);
        return true;
      }
    return true;
  }

 public:
  double lobbyCoins = -1;

 private:
  int target_;
  std::mt19937_64 rng_;
  Value levelCurve_;
  Ledger& books_;
  int bonusLevelsDue_ = 0;
  bool finished_ = false, bought_ = false, free_ = false, resultRead_ = false, startSeen_ = false, leaving_ = false;
  bool countedLevelUp_ = false, countedUnlock_ = false, countedCollection_ = false, countedStart_ = false;
  bool countedFail_ = false, countedRunEnd_ = false;
  int betChangedAt_ = -1;
  double bet_ = 0, level_ = 0, runWinnings_ = 0, nextLookMs_ = 0, nextSeenMs_ = 0, lastProgressMs_ = 0, quietSinceMs_ = 0;
  std::string failure_;
};

// The pay table's return over its numeric rows, and the spread of one card's multiple.
std::pair<double, double> payTableReturn(const Value& table) {
  double mean = 0, square = 0;
  for (const Value& row : table) {
    const Value& m = platform::member(row, "multiplier");
    if (!m.is_number() || platform::isPresent(platform::member(row, "bonusGame"))) continue;
    double p = platform::getNumber(row, "probability", 0) / 100, v = m.get<double>();
    mean += p * v;
    square += p * v * v;
  }
  return {mean, std::sqrt(square - mean * mean)};
}

TEST(CardSoak, TheCoinLedgerBalancesOnTheDeviceAndOnTheServer) {
  const int cards = static_cast<int>(envInt("TINSELPARK_SOAK_CARDS", kDefaultCards));
  const auto seed = static_cast<std::uint64_t>(envInt("TINSELPARK_SOAK_SEED", kDefaultSeed));
  TempFolder folder{"card-soak"};
  fs::create_directories(folder.path);

  // The sample configuration with the soak's first-time table.
  auto sample = platform::files::readPath(std::string(TP_SOURCE_DIR) + "/data/config.json");
  ASSERT_TRUE(sample);
  Value config = platform::parseJson(*sample);
  ASSERT_TRUE(config.is_object());
  config["ftue_pay_table"] = firstTimeTable();
  ASSERT_TRUE(platform::files::writeAtomic(folder / "config.json", config.dump()));

  soak::DevServerProcess server;
  ASSERT_TRUE(server.start(TP_DEV_SERVER,
                           {"--port", "0", "--social-port", "0", "--db", folder / "server.db", "--config",
                            folder / "config.json", "--social-fixture",
                            std::string(TP_SOURCE_DIR) + "/data/social-network.json", "--starting-coins",
                            std::to_string(static_cast<long long>(kStartingCoins))}));
  Value settings = gametest::developmentSettings(server.port(), server.socialPort());
  settings["protected_storage"] = folder / "vault.json";
  ASSERT_TRUE(platform::files::writeAtomic(folder / "settings.json", settings.dump()));

  // The game's log goes to an artefact, not into the test's output.
  const fs::path artefacts = fs::canonical("/proc/self/exe").parent_path().parent_path() / "test-artifacts";
  fs::create_directories(artefacts);
  const std::string gameLog = (artefacts / "card-soak.log").string();
  std::fflush(stderr);
  int savedStderr = dup(2);
  int logFd = open(gameLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(logFd, 0);
  dup2(logFd, 2);
  close(logFd);

  Ledger books;
  Player player(cards, seed, config["level_curve"], books);
  const auto began = std::chrono::steady_clock::now();
  testsupport::resetProcessState();
  int rc = platform::runProgram(
      {"--headless", "--settings", folder / "settings.json", "--documents", folder / "documents"},
      [&](const platform::ProgramOptions&) {
        tinselpark::loadEntryModule();
        tinselpark::entryMain();
        platform::seedRandom(seed);
        platform::loop().addPhaseHandler(platform::Phase::Input, [&](double) { player.tick(platform::loop().nowMs()); });
      },
      [] { tinselpark::entryEnd(); });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  testsupport::resetProcessState();
  std::fflush(stderr);
  dup2(savedStderr, 2);
  close(savedStderr);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(player.failure(), "") << "the game's log: " << gameLog;
  ASSERT_TRUE(server.stop());

  // The record on the device and on the server.
  auto stored = platform::files::readPath(folder / "documents/user.dat");
  ASSERT_TRUE(stored);
  Value record = platform::parseJson(*stored);
  const Value& gameData = platform::member(record, "game_data");
  double device = platform::getNumber(gameData, "premium_currency", -1);
  std::string userId = platform::scalarText(platform::member(record, "user_id"));
  devserver::Options reopened;
  reopened.dbPath = folder / "server.db";
  devserver::DevServer stopped(reopened);
  ASSERT_TRUE(stopped.start());
  double onServer = stopped.coinsOf(userId);
  stopped.stop();

  auto [expectedReturn, spread] = payTableReturn(config["pay_table"]);
  double measured = books.returnCards ? books.returnSum / books.returnCards : 0;
  double sigma = spread / std::sqrt(std::max(1, books.returnCards));
  double firstKb = 0, lastKb = 0;
  const std::size_t window = std::min<std::size_t>(1000, books.residentKb.size() / 2);
  for (std::size_t i = 0; i < window; ++i) {
    firstKb = std::max(firstKb, books.residentKb[i]);
    lastKb = std::max(lastKb, books.residentKb[books.residentKb.size() - 1 - i]);
  }

  std::printf(
      "card soak: %d cards (%d paid, %d free) in %.0f s, seed %llu\n"
      "  start %.0f - bets %.0f + prizes %.0f + level awards %.0f + 10 x level %.0f + collection pools %.0f"
      " + bonus wins %.0f = %.0f\n"
      "  end: device %.0f, lobby %.0f, server %.0f\n"
      "  %d wins, %d level-ups (%d popups seen), %d unlocks, %d collections started, %d completed, %d expired, %d bonus games,"
      " %d free runs, %d frenzies, %d rating prompts\n"
      "  return over %d cards %.4f, pay table %.4f, sigma %.4f (%.2f sigma off)\n"
      "  resident memory: first thousand cards %.0f kB, last thousand %.0f kB (tolerance %.0f kB)\n",
      books.cards, books.paidCards, books.freeCards, seconds, static_cast<unsigned long long>(seed), books.start,
      books.bets, books.prizes, books.levelAwards, books.levelBonuses, books.pools, books.bonusWins, books.expected(),
      device, player.lobbyCoins, onServer, books.wins, books.levelUps, books.levelUpPopups, books.unlocks, books.collectionStarts,
      books.collections, books.collectionFails, books.bonusGames, books.freeRuns, books.frenzies, books.ratings,
      books.returnCards, measured, expectedReturn, sigma, sigma > 0 ? (measured - expectedReturn) / sigma : 0, firstKb,
      lastKb, kMemoryToleranceKb);

  std::printf("  resident memory every thousand cards (kB):");
  for (std::size_t i = 999; i < books.residentKb.size(); i += 1000) std::printf(" %.0f", books.residentKb[i]);
  std::printf("\n  heap in use every thousand cards (kB):");
  for (std::size_t i = 999; i < books.heapKb.size(); i += 1000) std::printf(" %.0f", books.heapKb[i]);
  std::printf("\n");
  EXPECT_EQ(books.cards, cards);
  EXPECT_EQ(books.start, kStartingCoins);
  EXPECT_EQ(device, books.expected());
  EXPECT_EQ(player.lobbyCoins, books.expected());
  EXPECT_EQ(onServer, books.expected());
  EXPECT_EQ(books.levelUpPopupsWrong, 0) << "a level-up popup shows its level's award";
  EXPECT_EQ(books.freeRunTotalsWrong, 0) << "a free run's total is its cards' prizes";
  // What the first-time table and the first levels force.
  EXPECT_GE(books.bonusGames, 1);
  EXPECT_GE(books.freeRuns, 1);
  EXPECT_GE(books.frenzies, 1);
  EXPECT_GE(books.levelUps, 1);
  // Items drop only past the first-time table; at this size collections complete anyway.
  if (cards >= 1000) {
    EXPECT_GE(books.collections, 1);
    EXPECT_GE(books.unlocks, 1);
  }
  EXPECT_LE(std::abs(measured - expectedReturn), 3 * sigma);
  if (books.residentKb.size() >= 2000) {
    EXPECT_LE(lastKb - firstKb, kMemoryToleranceKb);
  }
}

}  // namespace
