// The coin store as a player opens it from the lobby, drawn in a window against the
// development server; the frame is kept under <build>/test-artifacts.
#include <gtest/gtest.h>

#include <filesystem>

#include "build-paths.h"
#include "dev-server.h"
#include "entry.h"
#include "game-run.h"
#include "game-engine/application.h"
#include "platform/backend/shared/program.h"
#include "platform/system/files.h"
#include "platform/system/image-buffer.h"
#include "artefacts.h"
#include "process-state.h"
#include "temp-folder.h"
#include "tinselpark/lobby-scene.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

using visualtest::artefacts;

TEST(CoinStoreDrawn, TheLobbysCoinsButtonSlidesTheStoreIn) {
  devserver::Options o;
  o.configPath = std::string(TP_SOURCE_DIR) + "/data/config.json";
  devserver::DevServer server(o);
  ASSERT_TRUE(server.start());
  TempFolder folder{"coin-store-drawn"};
  fs::create_directories(folder.path);
  Value settings = gametest::developmentSettings(server.port());
  settings["protected_storage"] = folder / "vault.json";
  ASSERT_TRUE(platform::files::writeAtomic(folder / "settings.json", settings.dump()));
  // The lobby is up after about three seconds; the coins button stands at (100, 598) in the footer.
  std::string script = R"({"t": 3.5, "phase": "began", "x": 100, "y": 598})"
                       "\n"
                       R"({"t": 3.6, "phase": "ended", "x": 100, "y": 598})"
                       "\n";
  ASSERT_TRUE(platform::files::writeAtomic(folder / "touches.jsonl", script));

  testsupport::resetProcessState();
  std::string shot = (artefacts() / "coin-store.png").string();
  auto checkEnd = [] {
    ASSERT_EQ(engine::sceneManager->currentPath(), "tinselpark/lobby-scene");
    auto store = tinselpark::lobbyStore();
    ASSERT_TRUE(store && store->hasView());
    EXPECT_EQ(store->packages.size(), 6u);
    EXPECT_EQ(store->group.lock()->y(), 0) << "slid in";
    EXPECT_EQ(store->purchaseIndexSelected, std::optional<std::size_t>(3)) << "the configuration's default pack";
  };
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

}  // namespace
