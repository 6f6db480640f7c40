// Still screens: a screen on which nothing changes presents no frame. Each row is the whole
// process's CPU time over a stretch of a still screen / the same stretch of the same screen
// with redraw forced every frame, the two runs in turns:
//   settings     the settings scene, once its fade-in ended
//   coin store   the lobby's coin store, once its slide ended
// The game runs as a player's does: the program's own run (its window loop) in a window on
// an X server of the benchmark's own (Xvfb), with the accelerated renderer, against a
// development server on loopback. The CPU time counts every thread of the process: the
// GL driver's, the sound mixer's and the in-process development server's (idle while the
// screen stands still) included; the X server's, another process, is not counted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "build-paths.h"
#include "game-run.h"
#include "process-state.h"
#include "xvfb.h"
#include "dev-server.h"
#include "entry.h"
#include "game-engine/application.h"
#include "platform/backend/shared/program.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/files.h"
#include "ratio-table.h"
#include "tinselpark/lobby-scene.h"
#include "tinselpark/quintarels-application.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScratch = fs::temp_directory_path() / ("tp-still-bench-" + std::to_string(::getpid()));
std::unique_ptr<devserver::DevServer> server;

std::string serverSettings() {
  static std::string path = [] {
    devserver::Options o;
    o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
    server = std::make_unique<devserver::DevServer>(o);
    if (!server->start()) std::cerr << "still_bench: the development server did not start\n";
    platform::Value s = gametest::developmentSettings(server->port());
    s["protected_storage"] = (kScratch / "vault.json").string();
    std::string p = (kScratch / "settings.json").string();
    platform::files::writeAtomic(p, s.dump());
    return p;
  }();
  return path;
}

double processMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

enum class Screen { Settings, CoinStore };

struct Stretch {
  double cpuMs = 0, frames = 0;
  bool ok = false;
};

// One run of the game: the lobby, then the screen; once it has stood still for a while,
// the process's CPU time over the next measureMs of game time (a window's game time is
// the wall time) and the frames drawn meanwhile.
Stretch runScreen(Screen screen, bool redrawForced, double measureMs) {
  constexpr double kSettleMs = 1500;  // the settings scene's fade, the store's slide
  Stretch out;
  double openedAt = -1, from = -1, cpu0 = 0, frames0 = 0;
  platform::ListenerId watch = 0;
  auto step = [&](double) {
    auto& loop = platform::loop();
    const auto& scenes = engine::sceneManager;
    if (!scenes) return;
    if (openedAt < 0) {
      if (scenes->currentPath() != tinselpark::LOBBY_SCENE_PATH || scenes->pending() || scenes->transitioning()) return;
      screen == Screen::Settings ? void(scenes->show(tinselpark::SETTINGS_SCENE_PATH)) : tinselpark::openStore();
      openedAt = loop.nowMs();
    } else if (from < 0 && loop.nowMs() >= openedAt + kSettleMs) {
      from = loop.nowMs(), cpu0 = processMs(), frames0 = static_cast<double>(loop.framesToDraw());
    } else if (from >= 0 && loop.nowMs() >= from + measureMs) {
      out = {processMs() - cpu0, static_cast<double>(loop.framesToDraw()) - frames0, true};
      platform::requestQuit();
    }
  };
  fs::path documents = kScratch / "documents";
  fs::remove_all(documents);
  testsupport::resetProcessState();
  int rc = platform::runProgram({"--run-for", "60", "--settings", serverSettings(), "--documents", documents.string()},
                                [&](const platform::ProgramOptions&) {
                                  tinselpark::loadEntryModule();
                                  tinselpark::entryMain();
                                  platform::loop().setRedrawEveryFrame(redrawForced);
                                  watch = platform::loop().addPhaseHandler(platform::Phase::Render, step);
                                },
                                [&] {
                                  platform::loop().removePhaseHandler(watch);
                                  tinselpark::entryEnd();
                                });
  testsupport::endRun();
  if (rc != 0) out.ok = false;
  return out;
}

void BM_StillScreens(benchmark::State& state) {
  const double measureMs = bench::brief() ? 300 : 3000;
  Stretch sum[2][2];  // [screen][forced]
  for (auto _ : state)
    for (Screen screen : {Screen::Settings, Screen::CoinStore})
      for (bool forced : {false, true}) {
        Stretch s = runScreen(screen, forced, measureMs);
        if (!s.ok) {
          state.SkipWithError("a run did not reach its screen");
          return;
        }
        auto& to = sum[static_cast<int>(screen)][forced];
        to.cpuMs += s.cpuMs, to.frames += s.frames;
      }
  const double n = static_cast<double>(state.iterations());
  const char* names[2] = {"settings", "store"};
  for (int screen = 0; screen < 2; ++screen) {
    state.counters[std::string(names[screen]) + "_still_cpu_ms"] = sum[screen][0].cpuMs / n;
    state.counters[std::string(names[screen]) + "_forced_cpu_ms"] = sum[screen][1].cpuMs / n;
    state.counters[std::string(names[screen]) + "_still_frames"] = sum[screen][0].frames / n;
    state.counters[std::string(names[screen]) + "_forced_frames"] = sum[screen][1].frames / n;
  }
}

BENCHMARK(BM_StillScreens)->Iterations(bench::brief() ? 1 : 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  pid_t display = xvfb::startOrSay("still_bench");
  if (display < 0) return 1;
  fs::create_directories(kScratch);
  platform::setLogMuted(true);
  bench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const std::string b = "BM_StillScreens/iterations:" + std::to_string(bench::brief() ? 1 : 3) + ":";
  bench::ratioRow(r, "settings scene still / redraw forced, process CPU", b + "settings_still_cpu_ms",
                  b + "settings_forced_cpu_ms", 0.1, "ms");
  bench::ratioRow(r, "coin store still / redraw forced, process CPU", b + "store_still_cpu_ms",
                  b + "store_forced_cpu_ms", 0.1, "ms");
  server.reset();
  xvfb::stop(display);
  std::error_code ignored;
  fs::remove_all(kScratch, ignored);
  benchmark::Shutdown();
  return 0;
}
