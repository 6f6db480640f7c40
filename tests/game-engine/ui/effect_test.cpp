/*
 * Runs particle effects through load, start, pause or stop, and remove on a loop advanced by hand.
 * An effect joins a prop, which carries its position, with a particle system that follows it.
 * Pausing lets live particles finish and can be undone by start(); stopping drops the system for
 * good, while the prop stays until remove(). A folder that cannot be loaded gives an effect
 * without a system that still takes calls.
 */
#include "game-engine/ui/effect.h"

#include "build-paths.h"
#include "game-engine/layer-names.h"
#include "widget-fixture.h"

using engine::Effect;

class EffectTest : public enginetest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // 20 a second for 1 s each.
    addAsset("effects/test/effect.pex", R"(<particleEmitterConfig>
      <maxParticles value="20"/><particleLifeSpan value="1"/><speed value="50"/>
      <startParticleSize value="16"/><duration value="-1"/></particleEmitterConfig>)");
  }
  std::shared_ptr<Effect> make(std::optional<double> frequency = std::nullopt) {
    return engine::newParticleEffectWithOptions({.name = "test", .x = 100, .y = 200, .frequencyOverride = frequency});
  }
  static std::size_t live(const Effect& e) { return e.system ? e.system->particles().size() : 0; }
};

TEST_F(EffectTest, LoadsOnTheCardEffectsLayerWhenTheScreenHasOneAndWaitsForStart) {
  auto plain = make();
  ASSERT_TRUE(plain->system);
  EXPECT_EQ(plain->system->layer(), disp().mainLayer());
  EXPECT_EQ(plain->system->texturePath(), "effects/test/particleTexture.png");
  EXPECT_EQ(plain->x(), 100);
  EXPECT_EQ(plain->y(), 200);
  // The layer is created between the two effects, so the first goes to the main layer and the
  // second to this one.
  platform::display::createLayer(engine::CARD_EFFECTS_LAYER);
  auto onCards = make();
  EXPECT_EQ(onCards->system->layer(), platform::display::layer(engine::CARD_EFFECTS_LAYER));
  loop().advance(500);
  EXPECT_EQ(live(*onCards), 0u);
  onCards->start();
  loop().advance(500);
  // Half a second at 20 a second is 10, plus the one emitted at once, and none has reached its 1 s
  // life yet.
  EXPECT_NEAR(static_cast<double>(live(*onCards)), 11, 1);
}

TEST_F(EffectTest, DurationPauseLetsParticlesPlayOutAndDurationStopClearsThem) {
  auto paused = make(), stopped = make();
  paused->startWithDurationAndPause(1.5);
  stopped->startWithDuration(3);
  loop().advance(1400);
  EXPECT_TRUE(paused->system->emitting());
  loop().advance(200);
  EXPECT_FALSE(paused->system->emitting());
  EXPECT_GT(live(*paused), 0u);
  // Now at 2700 ms: the paused effect quit emitting at 1500 and its last particle died by 2500,
  // while the other runs until 3000.
  loop().advance(1100);
  EXPECT_EQ(live(*paused), 0u);
  EXPECT_GT(live(*stopped), 0u);
  loop().advance(400);
  EXPECT_FALSE(stopped->system);
  // A stopped effect is done.
  stopped->start();
  stopped->pause();
  stopped->stop();
  loop().advance(500);
  EXPECT_FALSE(stopped->system);
  EXPECT_TRUE(stopped->prop);
  stopped->remove();
  EXPECT_FALSE(stopped->prop);
  paused->start();  // paused is not done
  loop().advance(100);
  EXPECT_GT(live(*paused), 0u);
}

TEST_F(EffectTest, MovingTheEffectMovesItsSystemAtOnce) {
  auto e = make();
  e->setX(300);
  EXPECT_EQ(e->system->x(), 300);
  EXPECT_EQ(e->system->y(), 200);
  // Moving the prop directly must count as moving the effect.
  e->prop.lock()->setY(50);
  EXPECT_EQ(e->y(), 50);
  e->setLevel(7);
  EXPECT_EQ(e->system->level(), 7);
}

TEST_F(EffectTest, OverriddenFrequencyAndAMissingFolder) {
  auto e = make(3);
  EXPECT_EQ(e->system->frequency(), 3);
  e->start();
  loop().advance(2000);
  EXPECT_EQ(live(*e), 0u);  // one particle at once, lived out; the next at 3 s
  auto missing = engine::newParticleEffectWithOptions({.name = "none"});
  EXPECT_FALSE(missing->system);
  // Without a system, starting must pass quietly, and the position can still be changed.
  missing->startWithDuration(1);
  missing->setX(5);
  loop().advance(2000);
  EXPECT_EQ(missing->x(), 5);
  EXPECT_TRUE(log.contains("effect not loaded"));
}

TEST_F(EffectTest, AnEffectLivesWhileItsSystemIsOnScreen) {
  std::weak_ptr<Effect> weak = make();
  EXPECT_FALSE(weak.expired());
  weak.lock()->startWithDuration(1);
  loop().advance(1500);
  // The duration ended at 1 s, yet the effect must still be alive here for lock() to give
  // something to remove.
  weak.lock()->remove();
  loop().advance(20);
  EXPECT_TRUE(weak.expired());
}

// The effects the game plays, from the committed files.
TEST_F(EffectTest, EveryEffectOfTheGameLoadsAndEmits) {
  // Points loading at the project's data folder, so a missing or unreadable effect file there
  // fails this test.
  disp().setAssetRoots({std::string(TP_SOURCE_DIR) + "/data"});
  for (const char* name : {"sparkle-burst", "star-warp", "coin-waterfall", "coin-fountain", "shine"}) {
    auto e = engine::newParticleEffectWithOptions({.name = name, .x = 512, .y = 384});
    ASSERT_TRUE(e->system) << name;
    EXPECT_GT(e->system->config().rate(), 0) << name;
    e->start();
    loop().advance(500);
    EXPECT_GT(live(*e), 0u) << name;
    e->remove();
  }
}
