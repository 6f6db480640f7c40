/*
 * Sets up, animates and closes a modal view on a layer borrowed from the popup manager. initBase
 * must run first, since the animations and doClose work on the layer and group it creates. Tweens
 * and the timer started here carry the view's owner id, which lets doClose cancel them together
 * before the layer is handed back. The same view object is kept alive by its group, so removing
 * the group also ends that hold.
 */
#include "game-engine/ui/popup-base.h"

#include "game-engine/application.h"
#include "game-engine/device-helpers.h"
#include "game-engine/layer-names.h"
#include "game-engine/popup-manager.h"
#include "game-engine/ui/util.h"
#include "platform/core/log.h"

namespace engine {

namespace display = platform::display;
using platform::TouchPhase;

constinit const Module kPopupBaseModule{"game-engine/ui/popup-base",
                                        {&kUiUtilModule, &kButtonModule, &kPopupManagerModule},
                                        nullptr};

namespace {

// Null while there is no application; callers then use the named popup layer and have nothing to
// release.
PopupManager* popupManager() { return application ? application->getPopupManager() : nullptr; }

}  // namespace

void PopupBase::initBase(const std::optional<std::string>& popupImage) {
  // The scene's group is used when there is one, otherwise the stage, so the view always has a
  // parent to go into.
  sceneGroup = sceneManager ? sceneManager->currentGroup() : platform::Handle<platform::Group>();
  if (!sceneGroup) sceneGroup = display::stage();
  auto g = display::newGroup();
  group = g;
  PopupManager* popups = popupManager();
  // Each layer taken here is given back by doClose, so initBase and doClose must be called in
  // pairs.
  layer = popups ? popups->getLayer() : display::layer(POPUP_LAYER);
  touchLayer = display::layer(POPUP_TOUCH_LAYER);

  popupTransparentBackground = newTranslucentBackground({.group = g, .alpha = 60, .layer = touchLayer});
  double cx = viewWidth / 2, cy = viewHeight / 2;
  if (popupImage) {
    popupBackground = display::newImage(*popupImage, {g, layer});
    if (auto bg = popupBackground.lock()) bg->setPosition(cx, cy);
  }
  display::TextOptions t;
  t.size = 20;
  t.left = 0, t.top = 0, t.width = viewWidth, t.height = viewHeight;
  t.align = platform::TextAlign::Center;
  t.group = g;
  // A text box the size of the view serves as a touch target: its handlers return true for began,
  // moved and ended alike, so no phase of a gesture passes through.
  touchTarget = display::newText(t);
  if (auto target = touchTarget.lock()) {
    auto eat = [](const platform::TouchEvent&) {
      platform::log("target eat touch");
      return true;
    };
    for (auto phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}) target->setTouchHandler(phase, eat);
  }
  if (auto gg = group.lock()) gg->setLevel(PopupManager::getLevel());
  if (auto sg = sceneGroup.lock()) sg->insert(g);
  if (popupImage) {
    editBackground = createButtonWithOptions(
        {.defaultImage = *popupImage, .over = *popupImage, .x = cx, .y = cy, .group = g, .layer = layer});
    editBackground->disableSound();
  }
  // Works only when the view is already owned by a shared_ptr; for any other object weak_from_this
  // is empty and nothing ties its life to the group.
  if (auto self = weak_from_this().lock()) keepWhile(group, self);
}

void PopupBase::animate(const std::optional<std::string>& animationType) {
  if (!layer) return;
  animated_ = true;
  double cx = viewWidth / 2, cy = viewHeight / 2;
  // Pivot and location are the same point, so the layer looks unmoved but scales about the view's
  // centre. At scale 0.2 a point 240 units from the centre is shown 48 units from it.
  layer->setPivot(cx, cy);
  layer->setLocation(cx, cy);
  auto& tweens = platform::Tweens::instance();
  if (!animationType || *animationType == PopupBaseAnimation::POP_IN) {
    layer->setScale(0.2, 0.2);
    platform::TweenOptions grow;
    grow.timeMs = 300;
    grow.easing = platform::easing::in;
    grow.owner = owner_;
    tweens.layerTo(layer, {.xScale = 1.05, .yScale = 1.05}, grow);
    platform::LayerRef weak = layer;
    platform::Handle<platform::Group> view = group;
    platform::OwnerId owner = owner_;
    // Fires once after 0.3 s, as the 300 ms growth to 1.05 ends, and settles the layer at 1.0 in
    // 50 ms. It captures handles and the owner id rather than this, so it does not touch the view
    // object.
    platform::loop().addTimer(0.3, [weak, view, owner] {
      platform::log("now shrink");
      auto l = weak.lock();
      if (!l || !view) return;  // closed: its layer may be another view's by now
      platform::TweenOptions shrink;
      shrink.timeMs = 50;
      shrink.easing = platform::easing::softInOut;
      shrink.owner = owner;
      platform::Tweens::instance().layerTo(l, {.xScale = 1.0, .yScale = 1.0}, shrink);
    }, 1, owner_);
  } else if (*animationType == PopupBaseAnimation::MOVE_UP) {
    // Starts one view height below the resting place, and the tween changes only y.
    layer->setLocation(cx, cy + viewHeight);
    platform::TweenOptions slide;
    slide.owner = owner_;
    tweens.layerTo(layer, {.y = cy}, slide);
  }
}

void PopupBase::growFromCentre() {
  if (!layer) return;
  animated_ = true;
  growLayerFromCentre(layer, 500, owner_);
}

void PopupBase::doClose() {
  // The layer goes back to the stack: the next view may get it, so its animation ends
  // here and it is left as a fresh layer would be.
  platform::loop().cancelOwner(owner_);
  // Only a layer that an animation has changed is reset, and this must happen before releaseLayer,
  // after which the layer may belong to another view.
  if (animated_ && layer) {
    layer->setScale(1, 1);
    layer->setPivot(0, 0);
    layer->setLocation(0, 0);
  }
  if (PopupManager* popups = popupManager()) popups->releaseLayer();
  if (auto g = group.lock()) g->remove();
}

// Holds the view weakly, so a button kept by the view does not keep the view alive in turn. The
// registered buttons are disabled before the action runs, because the action may close the view;
// an empty action just disables them.
ButtonAction PopupBase::closing(std::function<void()> action) {
  std::weak_ptr<PopupBase> self = weak_from_this();
  return [self, action = std::move(action)](Button&, const platform::TouchEvent&) {
    if (auto view = self.lock())
      for (auto& weak : view->closingButtons)
        if (auto b = weak.lock()) b->disable();
    if (action) action();
  };
}

}  // namespace engine
