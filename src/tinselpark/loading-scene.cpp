#include "tinselpark/loading-scene.h"

#include "game-engine/device-helpers.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace {
class LoadingScene : public platform::Scene {
 public:
  void onCreate(const platform::Value&) override {
    namespace display = platform::display;
    auto picture = display::newImage(LOADING_IMAGE, {group(), {}});
    if (auto p = picture.lock()) p->setPosition(engine::viewWidth / 2, engine::viewHeight / 2);
    display::TextOptions t;
    t.text = "Loading...";
    t.top = engine::viewHeight * 3 / 4;
    t.width = engine::viewWidth;
    t.align = platform::TextAlign::Center;
    t.group = group();
    display::newText(t);
  }
};

void load() {
  platform::SceneRegistry::add("tinselpark/loading-scene", [] { return std::make_unique<LoadingScene>(); });
}
}  // namespace

constinit const engine::Module kLoadingSceneModule{"tinselpark/loading-scene", {}, &load};

}  // namespace tinselpark
