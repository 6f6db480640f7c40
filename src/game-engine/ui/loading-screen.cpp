/*
 * Builds a covering screen from display objects and takes it down through one group. Picture,
 * touch cover and message share a group and layer, so removing the group clears them together. The
 * cover and then the text are brought to the front, which leaves the message readable above the
 * dimming.
 */
#include "game-engine/ui/loading-screen.h"

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;

constinit const Module kLoadingScreenModule{"game-engine/ui/loading-screen", {&kDeviceHelpersModule}, nullptr};

void LoadingScreen::init(const std::optional<std::string>& image, const platform::Handle<platform::Group>& caller,
                         const std::optional<std::string>& msg, const platform::LayerRef& onLayer) {
  group = display::newGroup();
  layer = onLayer ? onLayer : display::layer(LOADING_LAYER);
  if (image) {
    auto picture = display::newImage(*image, {group, layer});
    // Positions are centres, so half the picture's own height puts its top edge at y 0: a picture
    // 300 high is centred at 150.
    if (auto p = picture.lock()) p->setPosition(viewWidth / 2, p->height() / 2);
  }
  auto cover = display::newRect(0, 0, viewWidth, viewHeight + 2, {group, layer});
  if (auto c = cover.lock()) {
    c->setColor(0, 0, 0, 80);
    // Returning true marks the touch as handled, which keeps it from whatever lies under the
    // cover.
    c->setTouchHandler([](const platform::TouchEvent&) {
      platform::log("eat touch");
      return true;
    });
    c->toFront();
  }
  message = msg.value_or("Loading");
  display::TextOptions t;
  t.text = message;
  t.font = APP_MAIN_FONT.value_or("");
  if (fontSize) t.size = *fontSize;
  t.left = 0;
  t.top = viewHeight * 2 / 3;
  t.width = viewWidth;
  t.height = 100;
  t.align = platform::TextAlign::Center;
  t.group = group;
  t.layer = layer;
  messageText = display::newText(t);
  if (auto text = messageText.lock()) text->toFront();
  if (auto g = caller.lock()) g->insert(group);
}

void LoadingScreen::remove(const platform::Handle<platform::Group>&) {
  if (auto g = group.lock()) g->remove();
  // Clearing the handle makes a repeated call find nothing to lock.
  group = {};
}

std::unique_ptr<LoadingScreen> newLoadingScreenWithOptions(const LoadingScreenOptions& o) {
  auto screen = std::make_unique<LoadingScreen>();
  screen->init(o.image, o.group, o.message, o.layer);
  return screen;
}

}  // namespace engine
