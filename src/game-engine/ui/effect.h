#pragma once
// A particle effect from the assets' "effects/<name>/" folder: the Particle Designer file
// "effect.pex" and the particle picture "particleTexture.png". Loaded at a point, then
// started, paused (no new particles, the live ones play out) or stopped (all gone, and the
// effect is done: start, pause and stop on it do nothing). Callers that want it again load
// a new one.
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/loop.h"
#include "platform/display/particles.h"

namespace engine {

extern const Module kEffectModule;

class Effect : public std::enable_shared_from_this<Effect> {
 public:
  // Without a layer: the card-effects layer when the screen has one, else the main layer.
  // A folder without a readable file gives an effect without a system (logged).
  void load(const std::string& name, double x, double y, std::optional<double> frequencyOverride = std::nullopt,
            const platform::LayerRef& layer = nullptr);
  void start();
  void pause();
  void stop();
  void remove();
  void setLevel(int level);
  // A one-shot timer stops (or pauses) it after that many seconds; it is not cancelled
  // by stop or remove, and does nothing on an effect already stopped.
  void startWithDuration(double seconds);
  void startWithDurationAndPause(double seconds);

  // The system's location; writing one coordinate moves the system at once.
  double x() const;
  double y() const;
  void setX(double value);
  void setY(double value);

  // The system, which carries its own timed emitter; cleared by stop.
  std::shared_ptr<platform::ParticleSystem> system;
  // The display object that stands for the effect (the system), kept after stop.
  platform::Handle<platform::DisplayObject> prop;
  platform::TimerId visualEffectTimer = 0;

 private:
  double x_ = 0, y_ = 0;
};

struct ParticleEffectOptions {
  std::string name{};
  double x = 0, y = 0;
  platform::LayerRef layer{};
  std::optional<double> frequencyOverride{};
};
// Loaded, not started.
std::shared_ptr<Effect> newParticleEffectWithOptions(const ParticleEffectOptions& options);

}  // namespace engine
