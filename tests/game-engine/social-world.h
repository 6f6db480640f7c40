#pragma once
// What the social tests share: the maker's API and the social SDK faked, analytics
// recorded, and player "7" with the session "MY-SESSION" in an application whose lobby
// and loading scenes are empty test scenes. Set up after the fixture's fresh start, whose
// reset at the end takes it all down again (the modules it loads own what it sets).
#include <memory>
#include <string>

#include "game-engine/api-manager.h"
#include "game-engine/application.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/player-saves.h"
#include "game-engine/request-manager.h"
#include "game-engine/track.h"
#include "game-engine/ui/ui.h"
#include "game-engine/user-defaults.h"
#include "game-engine/user.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/dialogs.h"
#include "platform/system/http.h"
#include "services/analytics.h"
#include "services/registry.h"
#include "services/social-network.h"
#include "test-app.h"

namespace enginetest {

inline const std::string kMakerHost = "https://api.maker.test/v1/";
inline const std::string kMakerServerRoot = "https://game.maker.test";

class SocialTestApp : public TestApp {
 public:
  std::string loadingScenePath() const override { return "test/loading"; }
  std::string welcomeScenePath() const override { return "test/welcome"; }
  std::string loadingImage() const override { return "loading.png"; }
};

struct SocialWorld {
  void setUp() {
    for (const engine::Module* m : {&engine::kFacebookManagerModule, &engine::kUiModule, &engine::kApiManagerModule,
                                    &engine::kPlayerSavesModule, &engine::kTrackModule, &engine::kUserModule,
                                    &engine::kRequestManagerModule})
      engine::requireModule(*m);
    auto fake = std::make_unique<platform::http::FakeTransport>();
    transport = fake.get();
    platform::http::setTransport(std::move(fake));
    engine::RequestManager::serverRoot = [](std::string_view name) {
      if (name == "HOST_NAME") return kMakerHost;
      if (name == "SERVER_ROOT") return kMakerServerRoot;
      return std::string();
    };
    sdk = services::set<services::SocialNetwork>(std::make_unique<services::FakeSocialNetwork>());
    analytics = services::set<services::Analytics>(std::make_unique<services::FakeAnalytics>());
    engine::UserDefaults::setValue(engine::UserDefaults::SESSION_TOKEN_KEY, "MY-SESSION");
    engine::globalAppUser = std::make_unique<engine::User>();
    engine::globalAppUser->setUserId("7");
    engine::apiManager = std::make_unique<engine::ApiManager>();
    engine::application = std::make_unique<SocialTestApp>();
    for (const char* path : {"test/scene", "test/lobby", "test/loading"})
      platform::SceneRegistry::add(path, [] { return std::make_unique<platform::Scene>(); });
    engine::sceneManager = std::make_unique<platform::SceneManager>(0);
  }

  services::FakeSocialNetwork* sdk = nullptr;
  services::FakeAnalytics* analytics = nullptr;
  platform::http::FakeTransport* transport = nullptr;
};

}  // namespace enginetest
