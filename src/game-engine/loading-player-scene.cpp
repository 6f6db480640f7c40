/*
 * Registers a scene that waits for a log-in to finish. Creating it starts a spinner whose callback
 * polls for the result, and then requests the profile. Success is tested before cancellation, and
 * either outcome stops the spinner before another scene is shown.
 */
#include "game-engine/loading-player-scene.h"

#include <memory>

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/facebook-manager.h"
#include "game-engine/ui/spinner.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"

namespace engine {

namespace display = platform::display;

namespace {

class LoadingPlayerScene : public platform::Scene {
 public:
  void onCreate(const platform::Value&) override {
    if (!SLOTS_BACKGROUND_IMAGE.empty()) {
      if (auto bg = display::newImage(SLOTS_BACKGROUND_IMAGE, {group(), {}}).lock())
        bg->setPosition(viewWidth / 2, bg->contentHeight() / 2);
    }
    spinner_ = std::make_unique<Spinner>();
    // The callback captures this, so the spinner must not outlive the scene's use of it; onEnd
    // stops it however the scene is left.
    spinner_->start("", group(), 0.1, 45, [this] { poll(); });
    display::TextOptions t;
    t.text = "Logging in...";
    t.size = 16;
    t.left = 0;
    t.top = viewHeight / 2 - 10;
    t.width = viewWidth;
    t.align = platform::TextAlign::Center;
    t.color = {255, 255, 255, 255};
    t.group = group();
    display::newText(t);
    FacebookManager::getFacebookProfile();
  }
  void onEnd() override { stop(); }

 private:
  // spinner_ is not reset here, because poll runs inside the spinner's own callback and would
  // destroy the spinner during that call. As it stays set, onEnd calls remove again after poll has
  // done so.
  void stop() {
    if (spinner_) spinner_->remove();
  }
  void poll() {
    // A stored link wins over a cancel flag left from before.
    if (playerLoginComplete) {
      stop();
      // The link may have sent the player to the lobby itself: once is enough.
      if (sceneManager && !sceneManager->pending() && application) sceneManager->show(application->lobbyScenePath());
      return;
    }
    if (FacebookManager::isPlayerLoadCanceled()) {
      // The session is ended before the welcome scene appears, so the player starts there logged
      // out.
      FacebookManager::logoutFacebook();
      stop();
      if (sceneManager && application) sceneManager->show(application->welcomeScenePath());
    }
  }

  std::unique_ptr<Spinner> spinner_;
};

void load() {
  // The factory builds a new scene on each call, so no spinner is carried over from an earlier
  // wait.
  platform::SceneRegistry::add(LOADING_PLAYER_SCENE, [] { return std::make_unique<LoadingPlayerScene>(); });
}

}  // namespace

constinit const Module kLoadingPlayerSceneModule{LOADING_PLAYER_SCENE, {&kSpinnerModule}, &load};

}  // namespace engine
