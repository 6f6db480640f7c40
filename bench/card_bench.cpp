// Card play's costs, each as a ratio against a baseline of the same run:
//   stamp        one 96 x 96 coin stamp / a row-wise memset of the same 96 rows
//   reveal       the per-move symbol test / one stamp (it never looks at the cover's pixels)
//   frame        a card-scene frame while scratching / the same scene's idle frame (CPU only)
//   draw         a pay-table draw with the log muted / randomInt(1, 1000000) alone
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/bet-manager.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/modules.h"
#include "platform/core/log.h"
#include "platform/core/loop.h"
#include "platform/core/random.h"
#include "platform/display/display-api.h"
#include "platform/display/scratch-mask.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/files.h"
#include "platform/system/image-decoder.h"
#include "tinselpark/card-scene.h"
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

// The card scene shown headless at 960 x 640 with the generated art, a card bought.
tinselpark::CardScene& cardScene() {
  static tinselpark::CardScene* scene = [] {
    fs::path docs = fs::temp_directory_path() / ("tp-bench-" + std::to_string(::getpid()));
    platform::files::setDocumentsFolder(docs.string());
    platform::loop().reset();
    engine::resetModules();
    engine::requireModule(tinselpark::kCardSceneModule);
    auto& d = platform::Display::instance();
    d.reset();
    engine::viewWidth = engine::realViewWidth = 960;
    engine::viewHeight = engine::realViewHeight = 640;
    d.setScreen(960, 640, 960, 640);
    d.setImageDecoder(std::make_shared<platform::BufferImageDecoder>());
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
    benchmark::DoNotOptimize(tinselpark::markSymbolsAt(s.valueText, p[i], p[i + 1]));
    i = (i + 2) % p.size();
  }
}

void frame(bool scratching, benchmark::State& state) {
  auto& s = cardScene();
  auto p = stampPoints();
  std::size_t i = 0;
  for (auto _ : state) {
    if (scratching) {
      platform::Display::instance().touch(platform::TouchPhase::Moved, p[i], p[i + 1]);
      i = (i + 2) % p.size();
    }
    platform::loop().runFrame(1000.0 / 60);
    benchmark::DoNotOptimize(platform::Display::instance().paintList());
  }
  benchmark::DoNotOptimize(s.cardBought);
}
void BM_IdleFrame(benchmark::State& state) { frame(false, state); }
void BM_ScratchingFrame(benchmark::State& state) { frame(true, state); }

void BM_RandomInt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::randomInt(1, 1000000));
}

void BM_PayTableDraw(benchmark::State& state) {
  engine::BetManager bets;
  bets.setPayTable(payTable());
  platform::setLogMuted(true);
  for (auto _ : state) benchmark::DoNotOptimize(bets.makeQuintarelsBet(10));
  platform::setLogMuted(false);
}

BENCHMARK(BM_Stamp);
BENCHMARK(BM_MemsetRows);
BENCHMARK(BM_RevealTest);
BENCHMARK(BM_IdleFrame);
BENCHMARK(BM_ScratchingFrame);
BENCHMARK(BM_RandomInt);
BENCHMARK(BM_PayTableDraw);

// Keeps each benchmark's CPU time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* name, const char* a, const char* b, double target) {
    if (!reporter.cpu.count(a) || !reporter.cpu.count(b) || reporter.cpu[b] <= 0) return;
    double r = reporter.cpu[a] / reporter.cpu[b];
    std::cout << name << ": " << r << "x" << (target > 0 ? " (target at most " + std::to_string(target).substr(0, 3) + "x)" : "")
              << "\n";
  };
  ratio("stamp / memset of its rows", "BM_Stamp", "BM_MemsetRows", 4);
  ratio("reveal test per move / stamp", "BM_RevealTest", "BM_Stamp", 0);
  ratio("scratching frame / idle frame", "BM_ScratchingFrame", "BM_IdleFrame", 1.5);
  ratio("pay-table draw / randomInt", "BM_PayTableDraw", "BM_RandomInt", 5);
  if (engine::sceneManager) engine::sceneManager->endCurrent();
  engine::sceneManager.reset();
  benchmark::Shutdown();
  return 0;
}
