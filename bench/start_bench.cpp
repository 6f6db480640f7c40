// The game's start, each run a new process under an X server of its own (Xvfb):
//   first frame  tinselpark --exit-after-first-frame --screenshot (a bare run: no server)
//                / first_frame_baseline, an SDL program that opens a window of the same
//                size, draws one text and saves the frame
//   lobby        tinselpark --exit-at-scene the lobby, against a development server
//                started before timing begins / the game's own first frame
//   memory       the game's peak resident memory over a run of its own that ends once the
//                lobby has faded in and is drawn whole (--exit-when-shown: its pictures
//                decoded and uploaded) - the baseline's
// The three start times are taken in turns, a run of each per round.
// Each run ends its start by saving the frame it reached (atomically: temp file, fsync,
// rename); a time is the wall time from the spawn until that file is there. The exit
// that follows is waited for, untimed, for the peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/game-run.h"
#include "../tests/visual/xvfb.h"
#include "dev-server.h"
#include "platform/system/files.h"
#include "ratio-table.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

const fs::path kBuild = fs::canonical("/proc/self/exe").parent_path().parent_path();
const fs::path kScratch = fs::temp_directory_path() / ("tp-start-bench-" + std::to_string(::getpid()));

struct Outcome {
  double ms = 0;
  double peakMb = 0;
  bool ok = false;
};

// Runs the program to its end (killed after a minute) with its output dropped, timing it
// until `frame` exists.
Outcome runProcess(const std::vector<std::string>& args, const fs::path& frame) {
  fs::remove(frame);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  auto t0 = std::chrono::steady_clock::now();
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Outcome out;
  if (rc != 0) return out;
  int status = 0;
  rusage usage{};
  std::optional<double> shown;
  auto elapsed = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (!shown && fs::exists(frame)) shown = elapsed();
    if (std::chrono::steady_clock::now() - t0 > std::chrono::minutes(1)) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return out;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (!shown && fs::exists(frame)) shown = elapsed();
  out.ms = shown.value_or(0);
  out.peakMb = usage.ru_maxrss / 1024.0;
  out.ok = shown && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

void measure(benchmark::State& state, const std::function<std::vector<std::string>()>& command) {
  double peak = 0;
  for (auto _ : state) {
    Outcome o = runProcess(command(), kScratch / "frame.png");
    if (!o.ok) {
      state.SkipWithError("the run failed or did not end");
      return;
    }
    state.SetIterationTime(o.ms / 1000.0);
    peak = std::max(peak, o.peakMb);
  }
  state.counters["peak_mb"] = peak;
}

// A documents folder of its own for each run: every run starts as a first start.
std::string freshDocuments() {
  fs::path d = kScratch / "documents";
  fs::remove_all(d);
  return d.string();
}

std::string bareSettings() {
  static std::string path = [] {
    std::string p = (kScratch / "bare.json").string();
    platform::files::writeAtomic(p, platform::Value{{"protected_storage", (kScratch / "vault").string()}}.dump());
    return p;
  }();
  return path;
}

std::unique_ptr<devserver::DevServer> server;

std::string serverSettings() {
  static std::string path = [] {
    devserver::Options o;
    o.configPath = TP_SOURCE_DIR "/data/config.json";
    o.socialFixturePath = TP_SOURCE_DIR "/data/social-network.json";
    server = std::make_unique<devserver::DevServer>(o);
    if (!server->start()) std::cerr << "start_bench: the development server did not start\n";
    platform::Value s = gametest::developmentSettings(server->port(), server->socialPort());
    s["protected_storage"] = (kScratch / "vault").string();
    std::string p = (kScratch / "server.json").string();
    platform::files::writeAtomic(p, s.dump());
    return p;
  }();
  return path;
}

std::vector<std::string> baselineRun() {
  return {(kBuild / "bench" / "first_frame_baseline").string(), (kScratch / "frame.png").string()};
}

std::vector<std::string> firstFrameRun() {
  return {(kBuild / "tinselpark").string(), "--settings", bareSettings(), "--documents", freshDocuments(),
          "--exit-after-first-frame", "--screenshot", (kScratch / "frame.png").string()};
}

std::vector<std::string> lobbyRun(bool shownWhole) {
  std::vector<std::string> args{(kBuild / "tinselpark").string(), "--settings", serverSettings(), "--documents",
                                freshDocuments(), "--exit-at-scene", "tinselpark/lobby-scene", "--screenshot",
                                (kScratch / "frame.png").string()};
  if (shownWhole) args.push_back("--exit-when-shown");
  return args;
}

// The baseline's first frame, the game's and the game's interactive lobby in turns, so that
// the three see the machine in the same states; each figure the mean of its runs.
void BM_StartTimes(benchmark::State& state) {
  serverSettings();  // started before timing begins
  const std::function<std::vector<std::string>()> runs[3] = {baselineRun, firstFrameRun, [] { return lobbyRun(false); }};
  double spent[3] = {0, 0, 0}, baselinePeak = 0;
  for (auto _ : state)
    for (int i = 0; i < 3; ++i) {
      Outcome o = runProcess(runs[i](), kScratch / "frame.png");
      if (!o.ok) {
        state.SkipWithError("a run failed or did not end");
        return;
      }
      spent[i] += o.ms;
      if (i == 0) baselinePeak = std::max(baselinePeak, o.peakMb);
    }
  const double n = static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = spent[0] / n;
  state.counters["first_frame_ms"] = spent[1] / n;
  state.counters["lobby_ms"] = spent[2] / n;
  state.counters["baseline_peak_mb"] = baselinePeak;
}

void BM_GameLobbyShown(benchmark::State& state) {
  serverSettings();
  measure(state, [] { return lobbyRun(true); });
}

BENCHMARK(BM_StartTimes)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameLobbyShown)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string error;
  pid_t display = xvfb::start(error);
  if (display < 0) {
    std::cerr << "start_bench: " << error << "\n";
    return 1;
  }
  fs::create_directories(kScratch);
  bench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  bench::ratioRow(r, "first frame: game / SDL baseline", "BM_StartTimes/iterations:10:first_frame_ms",
                  "BM_StartTimes/iterations:10:baseline_ms", 1.2, "ms");
  bench::ratioRow(r, "interactive lobby / game's first frame", "BM_StartTimes/iterations:10:lobby_ms",
                  "BM_StartTimes/iterations:10:first_frame_ms", 1.5, "ms");
  bench::differenceRow(r, "peak memory: game to the lobby - baseline",
                       "BM_GameLobbyShown/iterations:5/manual_time:peak_mb",
                       "BM_StartTimes/iterations:10:baseline_peak_mb", 20, "MB");
  server.reset();
  xvfb::stop(display);
  fs::remove_all(kScratch);
  benchmark::Shutdown();
  return 0;
}
