// The coin store as a player opens it from the lobby, drawn in a window against the
// development server; the frame is kept under <build>/test-artifacts. Over the lobby, a
// still store presents no frame while the lobby beneath keeps moving.
#include <gtest/gtest.h>

#include <filesystem>

#include "build-paths.h"
#include "dev-server.h"
#include "entry.h"
#include "game-run.h"
#include "game-engine/application.h"
#include "platform/backend/sdl/frame-judge.h"
#include "platform/backend/sdl/video.h"
#include "platform/backend/shared/program.h"
#include "platform/core/loop.h"
#include "platform/display/display.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "artefacts.h"
#include "process-state.h"
#include "temp-folder.h"
#include "tinselpark/lobby-scene.h"
#include "tinselpark/quintarels-application.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

using visualtest::artefacts;

// The program's settings in the folder, against the server.
void writeSettings(const TempFolder& folder, const devserver::DevServer& server) {
  // The server must be started before this call, since its port goes into the settings. The vault
  // lies in the temporary folder too, which keeps a run's stored data apart from other runs.
  fs::create_directories(folder.path);
  Value settings = gametest::developmentSettings(server.port());
  settings["protected_storage"] = folder / "vault.json";
  // A failed ASSERT returns from this helper only; the calling test carries on with the failure
  // recorded.
  ASSERT_TRUE(platform::files::writeAtomic(folder / "settings.json", settings.dump()));
}

// The configuration comes from the source tree, so the expected pack count and default pack below
// depend on data/config.json.
devserver::Options sampleServer() {
  devserver::Options o;
  o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
  return o;
}

TEST(CoinStoreDrawn, TheLobbysCoinsButtonSlidesTheStoreIn) {
  devserver::DevServer server(sampleServer());
  ASSERT_TRUE(server.start());
  TempFolder folder{"coin-store-drawn"};
  writeSettings(folder, server);
  // The lobby is up after about three seconds; the coins button stands at (100, 598) in the footer.
  std::string script = R"({"t": 3.5, "phase": "began", "x": 100, "y": 598})"
                       "\n"
                       R"({"t": 3.6, "phase": "ended", "x": 100, "y": 598})"
                       "\n";
  // One JSON object a line: a press at 3.5 s and its release at 3.6 s on the same point.
  ASSERT_TRUE(platform::files::writeAtomic(folder / "touches.jsonl", script));

  testsupport::resetProcessState();
  std::string shot = (artefacts() / "coin-store.png").string();
  // Kept in a lambda so that a failed ASSERT leaves only the lambda, and the end callback still
  // goes on to entryEnd.
  auto checkEnd = [] {
    ASSERT_EQ(engine::sceneManager->currentPath(), "tinselpark/lobby-scene");
    auto store = tinselpark::lobbyStore();
    ASSERT_TRUE(store && store->hasView());
    EXPECT_EQ(store->packages.size(), 6u);
    EXPECT_EQ(store->group.lock()->y(), 0) << "slid in";
    EXPECT_EQ(store->purchaseIndexSelected, std::optional<std::size_t>(3)) << "the configuration's default pack";
  };
  // Five seconds leave 1.4 s after the release at 3.6 s for the store to slide in before the run
  // ends and the checks read its position.
  int rc = platform::runProgram({"--run-for", "5", "--settings", folder / "settings.json", "--documents",
                                 folder / "documents", "--touch-script", folder / "touches.jsonl", "--screenshot",
                                 shot},
                                [](const platform::ProgramOptions&) {
                                  tinselpark::loadEntryModule();
                                  tinselpark::entryMain();
                                },
                                [&] {
                                  // The run's end lets go of the program: read it first.
                                  checkEnd();
                                  tinselpark::entryEnd();
                                });
  EXPECT_EQ(rc, 0);
  auto image = platform::loadImageFile(shot);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 960);
  testsupport::endRun();
}

