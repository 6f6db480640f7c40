// Card play's costs, each as a ratio against a baseline of the same run:
//   stamp        one 96 x 96 coin stamp / a row-wise memset of the same 96 rows
//   reveal       the per-move symbol test / one stamp (it never looks at the cover's pixels)
//   frame        a card-scene frame while scratching / the same scene's idle frame, in turns
//   draw         a pay-table draw with the log muted / randomInt(1, 1000000) alone
//   auto card    the 99th-percentile frame over 10 whole automatic cards ("Instascratch" to
//                the next card at rest) / the same percentile of idle frames sampled between
//                them
// Frames are drawn as a player's are: in a window (on an X server of the benchmark's own,
// Xvfb) with the renderer the game's window asks for (the accelerated one: on a machine
// without a GPU, Mesa's software GL driver, whose worker threads do most of the drawing).
// Each timed frame is the loop's frame, the drawing, a flush, one pixel read back (so that
// the driver's threads have finished it) and the present. Idle frames are drawn in full
// (redraw forced), as every other frame. Times are the whole process's CPU time (the
// driver's threads included; the X server's, another process, is not counted) and, beside
// it, the wall time. Each row names the renderer.
//   config       the configuration's processing (parse, merge, processConfig) at 10x the
//                sample's size / at 1x
//   record save  saveUserToDisk of a record with 1,000 collection items / an atomic write
//                (temp file, fsync, rename, the folder's fsync) of the same bytes
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "build-paths.h"
#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/config-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/modules.h"
#include "xvfb.h"
#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/backend/sdl/fonts.h"
#include "platform/backend/sdl/tree-renderer.h"
#include "platform/backend/sdl/video.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/core/random.h"
#include "platform/display/display-api.h"
#include "platform/display/particles.h"
#include "platform/display/tween.h"
#include "platform/display/scratch-mask.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/files.h"
#include "platform/system/image-decoder.h"
#include "tinselpark/card-scene.h"
#include "ratio-table.h"
#include "window-frames.h"
#include "tinselpark/quintarels-application.h"
#include "tinselpark/scratch-card-user.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

Value payTable() {
  Value rows = Value::array();
  for (int i = 0; i < 16; ++i)
    rows.push_back({{"probability", i == 15 ? 14.58 : 5.0 + i % 4},
                    {"multiplier", i % 3},
                    {"symbols", {1, 2, 3, 4, 5, 6, 7, 8}}});
  return rows;
}

// The saves' folder of this run, removed at its end.
const fs::path kDocuments = fs::temp_directory_path() / ("tp-bench-" + std::to_string(::getpid()));

// The game's window at 960 x 640 and its tree renderer, on the Xvfb that main() started.
struct GameWindow {
  std::unique_ptr<platform::sdl::Window> window;
  std::unique_ptr<platform::sdl::TreeRenderer> renderer;
  std::string rendererName;
};
GameWindow& gameWindow() {
  static GameWindow w = [] {
    GameWindow g;
    g.window = platform::sdl::Window::open({960, 640, 960, 640});
    if (!g.window) return g;
    g.renderer = std::make_unique<platform::sdl::TreeRenderer>(g.window->renderer());
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(g.window->renderer(), &info);
    g.rendererName = info.name ? info.name : "?";
    // The GL driver behind an OpenGL renderer (its context is current).
    using GetString = const unsigned char* (*)(unsigned);
    if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")); get && SDL_GL_GetCurrentContext())
      if (const unsigned char* gl = get(0x1F01 /* GL_RENDERER */)) g.rendererName += std::string(" (") + reinterpret_cast<const char*>(gl) + ")";
    return g;
  }();
  return w;
}

// The card scene shown in the window at 960 x 640 with the generated art, a card bought.
tinselpark::CardScene& cardScene() {
  static tinselpark::CardScene* scene = [] {
    platform::files::setDocumentsFolder(kDocuments.string());
    platform::loop().reset();
    engine::resetModules();
    engine::requireModule(tinselpark::kCardSceneModule);
    auto& d = platform::Display::instance();
    d.reset();
    engine::viewWidth = engine::realViewWidth = 960;
    engine::viewHeight = engine::realViewHeight = 640;
    d.setScreen(960, 640, 960, 640);
    d.setImageDecoder(std::make_shared<platform::BufferImageDecoder>());
    d.setTextMeasurer(std::make_shared<platform::TtfTextMeasurer>());
    d.setAssetRoot((fs::canonical("/proc/self/exe").parent_path().parent_path() / "assets").string());
    for (const char* l : {engine::CARD_2_DISPLAY_LAYER, engine::CARD_1_DISPLAY_LAYER, engine::HUD_LAYER})
      platform::display::createLayer(l);
    engine::globalAppUser = std::make_unique<tinselpark::ScratchCardUser>();
    engine::globalAppUser->addPremiumCurrency(1e9);
    engine::betManager = std::make_unique<engine::BetManager>();
    engine::betManager->setPayTable(payTable());
    tinselpark::CardFactory::setPayTable(payTable());
    engine::currentCard = {{"cardImageName", "assets/quintarels/cards/lucky_fruit/face.png"},
                           {"cardUnscratchedImageName", "assets/quintarels/cards/lucky_fruit/cover.png"}};
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
    engine::sceneManager->show("tinselpark/card-scene");
    platform::loop().advance(100);
    // Every frame drawn in full: a still frame is not skipped here.
    platform::loop().setRedrawEveryFrame(true);
    auto* s = tinselpark::currentCardScene();
    platform::Display::instance().touch(platform::TouchPhase::Began, 500, 300);
    return s;
  }();
  return *scene;
}

