#pragma once
// Particle systems read from Particle Designer files (".pex", XML). A system is a display
// object: it sits in a group, on a layer, at a draw level, and its particles live in its
// own units around its origin. A timed emitter feeds it with bursts; the live systems move
// on in the loop's Tweens phase, on the loop's clock. Removing the system (or cancelling
// its owner) stops it; nothing then runs for it.
//
// The file's emitter, in view units with y down (the file's y runs up, so its angles,
// gravity and source position are turned over on the way in):
//   - gravity emitter (emitterType 0): particles leave the source rectangle at an angle
//     and a speed, under gravity and radial / tangential acceleration;
//   - radial emitter (emitterType 1): particles circle the source at a radius that runs
//     from maxRadius to minRadius over their life, at rotatePerSecond degrees a second;
//   - every particle: a life, a size, a rotation and a colour running from their start to
//     their finish values; each value with its variance (value + variance * [-1, 1]).
// The rate is the file's emissionRate when it has one, else maxParticles / lifespan a
// second. It comes out in bursts of rate / 30 particles (at least one) at the period that
// keeps the rate; the first burst at once. A burst never exceeds the free room.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/loop.h"
#include "platform/display/object.h"

namespace platform {

struct ParticleColor {
  double r = 1, g = 1, b = 1, a = 1;  // 0..1
};

// OpenGL blend factors as the file names them.
enum BlendFactor : int {
  kBlendZero = 0,
  kBlendOne = 1,
  kBlendSrcColor = 0x0300,
  kBlendOneMinusSrcColor = 0x0301,
  kBlendSrcAlpha = 0x0302,
  kBlendOneMinusSrcAlpha = 0x0303,
  kBlendDstAlpha = 0x0304,
  kBlendOneMinusDstAlpha = 0x0305,
  kBlendDstColor = 0x0306,
  kBlendOneMinusDstColor = 0x0307,
};

struct ParticleConfig {
  enum class Emitter { Gravity = 0, Radial = 1 };
  Emitter emitterType = Emitter::Gravity;
  int maxParticles = 0;
  double lifespan = 0, lifespanVariance = 0;       // seconds
  double duration = -1;                             // seconds the emitter runs; -1 for ever
  PointF sourcePosition, sourcePositionVariance;   // view units, y down
  double angle = 0, angleVariance = 0;              // degrees, 0 to the right, 90 up
  double speed = 0, speedVariance = 0;              // units a second
  PointF gravity;                                   // units a second², y down
  double radialAcceleration = 0, radialAccelVariance = 0;
  double tangentialAcceleration = 0, tangentialAccelVariance = 0;
  double maxRadius = 0, maxRadiusVariance = 0, minRadius = 0, minRadiusVariance = 0;
  double rotatePerSecond = 0, rotatePerSecondVariance = 0;
  double startSize = 0, startSizeVariance = 0, finishSize = 0, finishSizeVariance = 0;
  double rotationStart = 0, rotationStartVariance = 0, rotationEnd = 0, rotationEndVariance = 0;
  ParticleColor startColor, startColorVariance, finishColor, finishColorVariance;
  int blendSource = kBlendSrcAlpha, blendDestination = kBlendOneMinusSrcAlpha;
  std::optional<double> emissionRate;  // particles a second, when the file says

  // Particles a second.
  double rate() const;
  // The emitter's period in seconds and the particles of each burst.
  double frequency() const;
  int emission() const;
  // The source rectangle, relative to the system's origin: min x, min y, max x, max y.
  RectF emitterRect() const;

  // nullopt (and the reason in *error) for text that is not such a file.
  static std::optional<ParticleConfig> parse(std::string_view xml, std::string* error = nullptr);
  // A bundled asset (the first asset folder that has it).
  static std::optional<ParticleConfig> loadAsset(const std::string& path, std::string* error = nullptr);
};

struct Particle {
  PointF pos, start, velocity;
  double radialAccel = 0, tangentialAccel = 0;
  double angle = 0, radius = 0, radiusDelta = 0, degreesPerSecond = 0;  // radial emitter
  double size = 0, sizeDelta = 0;
  double rotation = 0, rotationDelta = 0;
  ParticleColor color, colorDelta;
  double age = 0, life = 0;  // seconds
};

class ParticleSystem : public DisplayObject {
 public:
  // Kind Rect of no size and no colour: painters that do not know particles draw nothing.
  ParticleSystem();
  // Room for the file's particles, reserved once; the texture is drawn on a unit square
  // that each particle's size scales.
  static std::shared_ptr<ParticleSystem> make(const ParticleConfig& config, std::string texturePath);

  const ParticleConfig& config() const { return config_; }
  const std::string& texturePath() const { return texturePath_; }
  const std::vector<Particle>& particles() const { return particles_; }
  std::size_t capacity() const { return particles_.capacity(); }

  // The system moves its particles; the emitter adds new ones. Both start stopped.
  void start();
  void stop();  // also stops the emitter and clears every particle
  bool running() const { return running_; }
  void startEmitter();
  void stopEmitter();
  bool emitting() const { return emitting_; }
  void setFrequency(double seconds) { frequency_ = seconds > 0 ? seconds : frequency_; }
  double frequency() const { return frequency_; }
  void setEmission(int n) { emission_ = n > 0 ? n : emission_; }
  int emission() const { return emission_; }
  // The emitter rectangle in the system's units (the file's, moved by the caller).
  void setEmitterRect(const RectF& r) { rect_ = r; }
  const RectF& emitterRect() const { return rect_; }

  // Work of this owner: cancelling it stops the system.
  void setOwner(OwnerId owner) { owner_ = owner; }
  OwnerId owner() const { return owner_; }

  // Moves the system on by dt (the loop does this for every live system each frame).
  void update(double dtSeconds);
  // Live systems (displayed, not yet gone), for tests and diagnostics.
  static std::size_t liveCount();

 private:
  void emitOne();
  ParticleConfig config_;
  std::string texturePath_;
  std::vector<Particle> particles_;
  RectF rect_;
  double frequency_ = 1;
  int emission_ = 1;
  double sinceBurst_ = 0;
  double emitterAge_ = 0;
  bool running_ = false, emitting_ = false, burstDue_ = false;
  OwnerId owner_ = kNoOwner;
};

}  // namespace platform
