// The two modules that no load list names: they load on request and do nothing.
#include "../game-engine/fresh-start.h"
#include "game-engine/ui/loading-screen.h"
#include "game-engine/ui/remote-image.h"
#include "tinselpark/manifest-manager.h"

// Loads two modules by request and calls into them to show that they work as harmless stubs. The
// first test reads the module load order and then calls the manifest functions; the second sets
// the cover of remote_image beside the full loading cover, whose maker has the same name.
class ModuleStubs : public enginetest::FreshStart {};

TEST_F(ModuleStubs, ManifestManagerLoadsItsModulesAndDoesNothing) {
  engine::requireModule(tinselpark::kManifestManagerModule);
  const auto& order = engine::moduleLoadOrder();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "tinselpark/manifest-manager");
  // A module that is not in the list gets the position order.size(). That is why card-mastery is
  // also checked against the size: missing, it would still come after card-factory.
  auto pos = [&](const char* p) { return std::find(order.begin(), order.end(), p) - order.begin(); };
  EXPECT_LT(pos("tinselpark/card-factory"), pos("tinselpark/card-mastery"));
  EXPECT_LT(pos("tinselpark/card-mastery"), static_cast<std::ptrdiff_t>(order.size()));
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
  // Made after the remote image module has loaded, so a cover replaced by that module's own would
  // not show "Wait".
  auto full = engine::newLoadingScreenWithOptions({.group = stage, .message = "Wait"});
  EXPECT_EQ(full->message, "Wait");
  full->remove();
}
