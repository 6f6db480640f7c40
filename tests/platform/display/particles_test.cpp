/*
 * Parses particle emitter files and runs the systems built from them on the virtual clock. Two
 * sample files, one per emitter type, feed most of the motion checks, while short inline files
 * cover bad and extreme input. A test turns XML into a config, makes a system from it, puts it on
 * the stage, starts both the system and its emitter, then advances the loop and compares the
 * particles with closed formulas of their age. Times in the files are in seconds, those given to
 * the loop in milliseconds.
 */
#include "platform/display/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/display-fixture.h"
#include "platform/core/random.h"

using namespace platform;

namespace {

// A Particle Designer file with the given elements inside the root.
std::string pex(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<particleEmitterConfig>\n" + body + "</particleEmitterConfig>\n";
}

// The variances are zero except for the source position and the finish size, so speed, life, angle
// and colour can be checked exactly while the birth place and the size need a range.
const std::string kGravity = pex(R"(
  <texture name="particleTexture.png"/>
  <sourcePosition x="0" y="0"/>
  <sourcePositionVariance x="10" y="4"/>
  <speed value="100"/>  <speedVariance value="0"/>
  <particleLifeSpan value="2"/>  <particleLifespanVariance value="0"/>
  <angle value="90"/>  <angleVariance value="0"/>
  <gravity x="0" y="-50"/>
  <radialAcceleration value="0"/>  <tangentialAcceleration value="0"/>
  <startColor red="1" green="0.5" blue="0" alpha="1"/>
  <startColorVariance red="0" green="0" blue="0" alpha="0"/>
  <finishColor red="1" green="0.5" blue="0" alpha="0"/>
  <finishColorVariance red="0" green="0" blue="0" alpha="0"/>
  <maxParticles value="20"/>
  <startParticleSize value="32"/>  <startParticleSizeVariance value="0"/>
  <finishParticleSize value="8"/>  <FinishParticleSizeVariance value="2"/>
  <duration value="-1"/>
  <emitterType value="0"/>
  <blendFuncSource value="770"/>  <blendFuncDestination value="1"/>
  <rotationStart value="0"/>  <rotationEnd value="180"/>
)");

// Leaves out many elements that the gravity file has, so it also relies on the parser's defaults.
// It emits for 0.5 s and a particle lives 1 s, so the last one is gone by about 1.5 s.
const std::string kRadial = pex(R"(
  <sourcePosition x="0" y="0"/>  <sourcePositionVariance x="0" y="0"/>
  <particleLifeSpan value="1"/>
  <angle value="0"/>  <angleVariance value="180"/>
  <maxParticles value="30"/>
  <startParticleSize value="16"/>
  <duration value="0.5"/>
  <emitterType value="1"/>
  <maxRadius value="100"/>  <maxRadiusVariance value="0"/>
  <minRadius value="0"/>
  <rotatePerSecond value="90"/>
)");

}  // namespace

class ParticleSystemTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // Seeded after the base set-up and before any system exists, so each test draws the same
    // random numbers on every run.
    seedRandom(7);
  }
  // The xml must be one that parse accepts, since the config is dereferenced right after the
  // check. The system is put on the stage but not started; that is left to the test.
  std::shared_ptr<ParticleSystem> make(const std::string& xml) {
    auto cfg = ParticleConfig::parse(xml);
    EXPECT_TRUE(cfg.has_value());
    auto s = ParticleSystem::make(*cfg, "effects/test/particleTexture.png");
    disp.stage().insert(s->handle());
    return s;
  }
  static double dist(PointF a, PointF b) { return std::hypot(a.x - b.x, a.y - b.y); }
};

