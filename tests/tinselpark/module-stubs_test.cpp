// The two modules that no load list names: they load on request and do nothing.
#include "../game-engine/fresh-start.h"
#include "game-engine/ui/loading-screen.h"
#include "game-engine/ui/remote-image.h"
#include "tinselpark/manifest-manager.h"

class ModuleStubs : public enginetest::FreshStart {};

TEST_F(ModuleStubs, ManifestManagerLoadsItsModulesAndDoesNothing) {
  engine::requireModule(tinselpark::kManifestManagerModule);
  EXPECT_EQ(engine::moduleLoadOrder(), (std::vector<std::string>{"tinselpark/manifest-manager",
                                                                  "tinselpark/card-factory",
                                                                  "tinselpark/card-mastery"}));
  tinselpark::checkVersion("cards", 3);
  tinselpark::retreiveManifestFromServer("cards.json");
  tinselpark::getManifestData("cards.json");
  tinselpark::saveManifestFile("cards");
  EXPECT_EQ(tinselpark::getManifestFileFromDisk("anything"), (std::pair<std::string, int>{"test", 123}));
}

TEST_F(ModuleStubs, RemoteImageLeavesTheFullLoadingCoverInPlace) {
  engine::requireModule(engine::kLoadingScreenModule);
  engine::requireModule(engine::kRemoteImageModule);
  auto stage = platform::display::newGroup();
  auto cover = engine::remote_image::newLoadingScreenWithOptions({.group = stage});
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->message, "Loading");
  cover->remove();
  EXPECT_TRUE(engine::remote_image::LoadingScreen().group.alive());
  auto full = engine::newLoadingScreenWithOptions({.group = stage, .message = "Wait"});
  EXPECT_EQ(full->message, "Wait");
  full->remove();
}
