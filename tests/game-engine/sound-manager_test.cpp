#include "game-engine/sound-manager.h"

#include "fresh-start.h"
#include "game-engine/user.h"

using engine::globalAppUser;
using platform::Value;
using platform::sound::SilentDevice;

class SoundManager : public enginetest::FreshStart {
 protected:
  void SetUp() override {
    FreshStart::SetUp();
    auto d = std::make_unique<SilentDevice>();
    device = d.get();
    platform::sound::setDevice(std::move(d));
    engine::requireModule(engine::kSoundManagerModule);
    engine::requireModule(engine::kUserModule);
    sm.init();
  }
  void TearDown() override {
    globalAppUser.reset();
    platform::sound::setDevice(nullptr);
    FreshStart::TearDown();
  }
  const SilentDevice::Sound* sound(const std::string& name) { return device->find(sm.soundCache().at(name)); }
  SilentDevice* device = nullptr;
  engine::SoundManager sm;
};

TEST_F(SoundManager, LoadReplacesAndLoopsOnlyOnTrue) {
  sm.loadSound("sounds/lobby.mp3", 0.1, true);
  EXPECT_TRUE(sound("sounds/lobby.mp3")->looping);
  EXPECT_DOUBLE_EQ(sound("sounds/lobby.mp3")->volume, 0.1);
  sm.loadSound("sounds/lobby.mp3", std::nullopt, 1);  // not exactly true
  EXPECT_FALSE(sound("sounds/lobby.mp3")->looping);
  EXPECT_DOUBLE_EQ(sound("sounds/lobby.mp3")->volume, 1.0);
  EXPECT_EQ(sm.soundCache().size(), 1u);

  log.clear();
  sm.play("never-loaded.mp3");
  sm.stop("never-loaded.mp3");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SoundManager, MasterVolumeFollowsTheSoundSetting) {
  sm.loadSound("click.mp3");
  EXPECT_DOUBLE_EQ(device->masterVolume(), 1.0);  // the sound system's initial volume
  globalAppUser = std::make_unique<engine::User>();
  globalAppUser->user["game_data"]["sound_on"] = false;
  sm.loadUserSettings();
  EXPECT_DOUBLE_EQ(device->masterVolume(), 0.0);
  // Silent, but it still plays and can be stopped.
  sm.play("click.mp3");
  EXPECT_TRUE(sound("click.mp3")->playing);
  sm.stop("click.mp3");
  EXPECT_FALSE(sound("click.mp3")->playing);

  globalAppUser->user["game_data"].erase("sound_on");  // absent counts as on
  sm.loadUserSettings();
  EXPECT_DOUBLE_EQ(device->masterVolume(), 1.0);
}