TEST_F(ParticleSystemTest, ReadsTheFieldsOfAGravityFile) {
  auto c = ParticleConfig::parse(kGravity);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->emitterType, ParticleConfig::Emitter::Gravity);
  EXPECT_EQ(c->maxParticles, 20);
  EXPECT_DOUBLE_EQ(c->lifespan, 2);
  EXPECT_DOUBLE_EQ(c->angle, 90);
  EXPECT_DOUBLE_EQ(c->gravity.y, 50);  // the file's y runs up
  EXPECT_DOUBLE_EQ(c->startColor.g, 0.5);
  EXPECT_DOUBLE_EQ(c->finishColor.a, 0);
  EXPECT_DOUBLE_EQ(c->finishSizeVariance, 2);  // the tool's capitalised name
  EXPECT_EQ(c->blendSource, kBlendSrcAlpha);
  EXPECT_EQ(c->blendDestination, kBlendOne);
  // The source position plus and minus its variance: x 0 ± 10 and y 0 ± 4 give a corner at (-10,
  // -4) and a size of 20 by 8.
  EXPECT_EQ(c->emitterRect(), (RectF{-10, -4, 20, 8}));
  // 20 particles over 2 s: 10 a second, one at a time.
  EXPECT_DOUBLE_EQ(c->rate(), 10);
  EXPECT_EQ(c->emission(), 1);
  EXPECT_DOUBLE_EQ(c->frequency(), 0.1);
}

