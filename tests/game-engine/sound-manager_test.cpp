/*
 * Checks that the sound manager's cache of names and sound ids stays in step with the platform's
 * sound system while sounds are loaded, replaced, played and unloaded, and that the user's sound
 * setting becomes the master volume. Tests look up an id in the cache and then ask the sound
 * system itself about it. The sound system and the user are global, so tear-down drops both.
 */
#include "game-engine/sound-manager.h"

#include "fresh-start.h"
#include "game-engine/user.h"

using engine::globalAppUser;
using platform::Value;

class SoundManager : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    platform::setSoundSystem(nullptr);
    engine::requireModule(engine::kSoundManagerModule);
    engine::requireModule(engine::kUserModule);
    sm.init();
  }
  void TearDown() override {
    globalAppUser.reset();
    platform::setSoundSystem(nullptr);
    FreshStart::TearDown();
  }
  // Throws for a name that isn't cached, so a wrong lookup fails the test instead of adding an
  // entry.
  platform::SoundId id(const std::string& name) { return sm.soundCache().at(name); }
  platform::SoundSystem& sys() { return platform::sound(); }
  engine::SoundManager sm;
};

TEST_F(SoundManager, LoadReplacesAndLoopsOnlyOnTrue) {
  sm.loadSound("sounds/lobby.mp3", 0.1, true);
  // Kept because the second load puts a new id in the cache, and the old one is needed to see that
  // its sound is gone.
  const platform::SoundId first = id("sounds/lobby.mp3");
  EXPECT_TRUE(sys().isLooping(id("sounds/lobby.mp3")));
  EXPECT_DOUBLE_EQ(sys().volume(id("sounds/lobby.mp3")), 0.1);
  // Without a volume the sound gets 1.0, not the 0.1 of the one it replaces.
  sm.loadSound("sounds/lobby.mp3", std::nullopt, 1);  // not exactly true
  EXPECT_FALSE(sys().isLooping(id("sounds/lobby.mp3")));
  EXPECT_DOUBLE_EQ(sys().volume(id("sounds/lobby.mp3")), 1.0);
  EXPECT_EQ(sm.soundCache().size(), 1u);
  EXPECT_EQ(sys().path(first), "") << "the replaced sound is let go, not kept";

  log.clear();
  sm.play("never-loaded.mp3");
  sm.stop("never-loaded.mp3");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SoundManager, MasterVolumeFollowsTheSoundSetting) {
  sm.loadSound("click.mp3");
  EXPECT_DOUBLE_EQ(sys().masterVolume(), 1.0);  // the sound system's initial volume
  globalAppUser = std::make_unique<engine::User>();
  globalAppUser->user["game_data"]["sound_on"] = false;
  sm.loadUserSettings();
  EXPECT_DOUBLE_EQ(sys().masterVolume(), 0.0);
  // Silent, but it still plays and can be stopped.
  sm.play("click.mp3");
  EXPECT_TRUE(sys().isPlaying(id("click.mp3")));
  sm.stop("click.mp3");
  EXPECT_FALSE(sys().isPlaying(id("click.mp3")));

  globalAppUser->user["game_data"].erase("sound_on");  // absent counts as on
  sm.loadUserSettings();
  EXPECT_DOUBLE_EQ(sys().masterVolume(), 1.0);
}

TEST_F(SoundManager, UnloadStopsAndLetsGoOfTheSoundOfThatNameOnly) {
  sm.loadSound("cards/gold.ogg", 0.1, true);
  sm.loadSound("click.ogg");
  // Taken before the unload, since id() would throw afterwards.
  const platform::SoundId music = id("cards/gold.ogg");
  sm.play("cards/gold.ogg");
  sm.unloadSound("cards/gold.ogg");
  EXPECT_FALSE(sys().isPlaying(music));
  EXPECT_EQ(sys().path(music), "");
  EXPECT_FALSE(sm.soundCache().count("cards/gold.ogg"));
  EXPECT_EQ(sys().path(id("click.ogg")), "click.ogg");
  sm.unloadSound("cards/gold.ogg");  // no longer cached: ignored
  sm.unloadSound("never-loaded.ogg");
  EXPECT_EQ(sm.soundCache().size(), 1u);
}
