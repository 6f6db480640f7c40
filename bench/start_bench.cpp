// The game's start, each run a new process under an X server of its own (Xvfb):
//   first frame  tinselpark --exit-after-first-frame --screenshot (a bare run: no server)
//                / first_frame_baseline, an SDL program that opens a window of the same
//                size, draws one text and saves the frame
//   lobby        tinselpark --exit-at-scene the lobby, against a development server
//                started before timing begins / the game's own first frame
//   memory       the game's peak resident memory over a run of its own that ends once the
//                lobby has faded in and is drawn whole (--exit-when-shown: its pictures
//                decoded and uploaded) - the baseline's
//   exit         the wall time from the frame file to the process's end, game's first
//                frame - the baseline's
// The three start times are taken in turns, a run of each per round.
// Each run ends its start by saving the frame it reached (atomically: temp file, fsync,
// rename); a time is the wall time from the spawn until that file is there.
// Every row is measured twice: with SDL's dummy audio driver (a device opens and sounds
// decode, as for a player with speakers) and with no audio driver chosen, SDL's own search
// finding no sound device (a machine without one, as this one is).
// TINSELPARK_BENCH_BRIEF: one round of each, to show that it runs and prints its rows.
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

#include "build-paths.h"
#include "game-run.h"
#include "xvfb.h"
#include "dev-server.h"
#include "platform/system/files.h"
#include "ratio-table.h"
#include "spawn.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

const fs::path kBuild = fs::canonical("/proc/self/exe").parent_path().parent_path();
const fs::path kScratch = fs::temp_directory_path() / ("tp-start-bench-" + std::to_string(::getpid()));

using bench::Outcome;
using bench::runProcess;

// The audio driver of the runs that follow: SDL's dummy one, or none chosen.
enum class Audio { Dummy, None };
const char* audioName(Audio a) { return a == Audio::Dummy ? "dummy_audio" : "no_audio"; }
void useAudio(Audio a) {
  if (a == Audio::Dummy) setenv("SDL_AUDIODRIVER", "dummy", 1);
  else unsetenv("SDL_AUDIODRIVER");
}

void measure(benchmark::State& state, Audio audio, const std::function<std::vector<std::string>()>& command) {
  useAudio(audio);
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
    o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
    o.socialFixturePath = std::string(TP_SOURCE_DIR) + "/data/social-network.json";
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
// The exits are timed too: the baseline's and the game's first-frame run's.
void BM_StartTimes(benchmark::State& state, Audio audio) {
  serverSettings();  // started before timing begins
  useAudio(audio);
  const std::function<std::vector<std::string>()> runs[3] = {baselineRun, firstFrameRun, [] { return lobbyRun(false); }};
  double spent[3] = {0, 0, 0}, exits[2] = {0, 0}, baselinePeak = 0;
  for (auto _ : state)
    for (int i = 0; i < 3; ++i) {
      Outcome o = runProcess(runs[i](), kScratch / "frame.png");
      if (!o.ok) {
        state.SkipWithError("a run failed or did not end");
        return;
      }
      spent[i] += o.ms;
      if (i < 2) exits[i] += o.exitMs;
      if (i == 0) baselinePeak = std::max(baselinePeak, o.peakMb);
    }
  const double n = static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = spent[0] / n;
  state.counters["first_frame_ms"] = spent[1] / n;
  state.counters["lobby_ms"] = spent[2] / n;
  state.counters["baseline_exit_ms"] = exits[0] / n;
  state.counters["first_frame_exit_ms"] = exits[1] / n;
  state.counters["baseline_peak_mb"] = baselinePeak;
}

void BM_GameLobbyShown(benchmark::State& state, Audio audio) {
  serverSettings();
  measure(state, audio, [] { return lobbyRun(true); });
}

const int kStartRounds = bench::brief() ? 1 : 10, kMemoryRounds = bench::brief() ? 1 : 5;

std::string startName(Audio a) {
  return std::string("BM_StartTimes/") + audioName(a) + "/iterations:" + std::to_string(kStartRounds);
}
std::string memoryName(Audio a) {
  return std::string("BM_GameLobbyShown/") + audioName(a) + "/iterations:" + std::to_string(kMemoryRounds) +
         "/manual_time";
}

void registerAll() {
  for (Audio a : {Audio::Dummy, Audio::None}) {
    benchmark::RegisterBenchmark((std::string("BM_StartTimes/") + audioName(a)).c_str(), BM_StartTimes, a)
        ->Iterations(kStartRounds)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_GameLobbyShown/") + audioName(a)).c_str(), BM_GameLobbyShown, a)
        ->Iterations(kMemoryRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

void printRows(const bench::RatioReporter& r, Audio a) {
  const std::string start = startName(a) + ":", memory = memoryName(a) + ":";
  const std::string tag = a == Audio::Dummy ? " (dummy audio)" : " (no audio driver)";
  bench::ratioRow(r, ("first frame: game / SDL baseline" + tag).c_str(), start + "first_frame_ms",
                  start + "baseline_ms", 1.2, "ms");
  bench::ratioRow(r, ("interactive lobby / game's first frame" + tag).c_str(), start + "lobby_ms",
                  start + "first_frame_ms", 1.5, "ms");
  bench::differenceRow(r, ("peak memory: game to the lobby - baseline" + tag).c_str(), memory + "peak_mb",
                       start + "baseline_peak_mb", 20, "MB");
  bench::differenceRow(r, ("exit after the frame file: game - baseline" + tag).c_str(), start + "first_frame_exit_ms",
                       start + "baseline_exit_ms", 20, "ms");
}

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
  registerAll();
  bench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  for (Audio a : {Audio::Dummy, Audio::None}) printRows(r, a);
  server.reset();
  xvfb::stop(display);
  fs::remove_all(kScratch);
  benchmark::Shutdown();
  return 0;
}