std::vector<double> stampPoints() { return {420, 300, 520, 200, 640, 380, 760, 260}; }

void BM_Stamp(benchmark::State& state) {
  platform::ScratchMask mask(561, 393);
  const auto& coin = tinselpark::scratchCoin();
  auto p = stampPoints();
  std::size_t i = 0;
  for (auto _ : state) {
    mask.stamp(coin, p[i] - 340, p[i + 1] - 109, 96, 96);
    if (mask.at(0, 0) == 0) mask.fill(255);  // keep the mask from going all clear
    i = (i + 2) % p.size();
    benchmark::DoNotOptimize(mask.data().data());
  }
}

void BM_MemsetRows(benchmark::State& state) {
  platform::ScratchMask mask(561, 393);
  auto& data = const_cast<std::vector<std::uint8_t>&>(mask.data());
  for (auto _ : state) {
    for (int y = 0; y < 96; ++y) std::memset(data.data() + static_cast<std::size_t>(100 + y) * 561 + 100, 0, 96);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
}

void BM_RevealTest(benchmark::State& state) {
  auto& s = cardScene();
  auto p = stampPoints();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tinselpark::markSymbolsAt(s.widgets.valueText, p[i], p[i + 1]));
    i = (i + 2) % p.size();
  }
}

// The thread's own CPU time in microseconds.
double threadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The whole process's CPU time (every thread) and the wall time, in microseconds.
struct FrameCost {
  double cpu = 0, wall = 0;
  FrameCost operator-(const FrameCost& o) const { return {cpu - o.cpu, wall - o.wall}; }
  FrameCost& operator+=(const FrameCost& o) { return cpu += o.cpu, wall += o.wall, *this; }
};
FrameCost now() {
  timespec c{}, w{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
  clock_gettime(CLOCK_MONOTONIC, &w);
  return {c.tv_sec * 1e6 + c.tv_nsec / 1e3, w.tv_sec * 1e6 + w.tv_nsec / 1e3};
}

// One frame as the game's window runs it, ended the same way every time: flushed, one
// pixel read back (the driver's threads have drawn it all), presented.
FrameCost timedFrame() {
  auto& w = gameWindow();
  FrameCost t0 = now();
  platform::loop().runFrame(1000.0 / 60);
  if (platform::loop().drawThisFrame()) {
    w.renderer->render(platform::Display::instance());
    bench::drawQueued(w.window->renderer());
    w.window->present();
  }
  return now() - t0;
}

// Card-scene frames idle and while scratching, in turns, so that both see the machine in
// the same states. Each idle turn starts with untimed frames, so that nothing the
// scratching started is left in it.
void BM_CardFrames(benchmark::State& state) {
  auto& s = cardScene();
  auto p = stampPoints();
  std::size_t i = 0;
  FrameCost spent[2];
  const int turn = bench::brief() ? 5 : 60, settle = bench::brief() ? 2 : 20;
  for (auto _ : state) {
    for (int k = 0; k < settle; ++k) timedFrame();
    for (int k = 0; k < turn; ++k) spent[0] += timedFrame();
    for (int k = 0; k < turn; ++k) {
      platform::Display::instance().touch(platform::TouchPhase::Moved, p[i], p[i + 1]);
      i = (i + 2) % p.size();
      spent[1] += timedFrame();
    }
  }
  benchmark::DoNotOptimize(s.play.cardBought);
  const double frames = static_cast<double>(state.iterations()) * turn;
  state.counters["idle_cpu_ms"] = spent[0].cpu / frames / 1000;
  state.counters["scratching_cpu_ms"] = spent[1].cpu / frames / 1000;
  state.counters["idle_wall_ms"] = spent[0].wall / frames / 1000;
  state.counters["scratching_wall_ms"] = spent[1].wall / frames / 1000;
}

void BM_RandomInt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::randomInt(1, 1000000));
}

