/*
 * Blocks the screen while work runs: start lays a touch-eating cover on the main layer, puts the
 * pictures and message on the loading layer one level above it, and repeats the callback from an
 * endless timer. The pieces are held by handles and one timer id, so a spinner tracks a single
 * run: call remove before starting it again. remove takes the pieces away, while the destructor
 * stops only the timer.
 */
#include "game-engine/ui/spinner.h"

#include "game-engine/application-globals.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;

constinit const Module kSpinnerModule{"game-engine/ui/spinner", {&kDeviceHelpersModule}, nullptr};

namespace {
void putOver(const std::shared_ptr<platform::DisplayObject>& o, const platform::Handle<platform::Rect>& cover) {
  if (auto c = cover.lock()) o->setLevel(c->level() + 1);
}
}  // namespace

// The timer's closure holds a bare this, so it must not outlive the spinner.
Spinner::~Spinner() { platform::loop().cancelTimer(spinnerTimer); }

bool Spinner::eatTouch(const platform::TouchEvent&) {
  platform::log("Spinner touch");
  return true;
}

void Spinner::start(const std::string& message, const platform::Handle<platform::Group>& group, double period,
                    std::optional<double> rot, std::function<void()> cb) {
  rotation = rot.value_or(10);
  auto loading = display::layer(LOADING_LAYER);

  startupTransparentBackground = display::newRect(0, 0, viewWidth, viewHeight + 2, {group, display::mainLayer()});
  if (auto cover = startupTransparentBackground.lock()) {
    cover->setColor(0, 0, 0, 60);
    cover->setTouchHandler(&Spinner::eatTouch);
    // If the group's highest level is 12, the cover gets 112, and putOver then gives the pictures
    // and the message 113.
    if (auto g = group.lock()) cover->setLevel(g->highestLevel() + 100);
  }

  startupSpinnerBackground = display::newImage(LOADING_SPINNER_BACKGROUND_IMAGE, {group, loading});
  if (auto bg = startupSpinnerBackground.lock()) {
    bg->setPosition(viewWidth / 2, viewHeight / 2);
    bg->setTouchHandler(platform::TouchPhase::Ended, &Spinner::eatTouch);
    putOver(bg, startupTransparentBackground);
  }

  // The default is written to the shared setting, so later readers see 170 too; an offset already
  // set is kept.
  if (!SPINNER_Y_OFFSET) SPINNER_Y_OFFSET = 170;
  startupSpinnerImage = display::newImage(LOADING_SPINNER_IMAGE, {group, loading});
  double imageY = viewHeight / 2 + *SPINNER_Y_OFFSET;
  if (auto img = startupSpinnerImage.lock()) {
    img->setPosition(viewWidth / 2, imageY);
    putOver(img, startupTransparentBackground);
  }

  platform::display::TextOptions t;
  t.text = message;
  t.size = 16;
  t.left = 0;
  // With a view 1024 high the image sits at 512 + 170 = 682 and the message box begins at 852.
  t.top = imageY + 170;
  t.width = viewWidth;
  t.height = 70;
  t.align = platform::TextAlign::Center;
  t.color = {255, 255, 255, 255};
  t.group = group;
  t.layer = loading;
  startupSendingTurnText = display::newText(t);
  if (auto text = startupSendingTurnText.lock()) {
    text->toFront();
    putOver(text, startupTransparentBackground);
  }

  callback = std::move(cb);

  platform::TweenOptions turn;
  turn.timeMs = 40000;
  turn.easing = platform::easing::linear;
  display::tweenBy(startupSpinnerImage, {.rotation = 12000.0}, turn);

  spinnerTimer = platform::loop().addTimer(period, [this] { update(); }, platform::kTimerEndless);
}

void Spinner::update() {
  if (callback) callback();
}

void Spinner::remove() {
  // Cancelled before the image check, so the callback stops even if the image has already gone. A
  // second call ends at that check.
  platform::loop().cancelTimer(spinnerTimer);
  auto img = startupSpinnerImage.lock();
  if (!img) return;
  img->remove();
  startupSpinnerImage = {};
  rotation.reset();
  if (auto bg = startupSpinnerBackground.lock()) bg->remove();
  startupSpinnerBackground = {};
  if (auto cover = startupTransparentBackground.lock()) cover->remove();
  if (auto text = startupSendingTurnText.lock()) text->remove();
}

std::unique_ptr<Spinner> newSpinnerWithOptions(const platform::Value& options) {
  auto s = std::make_unique<Spinner>();
  s->init(options);
  return s;
}

}  // namespace engine