// A headless run on the virtual clock whose frames are judged and drawn off screen as a
// window's are: the lobby's sparkles pulse and its chest shines beneath the store.
TEST(CoinStoreDrawn, AStillStorePresentsNoFrameWhileTheLobbyBeneathMoves) {
  devserver::DevServer server(sampleServer());
  ASSERT_TRUE(server.start());
  TempFolder folder{"coin-store-still"};
  writeSettings(folder, server);

  // Each of the three builds on the one before: the renderer draws through the canvas, and the
  // judge works with the renderer. They are therefore released in the opposite order.
  std::unique_ptr<platform::sdl::Canvas> canvas;
  std::unique_ptr<platform::sdl::TreeRenderer> renderer;
  std::unique_ptr<platform::sdl::FrameJudge> judge;
  platform::ListenerId drawer = 0, watch = 0;
  // A time of -1 means that the stage has not been reached; the times are the loop's milliseconds.
  double openedAt = -1, stillFrom = -1, unjudgedFrom = -1;
  std::uint64_t frames = 0, still = 0, unjudged = 0;
  bool slidIn = false;
  // Called every frame, this moves through four stages: open the store, wait 1500 ms for the
  // slide, count frames for 10000 ms with the judge, then for 1000 ms without it. That is about
  // 12.5 s after the opening, well inside the 60 s limit.
  auto step = [&](double) {
    auto& loop = platform::loop();
    const auto& scenes = engine::sceneManager;
    if (openedAt < 0) {
      // The store is opened only once the lobby is the current scene with no change pending or
      // under way.
      if (!scenes || scenes->currentPath() != tinselpark::LOBBY_SCENE_PATH || scenes->pending() ||
          scenes->transitioning())
        return;
      tinselpark::openStore();
      openedAt = loop.nowMs();
    } else if (stillFrom < 0 && loop.nowMs() >= openedAt + 1500) {
      auto store = tinselpark::lobbyStore();
      slidIn = store && store->hasView() && store->group.lock()->y() == 0;
      // The loop's counter keeps running, so its value is noted here and subtracted at the end of
      // the stage. The slide's own frames stay out of the count.
      stillFrom = loop.nowMs(), frames = loop.framesToDraw();
    } else if (stillFrom >= 0 && unjudgedFrom < 0 && loop.nowMs() >= stillFrom + 10000) {
      still = loop.framesToDraw() - frames;
      judge.reset();  // from here every change draws
      unjudgedFrom = loop.nowMs(), frames = loop.framesToDraw();
    } else if (unjudgedFrom >= 0 && loop.nowMs() >= unjudgedFrom + 1000) {
      unjudged = loop.framesToDraw() - frames;
      // Ends the run early; without it the program would go on until its 60 s are over.
      platform::requestQuit();
    }
  };
  testsupport::resetProcessState();
  int rc = platform::runProgram(
      {"--headless", "--run-for", "60", "--settings", folder / "settings.json", "--documents", folder / "documents"},
      [&](const platform::ProgramOptions&) {
        tinselpark::loadEntryModule();
        tinselpark::entryMain();
        auto& display = platform::Display::instance();
        const auto& screen = *display.screenViewport();
        canvas = platform::sdl::Canvas::create(static_cast<int>(screen.pixelWidth), static_cast<int>(screen.pixelHeight));
        ASSERT_TRUE(canvas);
        renderer = std::make_unique<platform::sdl::TreeRenderer>(canvas->renderer());
        judge = std::make_unique<platform::sdl::FrameJudge>(*renderer, display);
        // Drawing happens in the Input phase, at the start of a frame, and so carries out the
        // decision made for the frame before.
        drawer = platform::loop().addPhaseHandler(platform::Phase::Input, [&](double) {
          if (platform::loop().drawThisFrame()) renderer->render(platform::Display::instance());
        });
        watch = platform::loop().addPhaseHandler(platform::Phase::Render, step);
      },
      [&] {
        // The handlers hold references to the renderer and to this test's local variables, so they
        // are removed before any of those go away.
        platform::loop().removePhaseHandler(drawer);
        platform::loop().removePhaseHandler(watch);
        judge.reset();
        renderer.reset();
        canvas.reset();
        tinselpark::entryEnd();
      });
  testsupport::endRun();
  EXPECT_EQ(rc, 0);
  // Checked before the counts, because a run that never reached the last stage would leave still
  // at 0 and seem to pass that check.
  ASSERT_GE(unjudgedFrom, 0) << "the store did not open over the lobby";
  EXPECT_TRUE(slidIn);
  EXPECT_EQ(still, 0u);
  // The loop runs 60 frames a second, so 1000 ms gives about 60; the limit of 55 leaves room for
  // the edges of the interval.
  EXPECT_GE(unjudged, 55u) << "the lobby beneath changes every frame";
}

}  // namespace