void BM_PayTableDraw(benchmark::State& state) {
  engine::BetManager bets;
  bets.setPayTable(payTable());
  for (auto _ : state) benchmark::DoNotOptimize(bets.makeQuintarelsBet(10));
}

// A percentile of the frames, in microseconds.
double percentile(std::vector<double> frames, double p) {
  if (frames.empty()) return 0;
  std::sort(frames.begin(), frames.end());
  return frames[std::min(frames.size() - 1, static_cast<std::size_t>(frames.size() * p))];
}


// Whole automatic cards, each from the frame it can be played until it is at rest again:
// Instascratch, the frames until the card is done and Next shows, then Next, and the
// frames until the following card can be played and what the last one showed has ended.
// Between two cards, idle frames of the new card: the machine's speed for memory-bound
// work swings by as much as 2x for a tenth of a second or longer, so the baseline is
// sampled in among the cards, not in a stretch of its own.
struct AutoCardFrames {
  std::vector<FrameCost> card, idle;
};
AutoCardFrames autoCardFrames(int cards, int idlePerCard) {
  auto& s = cardScene();
  platform::Display::instance().touch(platform::TouchPhase::Ended, 500, 300);
  AutoCardFrames frames;
  auto runUntil = [&](auto done) {
    for (int i = 0; i < 60 * 60 && !done(); ++i) frames.card.push_back(timedFrame());
  };
  for (int c = 0; c < cards; ++c) {
    runUntil([&] { return !s.play.cardLoading && s.play.scratchLabelText != tinselpark::NEXT_BUTTON_TEXT; });
    runUntil(bench::atRest);
    for (int i = 0; i < idlePerCard; ++i) frames.idle.push_back(timedFrame());
    s.scratchButtonTouchUp();
    runUntil([&] { return s.play.scratchLabelText == tinselpark::NEXT_BUTTON_TEXT; });
    s.scratchButtonTouchUp();
  }
  return frames;
}

void BM_AutoCardFrameP99(benchmark::State& state) {
  AutoCardFrames frames;
  for (auto _ : state) frames = bench::brief() ? autoCardFrames(1, 10) : autoCardFrames(10, 50);
  auto of = [](const std::vector<FrameCost>& f, double FrameCost::*what) {
    std::vector<double> v;
    for (const auto& c : f) v.push_back(c.*what);
    return v;
  };
  state.counters["p50_cpu_us"] = percentile(of(frames.card, &FrameCost::cpu), 0.5);
  state.counters["p99_cpu_us"] = percentile(of(frames.card, &FrameCost::cpu), 0.99);
  state.counters["p99_wall_us"] = percentile(of(frames.card, &FrameCost::wall), 0.99);
  state.counters["frames"] = static_cast<double>(frames.card.size());
  state.counters["idle_p50_cpu_us"] = percentile(of(frames.idle, &FrameCost::cpu), 0.5);
  state.counters["idle_p99_cpu_us"] = percentile(of(frames.idle, &FrameCost::cpu), 0.99);
  state.counters["idle_p99_wall_us"] = percentile(of(frames.idle, &FrameCost::wall), 0.99);
}

// The sample configuration with every list repeated `times` times.
std::string scaledConfig(int times) {
  std::ifstream in(std::string(TP_SOURCE_DIR) + "/data/config.json");
  std::stringstream text;
  text << in.rdbuf();
  Value config = platform::parseJson(text.str());
  for (auto& [key, v] : config.items()) {
    if (!v.is_array()) continue;
    Value once = v;
    for (int i = 1; i < times; ++i)
      for (const Value& item : once) v.push_back(item);
  }
  return config.dump();
}

// The sample's processing at 1x and at 10x in short turns of about the same time (a few
// milliseconds), so that both sizes see the machine in the same states. Each turn starts
// with one untimed processing, so that what a timed one replaces (and frees) is of its
// own size and the caches hold its own data.
void BM_ConfigProcessing(benchmark::State& state) {
  const std::string texts[2] = {scaledConfig(1), scaledConfig(10)};
  const int perTurn[2] = {10, 1};
  engine::requireModule(tinselpark::kQuintarelsApplicationModule);
  engine::requireModule(engine::kConfigManagerModule);
  tinselpark::QuintarelsApplication app;
  double spent[2] = {0, 0};
  for (auto _ : state)
    for (int i = 0; i < 2; ++i) {
      auto process = [&] {
        engine::ConfigManager::processParams(platform::parseJson(texts[i]));
        app.processConfig();
      };
      process();
      double t0 = threadMicros();
      for (int k = 0; k < perTurn[i]; ++k) process();
      spent[i] += threadMicros() - t0;
    }
  for (int i = 0; i < 2; ++i) spent[i] /= static_cast<double>(state.iterations()) * perTurn[i] * 1000;
  state.counters["1x_ms"] = spent[0];
  state.counters["10x_ms"] = spent[1];
  state.counters["10x_bytes"] = static_cast<double>(texts[1].size());
}

