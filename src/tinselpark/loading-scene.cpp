/*
 * Draws a centred picture with a line of text under it and sets the application's connect sequence
 * going, all within onCreate. The scene keeps no state of its own and has no further step.
 */
#include "tinselpark/loading-scene.h"

#include "game-engine/application-globals.h"
#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "platform/display/display-api.h"
#include "platform/scene/scene-manager.h"
#include "platform/system/device.h"
#include "tinselpark/quintarels-application.h"

namespace tinselpark {

namespace {
class LoadingScene : public platform::Scene {
 public:
  void onCreate(const platform::Value&) override {
    namespace display = platform::display;
    auto picture = display::newImage(LOADING_IMAGE, {group(), {}});
    if (auto p = picture.lock()) p->setPosition(engine::viewWidth / 2, engine::viewHeight / 2);
    // Returns at once; the sequence goes on in its replies.
    if (engine::application) engine::application->connect();
    const std::string& model = platform::device::facts().model;
    bool iPad = model == "iPad" || model == "iPad Simulator";
    display::TextOptions t;
    t.text = "Loading...";
    t.font = engine::APP_MAIN_FONT.value_or("");
    t.size = 16;
    t.left = 0;
    // The text's box starts 166 below the middle on an iPad or its simulator and 120 below it on
    // other models: in a view 1000 high, at 666 or at 620. It spans the whole width, so the
    // centred text stands in the middle.
    t.top = engine::viewHeight / 2 + (iPad ? 166 : 120);
    t.width = engine::viewWidth;
    t.height = 70;
    t.align = platform::TextAlign::Center;
    t.color = {255, 255, 255, 255};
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
