/*
 * Shows a fraction by sliding a clip window over the fill picture instead of resizing it.
 * createProgressBar places both pictures and parks the window one bar width to the left;
 * setProgress then moves it at once and seekProgress moves it over time. Both work from the width
 * measured at creation and write the same progress field.
 */
#include "game-engine/ui/progress-bar.h"

#include <cmath>

#include "game-engine/device-helpers.h"

namespace engine {

namespace display = platform::display;

constinit const Module kProgressBarModule{"game-engine/ui/progress-bar", {&kDeviceHelpersModule}, nullptr};

std::unique_ptr<ProgressBar> createProgressBar(const std::string& background, const std::string& fillImage, double x,
                                               double y, const platform::Handle<platform::Group>& group,
                                               std::optional<double> progress, const platform::LayerRef& layer) {
  auto bar = std::make_unique<ProgressBar>();
  bar->x = std::floor(x);
  bar->y = std::floor(y);
  bar->progressBackground = display::newImage(background, {group, layer});
  auto bg = bar->progressBackground.lock();
  if (bg) {
    bg->setPosition(bar->x, bar->y);
    bar->originalWidth = bg->width();
    bar->originalHeight = bg->height();
  }
  bar->progressForeground = display::newImage(fillImage, {group, layer});
  if (auto fill = bar->progressForeground.lock()) {
    fill->setPosition(std::ceil(x), std::ceil(y));
    // Lifts the fill above the background.
    fill->setLevel(fill->level() + 4);
    double bx = bg ? bg->x() : bar->x, w = bar->originalWidth;
    // The window spans the bar width just left of the bar. For a bar 100 wide centred on x 200,
    // the bar covers 150 to 250 and the window 50 to 150, so nothing shows. A fraction of 0.4
    // shifts it by 40 to 90 to 190, which uncovers 150 to 190.
    bar->scissorRect = display::newClipRect(std::floor(bx - 3 * w / 2), 0, std::floor(bx - w / 2), viewHeight);
    fill->setClip(bar->scissorRect);
  }
  if (progress)
    bar->setProgress(*progress);
  else
    bar->progress = 0;
  return bar;
}

std::unique_ptr<ProgressBar> createProgressBarWithOptions(const ProgressBarOptions& o) {
  platform::LayerRef layer = o.layer;
  if (o.layerName) {
    layer = display::layer(*o.layerName);
    if (!layer) layer = display::createLayer(*o.layerName);
  }
  return createProgressBar(o.background, o.fillImage, o.x.value_or(viewWidth / 2), o.y.value_or(viewHeight / 2),
                           o.group, o.progress, layer);
}

void ProgressBar::setProgress(double fraction) {
  progress = fraction;
  // The shift is counted from the parked position, so repeated calls do not add up.
  if (scissorRect) scissorRect->setLocation(std::floor(originalWidth * fraction), 0);
}

// progress takes the target value at once, while the picture is still catching up. Without a
// duration the move takes 500 ms.
void ProgressBar::seekProgress(double fraction, std::optional<double> seconds) {
  progress = fraction;
  if (!scissorRect) return;
  platform::TweenOptions opt;
  opt.timeMs = seconds.value_or(0.5) * 1000;
  opt.easing = platform::easing::linear;
  platform::Tweens::instance().clipTo(scissorRect, {.x = std::floor(originalWidth * fraction), .y = 0.0}, opt);
}

int ProgressBar::getLevel() const {
  auto bg = progressBackground.lock();
  return bg ? bg->level() : 0;
}

// The background goes first because the fill's level is taken from it: over an object at level 10
// they get 11 and 15. Nothing changes unless the object and both pictures still exist.
void ProgressBar::putOver(const platform::Handle<platform::DisplayObject>& object) {
  auto o = object.lock();
  auto bg = progressBackground.lock();
  auto fill = progressForeground.lock();
  if (!o || !bg || !fill) return;
  bg->setLevel(o->level() + 1);
  fill->setLevel(bg->level() + 4);
}

// The bar holds its pictures through handles, so letting go of the object does not take them off
// the screen; this call does.
void ProgressBar::remove() {
  if (!progressBackground) return;
  if (auto bg = progressBackground.lock()) bg->remove();
  if (auto fill = progressForeground.lock()) fill->remove();
}

}  // namespace engine
