/*
 * Checks the sound system that plays nothing but keeps the state a real one would: volume,
 * looping, playing, paused. Handles from load() select the sound in later calls, and handles it
 * does not know are accepted without effect.
 */
#include "platform/system/sound.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(SilentSoundSystem, KeepsStateOfEverySound) {
  SilentSoundSystem s;
  SoundId music = s.load("sounds/lobby.mp3", 0.1, true);
  SoundId click = s.load("sounds/click.wav");
  EXPECT_NE(music, click);
  EXPECT_DOUBLE_EQ(s.volume(music), 0.1);
  EXPECT_TRUE(s.isLooping(music));
  EXPECT_DOUBLE_EQ(s.volume(click), 1.0);
  EXPECT_FALSE(s.isLooping(click));

  s.play(music);
  EXPECT_TRUE(s.isPlaying(music));
  s.pause(music);
  EXPECT_FALSE(s.isPlaying(music));
  EXPECT_TRUE(s.isPaused(music));
  s.play(music);  // from the start, no longer paused
  EXPECT_TRUE(s.isPlaying(music));
  s.stop(music);
  EXPECT_FALSE(s.isPlaying(music));
  // Only a playing sound can become paused; otherwise a later check would take this stopped one
  // for resumable.
  s.pause(music);  // pausing a stopped sound leaves it stopped
  EXPECT_FALSE(s.isPaused(music));

  s.setMasterVolume(0);  // silent, but still playing and stoppable
  s.play(click);
  EXPECT_TRUE(s.isPlaying(click));
  EXPECT_DOUBLE_EQ(s.masterVolume(), 0.0);
  // Values above the range are clamped, so 7 becomes 1.0.
  s.setMasterVolume(7);
  EXPECT_DOUBLE_EQ(s.masterVolume(), 1.0);

  s.release(click);  // stopped and forgotten; the other sound stays
  EXPECT_FALSE(s.isPlaying(click));
  EXPECT_EQ(s.path(click), "");
  EXPECT_EQ(s.path(music), "sounds/lobby.mp3");

  // init() forgets all loaded sounds, so handles taken before it no longer name anything.
  s.init();
  EXPECT_EQ(s.path(music), "");
}

TEST(SilentSoundSystem, UnknownHandlesAreIgnored) {
  SilentSoundSystem s;
  s.play(kNoSound);
  s.stop(42);
  s.setVolume(42, 0.5);
  EXPECT_FALSE(s.isPlaying(42));
}

TEST(SilentSoundSystem, IsTheDefaultAndComesBackOnReset) {
  // Null selects the built-in silent system. sound() returns a reference, so there has to be an
  // object behind it even then.
  setSoundSystem(nullptr);
  EXPECT_NE(dynamic_cast<SilentSoundSystem*>(&sound()), nullptr);
}
