/*
 * Loads a particle system from an asset folder, places it on a layer and runs it, either until
 * told otherwise or for a set time. load comes first: before it succeeds, and again after stop,
 * system is null and the methods that drive it do nothing. prop is a separate handle to the
 * display object, so the effect can still be moved or removed once the system has been let go.
 */
#include "game-engine/ui/effect.h"

#include "game-engine/layer-names.h"
#include "game-engine/ui/util.h"
#include "platform/core/log.h"
#include "platform/display/display-api.h"

namespace engine {

namespace display = platform::display;

constinit const Module kEffectModule{"game-engine/ui/effect", {&kUiUtilModule}, nullptr};

void Effect::load(const std::string& name, double x, double y, std::optional<double> frequencyOverride,
                  const platform::LayerRef& layerIn) {
  x_ = x, y_ = y;
  std::string folder = "effects/" + name + "/";
  std::string error;
  auto config = platform::ParticleConfig::loadAsset(folder + "effect.pex", &error);
  // After a failed load both system and prop stay empty, but the point is already stored, so x()
  // and y() still answer.
  if (!config) {
    platform::log("effect not loaded", name, error);
    return;
  }
  system = platform::ParticleSystem::make(*config, folder + "particleTexture.png");
  if (frequencyOverride) system->setFrequency(*frequencyOverride);
  system->setPosition(x, y);
  platform::LayerRef layer = layerIn;
  if (!layer) layer = display::layer(CARD_EFFECTS_LAYER);
  if (!layer) layer = display::mainLayer();
  system->setLayer(layer);
  display::stage()->insert(system->handle());
  prop = system->handle();
  // shared_from_this() throws unless a shared_ptr already owns the effect, so load must not be
  // called on a plain local object or from a constructor.
  keepWhile(prop, shared_from_this());
}

void Effect::start() {
  if (!system) return;
  system->start();
  system->startEmitter();
}

void Effect::pause() {
  if (system) system->stopEmitter();
}

void Effect::stop() {
  if (!system) return;
  system->stop();
  system.reset();
}

void Effect::remove() {
  stop();
  if (auto p = prop.lock()) p->remove();
}

void Effect::setLevel(int level) {
  if (system) system->setLevel(level);
}

void Effect::startWithDuration(double seconds) {
  // The timer holds the effect weakly, so a long duration does not keep it alive after its owners
  // have let it go.
  std::weak_ptr<Effect> self = weak_from_this();
  visualEffectTimer = platform::loop().addTimer(seconds, [self] {
    if (auto e = self.lock()) e->stop();
  });
  start();
}

void Effect::startWithDurationAndPause(double seconds) {
  std::weak_ptr<Effect> self = weak_from_this();
  visualEffectTimer = platform::loop().addTimer(seconds, [self] {
    if (auto e = self.lock()) e->pause();
  });
  start();
}

// The display object's own coordinate wins, since it can be moved without this class; the stored
// one serves only when the object is gone.
double Effect::x() const {
  auto p = prop.lock();
  return p ? p->x() : x_;
}

double Effect::y() const {
  auto p = prop.lock();
  return p ? p->y() : y_;
}

void Effect::setX(double value) {
  x_ = value;
  if (auto p = prop.lock()) p->setX(value);
}

void Effect::setY(double value) {
  y_ = value;
  if (auto p = prop.lock()) p->setY(value);
}

std::shared_ptr<Effect> newParticleEffectWithOptions(const ParticleEffectOptions& o) {
  auto e = std::make_shared<Effect>();
  e->load(o.name, o.x, o.y, o.frequencyOverride, o.layer);
  return e;
}

}  // namespace engine
