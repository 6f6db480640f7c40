#include "platform/backend/sdl/mixer-sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/core/log.h"
#include "platform/display/display.h"
#include "platform/system/files.h"

using namespace platform;

namespace {

// Half a second of a quiet square wave, 16-bit mono PCM.
std::string wavBytes() {
  const std::uint32_t rate = 22050, samples = rate / 2;
  std::string data;
  for (std::uint32_t i = 0; i < samples; ++i) {
    std::int16_t v = (i / 50) % 2 ? 2000 : -2000;
    data.append(reinterpret_cast<const char*>(&v), 2);
  }
  auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  return "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
         u16(2) + u16(16) + "data" + u32(data.size()) + data;
}

class MixerSound : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tp-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    wav_ = (dir_ / "click.wav").string();
    ASSERT_TRUE(files::writeAtomic(wav_, wavBytes()));
    Display::instance().setAssetRoot(dir_.string());
    sound_ = sdl::openSound([](const std::string& p) { return Display::instance().assetFile(p); });
  }
  void TearDown() override {
    sound_.reset();
    Display::instance().setAssetRoot(".");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string wav_;
  std::unique_ptr<SoundSystem> sound_;
};

}  // namespace

TEST_F(MixerSound, PlaysStopsAndPausesOnTheDummyDevice) {
  ASSERT_TRUE(sdl::soundDeviceOpen());
  SoundId loop = sound_->load(wav_, 0.5, true);
  sound_->play(loop);
  EXPECT_TRUE(sound_->isPlaying(loop));
  sound_->pause(loop);
  EXPECT_FALSE(sound_->isPlaying(loop));
  EXPECT_TRUE(sound_->isPaused(loop));
  sound_->play(loop);  // from the start
  EXPECT_TRUE(sound_->isPlaying(loop));
  sound_->setMasterVolume(0);  // silent, still playing
  EXPECT_TRUE(sound_->isPlaying(loop));
  sound_->stop(loop);
  EXPECT_FALSE(sound_->isPlaying(loop));
}

TEST_F(MixerSound, BundledPathsAreReadUnderTheAssetFolderAndMissingOnesLoggedOnce) {
  LogCapture logs;
  std::string missing = (dir_ / "missing.wav").string();
  SoundId a = sound_->load(missing);
  SoundId b = sound_->load(missing);
  SoundId outside = sound_->load("../click.wav");  // relative paths stay under the asset folder
  sound_->play(outside);
  SoundId bundled = sound_->load("click.wav");
  sound_->play(bundled);
  EXPECT_NE(a, kNoSound);
  sound_->play(a);
  sound_->stop(b);
  int lines = 0;
  for (const auto& l : logs.lines()) lines += l.find("cannot load") != std::string::npos;
  EXPECT_EQ(lines, 2);  // the missing file once, the path outside once; click.wav was found
}