TEST_F(ParticleSystemTest, RefusesFilesThatAreNotEmitters) {
  struct Case {
    std::string xml, why;
  } cases[] = {
      {"not xml <", "not XML"},
      {"<other/>", "no particleEmitterConfig"},
      {pex("<particleLifeSpan value=\"1\"/>"), "maxParticles"},
      {pex("<maxParticles value=\"-3\"/>"), "maxParticles"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParticleConfig::parse(c.xml, &error)) << c.xml;
    // The reason must name what is wrong, so a file refused on other grounds fails here too. A
    // missing maxParticles and a negative one are refused with the same word.
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(ParticleConfig::loadAsset("effects/none/effect.pex", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST_F(ParticleSystemTest, GravityEmitterEmitsAtItsRateAndParticlesDieAtTheirLife) {
  auto s = make(kGravity);
  EXPECT_EQ(s->capacity(), 20u);
  loop.advance(500);
  EXPECT_TRUE(s->particles().empty());  // not started
  s->start();
  s->startEmitter();
  loop.advance(1050);
  EXPECT_EQ(s->particles().size(), 11u);  // one at once, then every 0.1 s
  // Up at 100 a second, pulled down at 50 a second², from the source rectangle.
  const Particle& first = s->particles().front();
  // Half of the pull times age squared gives the 25; after 1 s the particle is 100 - 25 = 75 units
  // up. The tolerance of 1 leaves room for motion worked out frame by frame.
  EXPECT_NEAR(first.pos.y - first.start.y, -100 * first.age + 25 * first.age * first.age, 1.0);
  EXPECT_NEAR(first.pos.x, first.start.x, 1e-9);
  EXPECT_TRUE((RectF{-10, -4, 20, 8}).contains(first.start.x, first.start.y));
  // The size goes from 32 to 8 over 2 s, so it loses 12 a second. The finish size may vary by 2,
  // hence the wide tolerance.
  EXPECT_NEAR(first.size, 32 - 12 * first.age, 2.5);
  EXPECT_NEAR(first.color.a, 1 - first.age / 2, 1e-6);
  loop.advance(2000);
  // 2 s of life at 10 a second (give or take the frame a birth falls on).
  EXPECT_NEAR(static_cast<double>(s->particles().size()), 20, 1);
  for (const auto& p : s->particles()) EXPECT_LT(p.age, p.life);
}

TEST_F(ParticleSystemTest, BurstsNeverPassTheRoomAndAnOverriddenPeriodBurstsTheRate) {
  auto s = make(pex(R"(<maxParticles value="50"/><particleLifeSpan value="1.5"/>
                       <emissionRate value="1500"/><startParticleSize value="8"/>)"));
  EXPECT_EQ(s->emission(), 50);
  // A period of 3 s is longer than the life of 1.5 s, so there is a gap with no particles: one
  // burst at 0, all dead by 1.6 s, the next burst seen at 3.1 s.
  s->setFrequency(3);
  s->start();
  s->startEmitter();
  loop.advance(100);
  EXPECT_EQ(s->particles().size(), 50u);  // the whole burst at once
  loop.advance(1500);
  EXPECT_TRUE(s->particles().empty());  // lived out, the next burst not yet due
  loop.advance(1500);
  EXPECT_EQ(s->particles().size(), 50u);
}

// Converting a double such as 1e300 to an int that cannot hold it is undefined in C++, so the
// integer and enum fields need their limits applied before the conversion. Colour parts are held
// between -1 and 1, not 0 and 1.
TEST_F(ParticleSystemTest, EveryFieldIsHeldToASaneRangeAtLoad) {
  auto c = ParticleConfig::parse(pex(R"(<maxParticles value="1e300"/><particleLifeSpan value="6e10"/>
      <emissionRate value="1e18"/><speed value="-1e300"/><duration value="1e300"/><blendFuncSource value="1e300"/>
      <emitterType value="-1e300"/><startColor red="1e300" green="-5" blue="0.5" alpha="2"/>)"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->maxParticles, 100000);
  EXPECT_DOUBLE_EQ(c->lifespan, 86400);
  EXPECT_DOUBLE_EQ(*c->emissionRate, 100000);
  EXPECT_DOUBLE_EQ(c->speed, -1e5);
  EXPECT_DOUBLE_EQ(c->duration, 86400);
  EXPECT_EQ(c->blendSource, 100000);
  EXPECT_EQ(c->emitterType, ParticleConfig::Emitter::Gravity);
  EXPECT_DOUBLE_EQ(c->startColor.r, 1);
  EXPECT_DOUBLE_EQ(c->startColor.g, -1);
  // The burst loop ends, and a frame emits no more than there is room for.
  auto s = make(pex(R"(<maxParticles value="100"/><particleLifeSpan value="5"/><emissionRate value="1e18"/>)"));
  // At this period 100 ms holds a hundred million bursts. The count must still stop at the
  // capacity of 100, and none dies meanwhile because life is 5 s.
  s->setFrequency(1e-9);
  s->start();
  s->startEmitter();
  loop.advance(100);
  EXPECT_EQ(s->particles().size(), 100u);
}

TEST_F(ParticleSystemTest, RadialEmitterCirclesInFromMaxRadiusAndStopsAfterItsDuration) {
  auto s = make(kRadial);
  s->start();
  s->startEmitter();
  loop.advance(20);
  ASSERT_FALSE(s->particles().empty());
  const Particle& p = s->particles().front();
  // With a life of 1 s and a minimum radius of 0, the distance from the source shrinks by 100 a
  // second: at age 0.25 it would be 75.
  EXPECT_NEAR(dist(p.pos, {0, 0}), 100 - 100 * p.age, 0.5);
  // Copied, and the particle is fetched again below, because advancing the loop changes the angle
  // and the collection that p refers into. The front particle is the same one both times, as it is
  // only half way through its life.
  double angle0 = p.angle;
  loop.advance(480);
  std::size_t atDuration = s->particles().size();
  EXPECT_GT(atDuration, 10u);
  const Particle& q = s->particles().front();
  EXPECT_NEAR(dist(q.pos, {0, 0}), 100 * (1 - q.age), 0.5);
  // Angles are kept in radians, so the file's 90 degrees a second is a quarter turn, pi/2. The
  // 0.02 is the age at which angle0 was read.
  EXPECT_NEAR(q.angle - angle0, M_PI / 2 * (q.age - 0.02), 0.05);
  loop.advance(200);
  EXPECT_FALSE(s->emitting());
  loop.advance(1000);
  EXPECT_TRUE(s->particles().empty());
}

TEST_F(ParticleSystemTest, StopRemoveAndOwnerEndTheSystem) {
  auto stopped = make(kGravity), removed = make(kGravity), owned = make(kGravity);
  OwnerId owner = newOwner();
  // The owner is set before the start, so that cancelling it later covers all the work the running
  // system has with the loop.
  owned->setOwner(owner);
  for (auto* s : {stopped.get(), removed.get(), owned.get()}) {
    s->start();
    s->startEmitter();
  }
  loop.advance(300);
  stopped->stop();
  EXPECT_TRUE(stopped->particles().empty());
  EXPECT_FALSE(stopped->emitting());
  std::size_t before = removed->particles().size();
  removed->remove();
  loop.cancelOwner(owner);
  loop.advance(300);
  EXPECT_TRUE(stopped->particles().empty());
  // Removal freezes the particles where they were, whereas stopping or cancelling the owner
  // empties them.
  EXPECT_EQ(removed->particles().size(), before);  // nothing runs for a removed system
  EXPECT_TRUE(owned->particles().empty());
  // The test still holds all three pointers, so the count follows the state of the systems and not
  // the lifetime of the objects.
  EXPECT_EQ(ParticleSystem::liveCount(), 2u);
}