// A player with 1,000 collection items: 20 collections of 50.
engine::User& collector() {
  static engine::User* user = [] {
    cardScene();  // the documents folder and the modules
    engine::requireModule(engine::kPlayerSavesModule);
    auto u = std::make_unique<tinselpark::ScratchCardUser>();
    u->setUserId("7");
    for (int c = 0; c < 20; ++c)
      for (int i = 0; i < 50; ++i) u->addCollectionItem("collection_" + std::to_string(c), "item_" + std::to_string(i));
    engine::globalAppUser = std::move(u);
    return engine::globalAppUser.get();
  }();
  return *user;
}

void BM_SaveUserToDisk(benchmark::State& state) {
  auto& u = collector();
  for (auto _ : state) engine::PlayerSaves::saveUserToDisk(&u);
}

// What an atomic write of the bytes saveUserToDisk writes costs alone, as durable as the save's.
void BM_AtomicWrite(benchmark::State& state) {
  auto& u = collector();
  engine::PlayerSaves::saveUserToDisk(&u);
  std::string path = platform::files::documentsFolder() + "/baseline.dat";
  std::string bytes = platform::files::read("", engine::USER_DATA_FILENAME).value_or("");
  for (auto _ : state) {
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0)
      state.SkipWithError("cannot write the baseline file");
    ::close(fd);
    std::rename(temp.c_str(), path.c_str());
    // The rename is kept across a power cut only once the folder is synced, as the save does.
    int folder = ::open(platform::files::documentsFolder().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || ::fsync(folder) != 0) state.SkipWithError("cannot sync the baseline's folder");
    if (folder >= 0) ::close(folder);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(BM_Stamp);
BENCHMARK(BM_MemsetRows);
BENCHMARK(BM_RevealTest);
BENCHMARK(BM_CardFrames)->Iterations(bench::brief() ? 1 : 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomInt);
BENCHMARK(BM_PayTableDraw);
BENCHMARK(BM_AutoCardFrameP99)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigProcessing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomicWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveUserToDisk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  pid_t display = xvfb::startOrSay("card_bench");
  if (display < 0) return 1;
  if (!gameWindow().window) {
    std::cerr << "card_bench: no window on the X server\n";
    xvfb::stop(display);
    return 1;
  }
  platform::setLogMuted(true);
  bench::RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  const std::string in = " (" + gameWindow().rendererName + ")";
  const std::string frames = "BM_CardFrames/iterations:" + std::to_string(bench::brief() ? 1 : 5);
  bench::ratioRow(r, "coin stamp / memset of its rows", "BM_Stamp", "BM_MemsetRows", 4, "ns");
  bench::ratioRow(r, "reveal test per move / stamp", "BM_RevealTest", "BM_Stamp", 0, "ns");
  bench::ratioRow(r, ("scratching frame / idle frame, process CPU" + in).c_str(), frames + ":scratching_cpu_ms",
                  frames + ":idle_cpu_ms", 1.5, "ms");
  bench::ratioRow(r, ("scratching frame / idle frame, wall time" + in).c_str(), frames + ":scratching_wall_ms",
                  frames + ":idle_wall_ms", 0, "ms");
  bench::ratioRow(r, "pay-table draw / randomInt", "BM_PayTableDraw", "BM_RandomInt", 5, "ns");
  bench::ratioRow(r, ("auto card p99 frame / idle p99 frame, process CPU" + in).c_str(),
                  "BM_AutoCardFrameP99/iterations:1:p99_cpu_us", "BM_AutoCardFrameP99/iterations:1:idle_p99_cpu_us", 2,
                  "us");
  bench::ratioRow(r, ("auto card p99 frame / idle p99 frame, wall time" + in).c_str(),
                  "BM_AutoCardFrameP99/iterations:1:p99_wall_us", "BM_AutoCardFrameP99/iterations:1:idle_p99_wall_us",
                  0, "us");
  bench::ratioRow(r, "config processing 10x / 1x", "BM_ConfigProcessing:10x_ms", "BM_ConfigProcessing:1x_ms", 12, "ms");
  bench::ratioRow(r, "saveUserToDisk 1000 items / atomic write", "BM_SaveUserToDisk:real", "BM_AtomicWrite:real", 2,
                  "us");
  if (engine::sceneManager) engine::sceneManager->endCurrent();
  engine::sceneManager.reset();
  platform::Display::instance().reset();
  gameWindow().renderer.reset();
  gameWindow().window.reset();
  platform::sdl::fonts::closeAll();
  xvfb::stop(display);
  std::error_code ignored;
  fs::remove_all(kDocuments, ignored);
  benchmark::Shutdown();
  return 0;
}
