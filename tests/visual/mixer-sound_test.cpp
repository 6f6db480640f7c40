#include "platform/backend/sdl/mixer-sound.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// Half a second of a 441 Hz sine at half scale, mono, as Ogg Vorbis.
std::string oggBytes(int rate) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, 1, rate, 0.5f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::string out;
  ogg_page page;
  ogg_packet packet;
  auto flushPages = [&](bool all) {
    while (all ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
      out.append(reinterpret_cast<const char*>(page.header), page.header_len);
      out.append(reinterpret_cast<const char*>(page.body), page.body_len);
    }
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  flushPages(true);
  const int frames = rate / 2;
  float** buffer = vorbis_analysis_buffer(&vd, frames);
  for (int i = 0; i < frames; ++i) buffer[0][i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 441.0 * i / rate));
  vorbis_analysis_wrote(&vd, frames);
  vorbis_analysis_wrote(&vd, 0);
  while (vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    while (vorbis_bitrate_flushpacket(&vd, &packet)) {
      ogg_stream_packetin(&os, &packet);
      flushPages(false);
    }
  }
  flushPages(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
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

TEST_F(MixerSound, FilesDecodeToStereoAtTheDeviceRate) {
  // 22,050 Hz mono, half a second: 22,050 stereo frames at 44,100 Hz.
  auto wav = sdl::decodeSound(wav_, 44100);
  ASSERT_TRUE(wav);
  EXPECT_NEAR(static_cast<double>(wav->size()), 44100.0, 300);
  EXPECT_EQ((*wav)[1000], (*wav)[1001]);  // the one channel on both sides
  std::int16_t loudest = 0;
  for (auto v : *wav) loudest = std::max<std::int16_t>(loudest, static_cast<std::int16_t>(std::abs(v)));
  EXPECT_GE(loudest, 1900);  // the resampler rings a little at the square wave's edges
  EXPECT_LE(loudest, 2700);

  std::string ogg = (dir_ / "tone.ogg").string();
  ASSERT_TRUE(files::writeAtomic(ogg, oggBytes(48000)));
  auto tone = sdl::decodeSound(ogg, 44100);
  ASSERT_TRUE(tone);
  EXPECT_NEAR(static_cast<double>(tone->size()), 44100.0, 600);
  loudest = 0;
  for (auto v : *tone) loudest = std::max<std::int16_t>(loudest, static_cast<std::int16_t>(std::abs(v)));
  EXPECT_NEAR(loudest, 16384, 1600);

  // Neither format, a cut file, a missing one: no sound.
  std::string text = (dir_ / "notes.ogg").string(), cut = (dir_ / "cut.ogg").string();
  ASSERT_TRUE(files::writeAtomic(text, "not a sound"));
  ASSERT_TRUE(files::writeAtomic(cut, oggBytes(48000).substr(0, 60)));
  EXPECT_FALSE(sdl::decodeSound(text, 44100));
  EXPECT_FALSE(sdl::decodeSound(cut, 44100));
  EXPECT_FALSE(sdl::decodeSound((dir_ / "none.wav").string(), 44100));
}

TEST(Channels, MixAddsTheSoundsAtTheirGainClampsLoopsAndFreesEndedChannels) {
  sdl::Pcm click{{1000, -1000, 1000, -1000}};  // two frames
  sdl::Pcm hum{{20000, 20000, -20000, -20000, 0, 0}, 0.5f};  // three frames, looping
  sdl::Pcm loud{std::vector<std::int16_t>(8, 30000)};
  sdl::Channels ch;
  int a = ch.start(&click, false), b = ch.start(&hum, true);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  std::vector<std::int16_t> out(14, 7);
  ch.mix(out.data(), 7);
  EXPECT_EQ(out, (std::vector<std::int16_t>{11000, 9000, -9000, -11000, 0, 0, 10000, 10000, -10000, -10000, 0, 0,
                                           10000, 10000}));
  EXPECT_FALSE(ch.plays(a, &click));  // ended: the channel is free again
  EXPECT_TRUE(ch.plays(b, &hum));
  EXPECT_EQ(ch.start(&loud, false), a);
  EXPECT_EQ(ch.start(&loud, false), 2);
  ch.halt(b);
  ch.mix(out.data(), 2);
  EXPECT_EQ(out[0], 32767);  // 60,000 clamped
  int started = 0;
  while (ch.start(&click, true) >= 0) ++started;
  EXPECT_EQ(started, sdl::Channels::kCount - 2);  // then every channel is busy
  ch.halt(-1);
  ch.mix(out.data(), 7);
  EXPECT_EQ(out, std::vector<std::int16_t>(14, 0));
}
