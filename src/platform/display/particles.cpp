/*
 * Reads an XML emitter description into a configuration and plays it as a display object that
 * moves its own particles. Parsing holds numbers to ranges; make() then derives the burst size and
 * interval and enters the system in a registry of weak pointers, which the loop's Tweens phase
 * steps. Two switches must both be on before particles appear: start() lets update() run, and
 * startEmitter() lets it create particles. In each update the live particles age and move, the
 * expired ones leave, and new bursts fill the room left.
 */
#include "platform/display/particles.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/display/display.h"

namespace platform {

namespace {

constexpr double kMaxBurstsPerSecond = 30;
constexpr double kMaxParticles = 100000;
constexpr double kMaxRate = 100000;      // particles a second
constexpr double kMaxSeconds = 86400;    // a life or a run

// Element names differ in case between tools ("FinishParticleSizeVariance").
pugi::xml_node child(const pugi::xml_node& root, std::string_view name) {
  for (auto n : root.children()) {
    std::string_view nn = n.name();
    // The lengths must match first: std::equal takes its count from the node's name and would
    // otherwise read past the end of a shorter `name`.
    if (nn.size() == name.size() &&
        std::equal(nn.begin(), nn.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return n;
  }
  return {};
}

// Every field is held to a range at load: positions, speeds and sizes within what a
// screen can show, so that a damaged file can neither freeze the loop nor overflow.
struct Range {
  double lo, hi;
};
constexpr Range kAnyField{-1e5, 1e5};
constexpr Range kColorField{-1, 1};

// A missing element or attribute gives the fallback as it is, without clamping; only a value that
// was read is held to the range.
double num(const pugi::xml_node& root, std::string_view name, double fallback = 0, const char* attr = "value",
           Range range = kAnyField) {
  auto n = child(root, name);
  if (!n) return fallback;
  auto a = n.attribute(attr);
  if (!a) return fallback;
  double v = a.as_double(fallback);
  // The finite test has to come before the clamp, because NaN compares false with both bounds and
  // would pass through std::clamp unchanged.
  return std::clamp(std::isfinite(v) ? v : fallback, range.lo, range.hi);
}

PointF point(const pugi::xml_node& root, std::string_view name) {
  return {num(root, name, 0, "x"), num(root, name, 0, "y")};
}

ParticleColor color(const pugi::xml_node& root, std::string_view name, double fallback) {
  return {num(root, name, fallback, "red", kColorField), num(root, name, fallback, "green", kColorField),
          num(root, name, fallback, "blue", kColorField), num(root, name, fallback, "alpha", kColorField)};
}

// value + variance * [-1, 1)
double vary(double value, double variance) {
  // With value 10 and variance 4 the result lies from 6 up to, but not including, 14. A variance
  // of 0 draws no random number.
  return variance == 0 ? value : value + variance * (randomUnit() * 2 - 1);
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Varies each channel on its own and cuts it to 0..1, so 0.9 with a variance of 0.3 can reach 1
// but not 1.2.
ParticleColor varyColor(const ParticleColor& c, const ParticleColor& v) {
  return {clamp01(vary(c.r, v.r)), clamp01(vary(c.g, v.g)), clamp01(vary(c.b, v.b)), clamp01(vary(c.a, v.a))};
}

// Every live system, moved on in the Tweens phase.
struct Registry {
  // Weak, so that being registered does not keep a system alive; its owners decide how long it
  // lives.
  std::vector<std::weak_ptr<ParticleSystem>> systems;
  bool hooked = false;

  void add(const std::shared_ptr<ParticleSystem>& s) {
    // The loop is hooked once, at the first system. The handlers capture `this`, which stays valid
    // because the registry is a function-local static.
    if (!hooked) {
      hooked = true;
      loop().addPhaseHandler(Phase::Tweens, [this](double dtMs) { step(dtMs / 1000.0); });
      loop().addCancelHook([this](OwnerId owner) {
        for (auto& w : systems)
          if (auto s = w.lock(); s && s->owner() == owner) s->stop();
      });
    }
    systems.push_back(s);
  }
  // Walks a copy, since add() may reallocate the list in the middle of the walk. A system added
  // during a step therefore gets its first update in the next one.
  void step(double dt) {
    prune();
    auto live = systems;  // an update may make or remove systems
    for (auto& w : live)
      if (auto s = w.lock(); s && !s->removed()) s->update(dt);
  }
  void prune() {
    std::erase_if(systems, [](auto& w) {
      auto s = w.lock();
      return !s || s->removed();
    });
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// An explicit rate wins. Otherwise the rate is what keeps about maxParticles alive: 200 particles
// living 4 seconds need 50 a second.
double ParticleConfig::rate() const {
  if (emissionRate) return std::max(0.0, *emissionRate);
  return lifespan > 0 ? maxParticles / lifespan : 0;
}

// Particles per burst, chosen so that high rates need about 30 bursts a second: a rate of 300
// gives 10. A rate of 10 rounds to 0 and is raised to 1, which also keeps the division by
// emission_ in update() valid.
int ParticleConfig::emission() const {
  return std::max(1, static_cast<int>(std::lround(rate() / kMaxBurstsPerSecond)));
}

// Seconds between bursts, worked out from the rounded burst size so that the rate stays exact: 10
// / 300 is a thirtieth of a second, and 1 / 10 is 0.1. A rate of 0 gives 1, so update() never
// divides by zero.
double ParticleConfig::frequency() const {
  double r = rate();
  return r > 0 ? emission() / r : 1;
}

// The variance is a half-width: a source x of 10 with a variance of 5 spans 5 to 15.
RectF ParticleConfig::emitterRect() const {
  return {sourcePosition.x - sourcePositionVariance.x, sourcePosition.y - sourcePositionVariance.y,
          2 * sourcePositionVariance.x, 2 * sourcePositionVariance.y};
}

// Only malformed XML, a missing root element or a maxParticles below 1 fails; other absent fields
// take defaults. `error` may be null and is left untouched on success.
std::optional<ParticleConfig> ParticleConfig::parse(std::string_view xml, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<ParticleConfig> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  pugi::xml_document doc;
  auto res = doc.load_buffer(xml.data(), xml.size());
  if (!res) return fail(std::string("not XML: ") + res.description());
  auto root = doc.child("particleEmitterConfig");
  if (!root) return fail("no particleEmitterConfig element");

  ParticleConfig c;
  int type = static_cast<int>(num(root, "emitterType", 0));
  c.emitterType = type == 1 ? Emitter::Radial : Emitter::Gravity;
  // The upper bound also limits the memory make() reserves. A fraction such as 0.5 truncates to 0
  // and is refused at the end.
  c.maxParticles = static_cast<int>(num(root, "maxParticles", 0, "value", {0, kMaxParticles}));
  c.lifespan = num(root, "particleLifeSpan", 0, "value", {0, kMaxSeconds});
  c.lifespanVariance = std::abs(num(root, "particleLifespanVariance", 0, "value", {-kMaxSeconds, kMaxSeconds}));
  // A negative duration means no time limit: update() ends the emission by age only when the
  // duration is 0 or more.
  c.duration = num(root, "duration", -1, "value", {-1, kMaxSeconds});
  // The file's y runs up.
  PointF sp = point(root, "sourcePosition");
  c.sourcePosition = {sp.x, -sp.y};
  // A spread is symmetric, so its y needs no flip, but it must not be negative because it becomes
  // a width and a height.
  PointF spv = point(root, "sourcePositionVariance");
  c.sourcePositionVariance = {std::abs(spv.x), std::abs(spv.y)};
  c.angle = num(root, "angle");
  c.angleVariance = num(root, "angleVariance");
  c.speed = num(root, "speed");
  c.speedVariance = num(root, "speedVariance");
  PointF g = point(root, "gravity");
  c.gravity = {g.x, -g.y};
  c.radialAcceleration = num(root, "radialAcceleration");
  c.radialAccelVariance = num(root, "radialAccelVariance");
  c.tangentialAcceleration = num(root, "tangentialAcceleration");
  c.tangentialAccelVariance = num(root, "tangentialAccelVariance");
  c.maxRadius = num(root, "maxRadius");
  c.maxRadiusVariance = num(root, "maxRadiusVariance");
  c.minRadius = num(root, "minRadius");
  c.minRadiusVariance = num(root, "minRadiusVariance");
  c.rotatePerSecond = num(root, "rotatePerSecond");
  c.rotatePerSecondVariance = num(root, "rotatePerSecondVariance");
  c.startSize = num(root, "startParticleSize");
  c.startSizeVariance = num(root, "startParticleSizeVariance");
  // Falls back to the start size, so that must be read first; a file without a finish size keeps
  // its particles' base size constant.
  c.finishSize = num(root, "finishParticleSize", c.startSize);
  c.finishSizeVariance = num(root, "finishParticleSizeVariance");
  c.rotationStart = num(root, "rotationStart");
  c.rotationStartVariance = num(root, "rotationStartVariance");
  c.rotationEnd = num(root, "rotationEnd");
  c.rotationEndVariance = num(root, "rotationEndVariance");
  c.startColor = color(root, "startColor", 1);
  c.startColorVariance = color(root, "startColorVariance", 0);
  c.finishColor = color(root, "finishColor", 1);
  c.finishColorVariance = color(root, "finishColorVariance", 0);
  c.blendSource = static_cast<int>(num(root, "blendFuncSource", kBlendSrcAlpha));
  c.blendDestination = static_cast<int>(num(root, "blendFuncDestination", kBlendOneMinusSrcAlpha));
  // Set only when the element exists, because an explicit 0 differs from no value: without one,
  // rate() derives the rate from maxParticles and lifespan.
  if (child(root, "emissionRate")) c.emissionRate = num(root, "emissionRate", 0, "value", {0, kMaxRate});
  if (c.maxParticles <= 0) return fail("maxParticles missing or not above 0");
  return c;
}

std::optional<ParticleConfig> ParticleConfig::loadAsset(const std::string& path, std::string* error) {
  auto file = Display::instance().assetFile(path);
  std::ifstream in;
  if (file) in.open(*file, std::ios::binary);
  if (!file || !in) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), error);
}

ParticleSystem::ParticleSystem() : DisplayObject(ObjectKind::Rect) { setColor(0, 0, 0, 0); }

// Use this rather than the constructor for a system that should play: only here is it configured
// and registered for stepping.
std::shared_ptr<ParticleSystem> ParticleSystem::make(const ParticleConfig& config, std::string texturePath) {
  auto s = std::make_shared<ParticleSystem>();
  s->config_ = config;
  s->texturePath_ = std::move(texturePath);
  // This capacity is the limit on live particles that emitOne() and update() test. Erasing and
  // clearing leave it alone; anything that shrinks or replaces the vector would change the limit.
  s->particles_.reserve(static_cast<std::size_t>(config.maxParticles));
  s->rect_ = config.emitterRect();
  s->frequency_ = config.frequency();
  s->emission_ = config.emission();
  registry().add(s);
  return s;
}

// Counts registered systems that still exist and are not removed, including stopped ones.
std::size_t ParticleSystem::liveCount() {
  registry().prune();
  return registry().systems.size();
}

void ParticleSystem::start() { running_ = !removed(); }

// Clears the particles at once, whereas stopEmitter() lets them live out their time. The change is
// noted before clearing, while it is still known whether anything was showing.
void ParticleSystem::stop() {
  if (!particles_.empty()) changed();
  running_ = false;
  emitting_ = false;
  particles_.clear();
}

// A call while already emitting does not restart the age or the burst timer. Once the duration has
// run out, a new call begins a fresh run.
void ParticleSystem::startEmitter() {
  if (removed() || emitting_) return;
  emitting_ = true;
  burstDue_ = true;  // the first burst comes at once
  sinceBurst_ = 0;
  emitterAge_ = 0;
}

void ParticleSystem::stopEmitter() { emitting_ = false; }

void ParticleSystem::emitOne() {
  if (particles_.size() >= particles_.capacity()) return;
  const ParticleConfig& c = config_;
  Particle p;
  p.life = vary(c.lifespan, c.lifespanVariance);
  // A variance larger than the lifespan can give a life of 0 or less; such a particle is dropped
  // here, before the divisions by p.life below.
  if (p.life <= 0) return;
  p.start = {rect_.x + rect_.w * randomUnit(), rect_.y + rect_.h * randomUnit()};
  p.pos = p.start;
  double a = vary(c.angle, c.angleVariance) * M_PI / 180.0;
  if (c.emitterType == ParticleConfig::Emitter::Gravity) {
    double speed = vary(c.speed, c.speedVariance);
    // The sine is negated because angles run counter-clockwise while the screen's y runs down: 90
    // degrees at speed 100 gives (0, -100), which is upwards.
    p.velocity = {std::cos(a) * speed, -std::sin(a) * speed};
    p.radialAccel = vary(c.radialAcceleration, c.radialAccelVariance);
    p.tangentialAccel = vary(c.tangentialAcceleration, c.tangentialAccelVariance);
  } else {
    p.angle = a;
    p.radius = std::max(0.0, vary(c.maxRadius, c.maxRadiusVariance));
    double end = std::max(0.0, vary(c.minRadius, c.minRadiusVariance));
    // The radius runs from the maximum to the minimum over the life: from 100 to 0 in 2 seconds is
    // -50 a second. p.start stays the centre of the orbit.
    p.radiusDelta = (end - p.radius) / p.life;
    p.degreesPerSecond = vary(c.rotatePerSecond, c.rotatePerSecondVariance);
    p.pos = {p.start.x + std::cos(a) * p.radius, p.start.y - std::sin(a) * p.radius};
  }
  p.size = std::max(0.0, vary(c.startSize, c.startSizeVariance));
  double endSize = std::max(0.0, vary(c.finishSize, c.finishSizeVariance));
  // Size, rotation and colour change by a fixed amount per second that reaches the end value at
  // death: from 10 to 30 in 2 seconds is +10 a second.
  p.sizeDelta = (endSize - p.size) / p.life;
  p.rotation = vary(c.rotationStart, c.rotationStartVariance);
  p.rotationDelta = (vary(c.rotationEnd, c.rotationEndVariance) - p.rotation) / p.life;
  p.color = varyColor(c.startColor, c.startColorVariance);
  ParticleColor end = varyColor(c.finishColor, c.finishColorVariance);
  p.colorDelta = {(end.r - p.color.r) / p.life, (end.g - p.color.g) / p.life, (end.b - p.color.b) / p.life,
                  (end.a - p.color.a) / p.life};
  particles_.push_back(p);
}

void ParticleSystem::update(double dt) {
  if (!running_ || removed() || dt < 0) return;
  // Live particles move or go, and new ones show: either is a change.
  if (!particles_.empty()) changed();
  const ParticleConfig& c = config_;
  // Age the live ones first, so that a particle born in this step starts at age 0.
  for (auto& p : particles_) {
    p.age += dt;
    // An expired particle is not moved any more; it stays in the vector until the erase after the
    // loop, so the iteration stays valid.
    if (p.age >= p.life) continue;
    if (c.emitterType == ParticleConfig::Emitter::Gravity) {
      double dx = p.pos.x - p.start.x, dy = p.pos.y - p.start.y;
      double len = std::hypot(dx, dy);
      // Unit vector away from the birth point, with (-ry, rx) as its tangent. At the birth point
      // itself it is zero, so only gravity accelerates the particle there.
      double rx = len > 0 ? dx / len : 0, ry = len > 0 ? dy / len : 0;
      double ax = rx * p.radialAccel - ry * p.tangentialAccel + c.gravity.x;
      double ay = ry * p.radialAccel + rx * p.tangentialAccel + c.gravity.y;
      // Velocity changes before position, so the new speed counts in this step: from rest, an
      // acceleration of 100 over 0.1 seconds gives speed 10 and a move of 1.
      p.velocity.x += ax * dt, p.velocity.y += ay * dt;
      p.pos.x += p.velocity.x * dt, p.pos.y += p.velocity.y * dt;
    } else {
      p.angle += p.degreesPerSecond * M_PI / 180.0 * dt;
      p.radius = std::max(0.0, p.radius + p.radiusDelta * dt);
      p.pos = {p.start.x + std::cos(p.angle) * p.radius, p.start.y - std::sin(p.angle) * p.radius};
    }
    p.size = std::max(0.0, p.size + p.sizeDelta * dt);
    p.rotation += p.rotationDelta * dt;
    p.color = {clamp01(p.color.r + p.colorDelta.r * dt), clamp01(p.color.g + p.colorDelta.g * dt),
               clamp01(p.color.b + p.colorDelta.b * dt), clamp01(p.color.a + p.colorDelta.a * dt)};
  }
  // Expired particles leave before the bursts, so their places can be filled in the same step.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });

  if (!emitting_) return;
  int bursts = burstDue_ ? 1 : 0;
  burstDue_ = false;
  sinceBurst_ += dt;
  if (sinceBurst_ >= frequency_) {
    // Bursts beyond the room would add nothing: a long frame never loops for each.
    double due = std::floor(sinceBurst_ / frequency_);
    // Keeps the remainder so that uneven frames do not alter the rate: 0.35 seconds at an interval
    // of 0.1 makes 3 bursts and carries 0.05 over.
    sinceBurst_ -= due * frequency_;
    double room = static_cast<double>(particles_.capacity()) / emission_ + 1;
    // The minimum is taken as a double, before the cast, so that a huge count cannot overflow int.
    // With a capacity of 50 and bursts of 10, at most 6 are added.
    bursts += static_cast<int>(std::min(due, room));
  }
  for (int b = 0; b < bursts; ++b)
    for (int i = 0; i < emission_; ++i) emitOne();
  // Needed for a system that was empty when the update began, which the check at the top passed
  // over.
  if (bursts > 0 && !particles_.empty()) changed();
  emitterAge_ += dt;
  // Tested after the bursts, so a duration of 0 still gives the first burst.
  if (c.duration >= 0 && emitterAge_ >= c.duration) emitting_ = false;
}

}  // namespace platform
