// The choice of mixer: our own on SDL's audio device against SDL_mixer with only its Ogg
// decoder (Mix_Init(MIX_INIT_OGG)), each doing what the game's start does with its sounds
// (the device opened, the start-up's effects decoded, the lobby's music streaming), in a
// process of its own, in turns, on SDL's dummy audio driver:
//   start    the wall time from the spawn until the music plays: own / SDL_mixer
//   memory   the process's peak resident memory: own - SDL_mixer
// The two probes link the game's platform layer alike and differ by the mixer alone.
// TINSELPARK_BENCH_BRIEF: one round, to show that it runs and prints its rows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ratio-table.h"
#include "spawn.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = fs::canonical("/proc/self/exe").parent_path().parent_path();
const fs::path kReady = fs::temp_directory_path() / ("tp-mixer-bench-" + std::to_string(::getpid()));

void BM_SoundStart(benchmark::State& state) {
  const std::string probes[2] = {(kBuild / "bench" / "mixer_probe_own").string(),
                                 (kBuild / "bench" / "mixer_probe_sdl_mixer").string()};
  double ms[2] = {0, 0}, peak[2] = {0, 0};
  for (auto _ : state)
    for (int i = 0; i < 2; ++i) {
      bench::Outcome o = bench::runProcess({probes[i], (kBuild / "assets").string(), kReady.string()}, kReady);
      if (!o.ok) {
        state.SkipWithError("a probe failed or did not end");
        return;
      }
      ms[i] += o.ms;
      peak[i] = std::max(peak[i], o.peakMb);
    }
  const double n = static_cast<double>(state.iterations());
  state.counters["own_ms"] = ms[0] / n;
  state.counters["sdl_mixer_ms"] = ms[1] / n;
  state.counters["own_peak_mb"] = peak[0];
  state.counters["sdl_mixer_peak_mb"] = peak[1];
}

const int kRounds = bench::brief() ? 1 : 20;
BENCHMARK(BM_SoundStart)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  bench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const std::string run = "BM_SoundStart/iterations:" + std::to_string(kRounds) + ":";
  bench::ratioRow(r, "sound start: own mixer / SDL_mixer (Ogg only)", run + "own_ms", run + "sdl_mixer_ms", 1.0, "ms");
  bench::differenceRow(r, "sound peak memory: own mixer - SDL_mixer (Ogg only)", run + "own_peak_mb",
                       run + "sdl_mixer_peak_mb", 0, "MB");
  fs::remove(kReady);
  benchmark::Shutdown();
  return 0;
}
