/*
 * Checks the SDL sound system from single sample values up to a whole run of the game. Small WAV
 * and Ogg files are generated in a temporary folder, loaded through the platform's sound interface
 * and mixed by hand, and the results are read from the mixer's counters: decoded bytes, starts,
 * frames and loudest output. Loading and opening the device may finish later than the call that
 * asks for them, so the tests settle the sound system before relying on either. The channel mixer
 * is also driven alone, with samples written out in the test, and the last fixtures play the
 * game's own sounds.
 */
#include "platform/backend/sdl/mixer-sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game-engine/sound-manager.h"
#include "platform/core/log.h"
#include "platform/display/display.h"
#include "platform/system/files.h"
#include "program-run.h"
#include "sounds.h"
#include "tinselpark/card-scene-fixture.h"

using namespace platform;

namespace {

// A quiet square wave, 16-bit PCM at 22,050 Hz unless told: half a second, mono unless
// told (each further channel at half the level of the one before).
std::string wavBytes(double seconds = 0.5, std::uint16_t channels = 1, std::uint32_t rate = 22050) {
  // The fraction is cut off: half a second at 22,050 Hz gives 11,025 frames.
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  std::string data;
  for (std::uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      // The level flips every 50 frames, starting low, so a period is 100 frames, or 220.5 Hz at
      // the default rate. The shift halves each further channel: four channels start at -2000,
      // -1000, -500 and -250, which lets a test tell them apart.
      std::int16_t v = static_cast<std::int16_t>(((i / 50) % 2 ? 2000 : -2000) >> c);
      data.append(reinterpret_cast<const char*>(&v), 2);
    }
  // The integers are copied as they lie in memory, which matches WAV's little-endian fields on a
  // little-endian host.
  auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const std::uint16_t frame = static_cast<std::uint16_t>(channels * 2);
  // The RIFF size counts what follows it: 36 bytes of header plus the samples. The format chunk
  // has 16 bytes and names format 1, plain PCM.
  return "RIFF" + u32(36 + static_cast<std::uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(channels) +
         u32(rate) + u32(rate * frame) + u16(frame) + u16(16) + "data" + u32(static_cast<std::uint32_t>(data.size())) +
         data;
}

// A 441 Hz sine at half scale, mono, as Ogg Vorbis: half a second unless told.
std::string oggBytes(int rate, double seconds = 0.5) {
  std::vector<float> sine(static_cast<std::size_t>(rate * seconds));
  // The phase is worked out from the file's own rate, so the tone stays at 441 Hz whichever rate
  // is asked for.
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / rate));
  return placeholder::oggVorbisFile(sine, rate, 0.5f);
}

// Mixes `frames` frames as the device would; returns the loudest sample.
int mix(int frames) {
  // The buffer holds two samples a frame, left and right, and the peak is taken over both sides.
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
  sdl::mixNow(out.data(), frames);
  int loudest = 0;
  for (auto v : out) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  return loudest;
}

// Counts lines, not occurrences: a line that holds the fragment twice adds one.
int count(const LogCapture& logs, const std::string& fragment) {
  int n = 0;
  for (const auto& l : logs.lines()) n += l.find(fragment) != std::string::npos;
  return n;
}

// Gives each test its own files and a freshly opened sound system. The short WAV serves as an
// effect that is decoded whole, the long Ogg as music that is streamed.
class MixerSound : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run side by side out of each other's
    // folder.
    dir_ = std::filesystem::temp_directory_path() / ("tp-sound-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    wav_ = (dir_ / "click.wav").string();
    ASSERT_TRUE(files::writeAtomic(wav_, wavBytes()));
    music_ = (dir_ / "music.ogg").string();
    ASSERT_TRUE(files::writeAtomic(music_, oggBytes(44100, 6)));  // long enough to stream
    // Paths such as "click.wav" are looked up under this folder, so the same file can be loaded by
    // its relative or its full name.
    Display::instance().setAssetRoot(dir_.string());
    open();
  }
  void TearDown() override {
    // The sound system goes before the folder, so that it is not left holding sounds whose files
    // are being removed.
    setSoundSystem(nullptr);
    Display::instance().setAssetRoot(".");
    std::filesystem::remove_all(dir_);
  }
  void open() {
    // The resolver asks the display for the asset folder at each call, so it follows the root set
    // at that time and keeps no copy of it.
    setSoundSystem(sdl::openSound([](const std::string& p) { return Display::instance().assetFile(p); }));
    sdl::settleSound();
  }
  std::filesystem::path dir_;
  std::string wav_, music_;
};

}  // namespace

TEST_F(MixerSound, PlaysStopsAndPausesOnTheDummyDevice) {
  ASSERT_TRUE(sdl::soundDeviceOpen());
  SoundId loop = sound().load(wav_, 0.5, true);
  sdl::settleSound();
  sound().play(loop);
  EXPECT_TRUE(sound().isPlaying(loop));
  sound().pause(loop);
  EXPECT_FALSE(sound().isPlaying(loop));
  EXPECT_TRUE(sound().isPaused(loop));
  // Playing a paused sound also clears the pause, so no separate resume is needed here.
  sound().play(loop);  // from the start
  EXPECT_TRUE(sound().isPlaying(loop));
  sound().setMasterVolume(0);  // silent, still playing
  EXPECT_TRUE(sound().isPlaying(loop));
  sound().stop(loop);
  EXPECT_FALSE(sound().isPlaying(loop));
}

TEST_F(MixerSound, BundledPathsAreReadUnderTheAssetFolderAndMissingOnesLoggedOnce) {
  LogCapture logs;
  std::string missing = (dir_ / "missing.wav").string();
  SoundId a = sound().load(missing);
  SoundId b = sound().load(missing);
  SoundId outside = sound().load("../click.wav");  // relative paths stay under the asset folder
  sound().play(outside);
  SoundId bundled = sound().load("click.wav");
  sdl::settleSound();
  sound().play(bundled);
  EXPECT_TRUE(sound().isPlaying(bundled));
  // A load that fails still hands out a real id. Callers may play and stop it as they would any
  // other, and the calls below add no further log lines.
  EXPECT_NE(a, kNoSound);
  sound().play(a);
  sound().stop(b);
  // The missing file once, the path outside once; click.wav was found.
  EXPECT_EQ(count(logs, "cannot load"), 2);
}

TEST_F(MixerSound, AnEffectIsDecodedOncePerFileAndLetGoWhenNothingHoldsIt) {
  // The full and the relative path name one file. The two sounds differ in volume but share the
  // decoded samples, as the byte count shows.
  SoundId a = sound().load(wav_, 1, true), b = sound().load("click.wav", 0.3, true);
  sdl::settleSound();
  const std::size_t one = sdl::decodedBytes();
  // Half a second at 44,100 Hz is 22,050 samples of two bytes, so 44,100 bytes. The margin of 600
  // bytes allows for 300 samples gained or lost in resampling.
  EXPECT_NEAR(static_cast<double>(one), 44100, 600);  // half a second, 16-bit, mono kept mono
  sound().play(a);
  sound().play(b);
  EXPECT_TRUE(sound().isPlaying(a));
  EXPECT_TRUE(sound().isPlaying(b));
  sound().release(a);
  EXPECT_EQ(sdl::decodedBytes(), one);  // b still holds it
  EXPECT_TRUE(sound().isPlaying(b));
  EXPECT_EQ(sound().path(a), "");
  sound().release(b);
  EXPECT_EQ(sdl::decodedBytes(), 0u);
  EXPECT_FALSE(sound().isPlaying(b));
}

TEST_F(MixerSound, MusicStreamsAsItPlaysAndLoopsSeamlessly) {
  SoundId music = sound().load(music_, 1, true);
  sdl::settleSound();
  EXPECT_EQ(sdl::decodedBytes(), 0u);  // nothing decoded until it plays
  sound().play(music);
  sdl::settleSound();
  EXPECT_TRUE(sound().isPlaying(music));
  // A playing stream costs one fixed buffer, however long its file is.
  EXPECT_EQ(sdl::decodedBytes(), sdl::Stream::bufferBytes());  // never the whole track
  // Seven seconds are 308,700 frames of a six-second track, so the mix runs about one second into
  // the second round.
  mix(44100 * 7);  // past its end: it goes on
  EXPECT_TRUE(sound().isPlaying(music));
  EXPECT_GE(sdl::playedSounds()[music_].frames, 44100u * 7);
  // Going round the loop is not a new start.
  EXPECT_EQ(sdl::playedSounds()[music_].starts, 1u);
  sound().stop(music);
  EXPECT_EQ(sdl::decodedBytes(), 0u);

  // Across the loop the stream gives the file's last samples, then its first.
  auto whole = sdl::decodeSound(music_, 44100);
  ASSERT_TRUE(whole);
  auto stream = sdl::Stream::open(music_, 44100);
  ASSERT_TRUE(stream);
  ASSERT_EQ(whole->channels, 1);
  // The sample count equals the frame count only because the file has one channel, as checked just
  // above.
  const std::size_t frames = whole->samples.size();
  std::vector<std::int16_t> out((frames + 1000) * 2);
  int got = 0;
  while (got < static_cast<int>(frames) + 1000) {
    // The stream writes two samples for each frame, hence the doubled offset. A read asks for at
    // most 1024 frames and the last one just for the rest, so the buffer is not overrun.
    int n = stream->read(out.data() + static_cast<std::size_t>(got) * 2, std::min(1024, static_cast<int>(frames) + 1000 - got), true);
    // A read that gives nothing ends the test here; otherwise the loop would not finish.
    ASSERT_GT(n, 0);
    got += n;
  }
  // The one channel on both sides, sample for sample.
  std::vector<std::int16_t> expected;
  // The index wraps at the file's end, so the last 1000 expected frames are the file's first ones,
  // each sample written twice for left and right.
  for (std::size_t i = 0; i < frames + 1000; ++i) expected.insert(expected.end(), 2, whole->samples[i % frames]);
  EXPECT_EQ(out, expected);
}

TEST_F(MixerSound, WithSoundOffSoundsPlayAndEndAsWithSoundOnButSilently) {
  const std::string effect = (dir_ / "chime.wav").string();
  ASSERT_TRUE(files::writeAtomic(effect, wavBytes(2)));
  // The same steps run at full and at zero master volume. Only the loudness may differ; the
  // playing states and counters must agree.
  for (double master : {1.0, 0.0}) {
    open();  // a fresh mixer: its loudest output starts at 0
    sound().setMasterVolume(master);
    SoundId click = sound().load(effect), music = sound().load(music_, 1, true);
    sdl::settleSound();
    sound().play(click);
    sound().play(music);
    sdl::settleSound();
    EXPECT_TRUE(sound().isPlaying(click));
    // Half a second is 22,050 frames, which leaves the effect 1.5 seconds to go. The two seconds
    // mixed further down then carry it past its end.
    const int loudest = mix(44100 / 2);
    // Compares two truths: the output must be silent exactly when the master volume is zero, so
    // the check holds for both rounds.
    EXPECT_EQ(loudest == 0, master == 0) << master;
    EXPECT_TRUE(sound().isPlaying(click)) << "a quarter of its two seconds";
    mix(44100 * 2);
    EXPECT_FALSE(sound().isPlaying(click)) << "it ended, as with sound on";
    EXPECT_TRUE(sound().isPlaying(music));
    auto played = sdl::playedSounds();
    EXPECT_EQ(played[effect].starts, 1u);
    // Half a second and two seconds together are 110,250 frames. The music must have moved on by
    // at least that much even when muted.
    EXPECT_GE(played[music_].frames, 44100u * 5 / 2);
    EXPECT_EQ(sdl::loudestOutput() == 0, master == 0) << "what the device got too";
    sound().stop(music);
    EXPECT_FALSE(sound().isPlaying(music));
  }
}

TEST_F(MixerSound, SoundsLoadedBeforeTheDeviceOpensArePlayedOnceItIs) {
  // Opened without settling, unlike in `open()`, so that the loads and the first play may come
  // before the device is ready.
  setSoundSystem(sdl::openSound([](const std::string& p) { return Display::instance().assetFile(p); }));
  // Loaded and played at once, as the start-up does, whether or not the device is open yet.
  SoundId click = sound().load("click.wav"), music = sound().load("music.ogg", 0.1, true);
  sound().play(music);
  sdl::settleSound();
  EXPECT_TRUE(sdl::soundDeviceOpen());
  EXPECT_TRUE(sound().isPlaying(music));
  sound().play(click);
  EXPECT_TRUE(sound().isPlaying(click));
  mix(1024);
  // The counters are kept under the path given to `load`, not the resolved file: here the relative
  // name, in the tests above the full one.
  EXPECT_EQ(sdl::playedSounds()["click.wav"].starts, 1u);
  EXPECT_GT(sdl::playedSounds()["music.ogg"].frames, 0u);
}

TEST_F(MixerSound, AMissingDeviceIsLoggedOnceAndCostsNothing) {
  LogCapture logs;
  const char* was = std::getenv("SDL_AUDIODRIVER");
  // Copied because the `setenv` below may invalidate the pointer that `getenv` returned.
  std::string driver = was ? was : "";
  setSoundSystem(nullptr);  // its driver goes first
  sdl::settleSound();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  open();
  // The variable belongs to the whole process, so it is put back as soon as the failed opening has
  // settled. Otherwise later tests would find no device either.
  if (driver.empty()) unsetenv("SDL_AUDIODRIVER");
  else setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  EXPECT_FALSE(sdl::soundDeviceOpen());
  SoundId click = sound().load(wav_), music = sound().load(music_, 1, true);
  sound().play(click);
  sound().play(music);
  sdl::settleSound();
  EXPECT_EQ(sdl::decodedBytes(), 0u);  // nothing decoded for no one
  EXPECT_TRUE(sound().isPlaying(music));  // as the silent system keeps it
  sound().stop(music);
  EXPECT_FALSE(sound().isPlaying(music));
  EXPECT_EQ(count(logs, "no audio device"), 1);
  // With no device the files are not reported as unloadable; the one line about the device is all
  // that is logged.
  EXPECT_EQ(count(logs, "cannot load"), 0);
}

TEST_F(MixerSound, FilesDecodeAtTheDeviceRateWithTheirChannels) {
  auto loudestOf = [](const sdl::Pcm& pcm) {
    int loudest = 0;
    for (auto v : pcm.samples) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    return loudest;
  };
  // 22,050 Hz mono, half a second: 22,050 mono samples at 44,100 Hz.
  auto wav = sdl::decodeSound(wav_, 44100);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->channels, 1);
  // The rate doubles from 22,050 to 44,100 Hz, so 11,025 samples become about 22,050. The margin
  // covers the resampler's edges.
  EXPECT_NEAR(static_cast<double>(wav->samples.size()), 22050.0, 150);
  EXPECT_GE(loudestOf(*wav), 1900);  // the resampler rings a little at the square wave's edges
  EXPECT_LE(loudestOf(*wav), 2700);

  // Stereo at the device rate is kept sample for sample; more channels are mixed down to two.
  const std::string stereo = (dir_ / "stereo.wav").string(), surround = (dir_ / "surround.wav").string();
  ASSERT_TRUE(files::writeAtomic(stereo, wavBytes(0.1, 2, 44100)));
  ASSERT_TRUE(files::writeAtomic(surround, wavBytes(0.1, 4, 44100)));
  auto two = sdl::decodeSound(stereo, 44100), four = sdl::decodeSound(surround, 44100);
  ASSERT_TRUE(two && four);
  EXPECT_EQ(two->channels, 2);
  // A tenth of a second at 44,100 Hz is 4,410 frames of two samples. With no change of rate the
  // first frame keeps its exact values, -2000 on the left and half of that on the right.
  ASSERT_EQ(two->samples.size(), 4410u * 2);
  EXPECT_EQ(two->samples[0], -2000);
  EXPECT_EQ(two->samples[1], -1000);
  EXPECT_EQ(four->channels, 2);
  EXPECT_EQ(four->samples.size(), 4410u * 2);

  std::string ogg = (dir_ / "tone.ogg").string();
  ASSERT_TRUE(files::writeAtomic(ogg, oggBytes(48000)));
  auto tone = sdl::decodeSound(ogg, 44100);
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->channels, 1);
  // 24,000 samples at 48,000 Hz become about 22,050. Half of full scale is 16,384, and the wide
  // margin on the peak is there because Vorbis is lossy.
  EXPECT_NEAR(static_cast<double>(tone->samples.size()), 22050.0, 300);
  EXPECT_NEAR(loudestOf(*tone), 16384, 1600);

  // Neither format, a cut file, a missing one: no sound.
  std::string text = (dir_ / "notes.ogg").string(), cut = (dir_ / "cut.ogg").string();
  ASSERT_TRUE(files::writeAtomic(text, "not a sound"));
  // Sixty bytes end before the Vorbis headers are complete, so there is no audio to decode.
  ASSERT_TRUE(files::writeAtomic(cut, oggBytes(48000).substr(0, 60)));
  EXPECT_FALSE(sdl::decodeSound(text, 44100));
  EXPECT_FALSE(sdl::decodeSound(cut, 44100));
  EXPECT_FALSE(sdl::decodeSound((dir_ / "none.wav").string(), 44100));
  EXPECT_FALSE(sdl::Stream::open(text, 44100));
  EXPECT_FALSE(sdl::Stream::open(cut, 44100));
}

TEST(Channels, MixAddsTheSoundsAtTheirGainClampsLoopsAndFreesEndedChannels) {
  sdl::Pcm click{{1000, -1000, 1000, -1000}};  // two frames
  sdl::Pcm hum{{20000, 20000, -20000, -20000, 0, 0}};  // three frames, looping
  sdl::Pcm loud{std::vector<std::int16_t>(8, 30000)};
  sdl::Played clicks;
  sdl::Channels ch;
  // The last argument numbers the start. `plays` takes the channel together with that number, so
  // an old number stops matching once the channel is used again.
  int a = ch.start({&click, nullptr, &clicks}, 1, false, 1), b = ch.start({&hum}, 0.5f, true, 2);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // Filled with 7 so that the zeros expected below prove that the mix overwrites the buffer and
  // does not add to what was there.
  std::vector<std::int16_t> out(14, 7);
  ch.mix(out.data(), 7);
  // The first frame is 1000 + 20000 x 0.5 = 11000 and -1000 + 10000 = 9000, the second -9000 and
  // -11000. From the third frame on only the hum is left, repeating every three frames.
  EXPECT_EQ(out, (std::vector<std::int16_t>{11000, 9000, -9000, -11000, 0, 0, 10000, 10000, -10000, -10000, 0, 0,
                                           10000, 10000}));
  EXPECT_EQ(clicks.frames, 2u);
  EXPECT_FALSE(ch.plays(a, 1));  // ended: the channel is free again
  EXPECT_TRUE(ch.plays(b, 2));
  // The first free channel is taken: the click's old channel 0. The next start gets 2, since the
  // hum still holds 1.
  EXPECT_EQ(ch.start({&loud}, 1, false, 3), a);
  EXPECT_FALSE(ch.plays(a, 1)) << "the channel plays another start now";
  EXPECT_EQ(ch.start({&loud}, 1, false, 4), 2);
  // With the hum gone the two loud sounds are alone, and 30000 + 30000 goes past the 16-bit range.
  ch.halt(b);
  ch.mix(out.data(), 2);
  EXPECT_EQ(out[0], 32767);  // 60,000 clamped
  EXPECT_EQ(ch.loudest(), 32767);
  int started = 0;
  while (ch.start({&click}, 1, true, 5) >= 0) ++started;
  // Channels 0 and 2 are still held by the loud sounds, while halting the hum freed channel 1. The
  // looping clicks therefore fill all but two.
  EXPECT_EQ(started, sdl::Channels::kCount - 2);  // then every channel is busy
  // A channel of -1 halts every one, and the mix after it is pure silence.
  ch.halt(-1);
  ch.mix(out.data(), 7);
  EXPECT_EQ(out, std::vector<std::int16_t>(14, 0));
}

TEST(Channels, AMonoSoundMixesOnBothSidesAsItsStereoTwin) {
  // 700 frames, longer than one mixing block, with values a gain rounds either way.
  sdl::Pcm mono{{}, 1}, twin;
  // The stride scatters the values between -30000 and 30000: the first is -30000, the second
  // -22081. The twin holds each value twice, once for each side.
  for (int i = 0; i < 700; ++i) {
    const auto v = static_cast<std::int16_t>((i * 7919) % 60001 - 30000);
    mono.samples.push_back(v);
    twin.samples.insert(twin.samples.end(), 2, v);
  }
  // Without a channel count the samples are stereo pairs, so 600 of them are 300 frames and this
  // sound ends within the first mix.
  const sdl::Pcm under{std::vector<std::int16_t>(600, 1234)};  // another sound beneath, ending first
  for (auto [gain, loop] : {std::pair{1.0f, false}, std::pair{0.3f, false}, std::pair{0.55f, true}}) {
    std::vector<std::int16_t> heard[2];
    sdl::Played tally[2];
    bool playing[2];
    for (int k = 0; k < 2; ++k) {
      sdl::Channels ch;
      ch.start({&under}, 1, false, 1);
      // The other sound took channel 0, so this one lands on channel 1, where `plays(1, 2)` looks
      // for it below.
      ch.start({k == 0 ? &mono : &twin, nullptr, &tally[k]}, gain, loop, 2);
      heard[k].assign(1800 * 2, 0);
      ch.mix(heard[k].data(), 1000);
      // The second call goes on 1000 frames, or 2000 samples, into the buffer. For the loop it
      // begins in mid-sound, at frame 300 of the second round, so the position must be kept
      // between calls.
      ch.mix(heard[k].data() + 2000, 800);
      playing[k] = ch.plays(1, 2);
    }
    EXPECT_EQ(heard[0], heard[1]) << gain;
    EXPECT_EQ(tally[0].frames, tally[1].frames) << gain;
    // The loop is counted for all 1800 frames, beyond two full rounds of 700. A single play stops
    // at 700, however much longer the mixing goes on.
    EXPECT_EQ(tally[0].frames, loop ? 1800u : 700u) << gain;
    EXPECT_EQ(playing[0], loop);
    EXPECT_EQ(playing[1], loop);
  }
}

// The card scene with the mixer on SDL's dummy device and the game's own sounds.
class MixerSoundInTheCardScene : public gametest::CardSceneTest {
 protected:
  static constexpr char kMusic[] = "assets/quintarels/sounds/cards/lucky_fruit.ogg";
  void SetUp() override {
    CardSceneTest::SetUp();
    // The scene fixture is set up first and its sound system then replaced by the mixer. The sound
    // manager is made after that, so its loads go to the mixer.
    setSoundSystem(sdl::openSound([](const std::string& p) { return Display::instance().assetFile(p); }));
    engine::requireModule(engine::kSoundManagerModule);
    engine::soundManager = std::make_unique<engine::SoundManager>();
    engine::soundManager->init();
    for (const char* s : {"sounds/scratch.ogg", "sounds/win_coins.ogg", "sounds/tear_ticket.ogg"})
      engine::soundManager->loadSound(s, 1, false);
    // Set before a test calls `show()`, so that the card scene finds its music when it starts.
    engine::currentCard["music"] = kMusic;
    sdl::settleSound();
  }
  void TearDown() override {
    // The scene is taken down while the mixer is still there, so that sounds it stops or releases
    // on the way have a system to go to.
    CardSceneTest::TearDown();
    setSoundSystem(nullptr);
  }
};

TEST_F(MixerSoundInTheCardScene, CountsTheScratchTheCoinsAndTheMusicItPlayed) {
  setPayTable(platform::Value::array({gametest::cardRow(3)}));
  show();
  sdl::settleSound();
  settleByHand();
  platform::loop().advance(100);
  // Mixing by hand guarantees that the music's frame count below is reached without waiting for
  // the device.
  mix(4096);
  auto played = sdl::playedSounds();
  EXPECT_GE(played["sounds/scratch.ogg"].starts, 1u);
  EXPECT_GE(played["sounds/win_coins.ogg"].starts, 1u);
  EXPECT_EQ(played[kMusic].starts, 1u);
  EXPECT_GE(played[kMusic].frames, 4096u);
  EXPECT_GT(sdl::loudestOutput(), 0);
  EXPECT_FALSE(log.contains("cannot load"));
}

TEST_F(MixerSoundInTheCardScene, FiftyShowingsKeepNoMoreDecodedSoundThanOne) {
  // Measured with the effects loaded and no scene shown; the last check returns to this figure.
  const std::size_t before = sdl::decodedBytes();
  EXPECT_GT(before, 0u);  // the effects
  show();
  sdl::settleSound();
  const std::size_t one = sdl::decodedBytes();
  // One second of decoded mono at 44,100 Hz would take 88,200 bytes, so even that much of the
  // track would break the limit of 65,536.
  EXPECT_LT(one - before, 64u * 1024) << "the music streams";
  // Counts from 1 because the scene has been shown once already: 49 more make the 50 starts
  // checked below.
  for (int i = 1; i < 50; ++i) {
    engine::sceneManager->endCurrent();
    show();
    sdl::settleSound();
  }
  // Taken while the fiftieth scene is still up, so it compares one playing stream with one playing
  // stream.
  EXPECT_EQ(sdl::decodedBytes(), one);
  EXPECT_EQ(sdl::playedSounds()[kMusic].starts, 50u);
  engine::sceneManager->endCurrent();
  sdl::settleSound();
  EXPECT_EQ(sdl::decodedBytes(), before) << "nothing kept of the music once the scene ended";
  EXPECT_FALSE(engine::soundManager->soundCache().count(kMusic)) << "its handle let go too";
}

// A player's run in the window on SDL's dummy device: the lobby, its first card opened at
// 4.5 s and scratched with Instascratch (a new player's first card wins).
class MixerSoundInTheGame : public visualtest::ProgramRun {};

TEST_F(MixerSoundInTheGame, APlayersRunHearsTheLobbyTheCardAndItsWinAndLoadsEverySound) {
  const std::filesystem::path script = folder / "card.touches";
  {
    // The inner block closes the stream, which writes the whole script to disk before the run
    // reads it.
    std::ofstream out(script);
    // Each tuple is a time and a point: the card at 4.5 seconds, Instascratch at 6. Both phases
    // carry the same time, so the finger goes down and up at once.
    for (auto [t, x, y] : {std::tuple{4.5, 530, 248}, std::tuple{6.0, 875, 609}})
      for (const char* phase : {"began", "ended"})
        out << platform::Value{{"t", t}, {"phase", phase}, {"x", x}, {"y", y}}.dump() << "\n";
  }
  LogCapture logs;
  LogCapture::setQuiet(true);
  std::map<std::string, sdl::Played> played;
  // The counters are copied inside the run's callback, while the game's sound system is still
  // there to ask.
  run("documents", "9.5", "mixer-sound-card-run.png", {"--touch-script", script.string()},
      [&] { played = sdl::playedSounds(); });
  LogCapture::setQuiet(false);
  EXPECT_EQ(count(logs, "cannot load"), 0);
  for (const char* s : {"sounds/lobby_music.ogg", "assets/quintarels/sounds/cards/lucky_fruit.ogg",
                        "sounds/scratch.ogg", "sounds/win_coins.ogg", "sounds/button_click.ogg"})
    EXPECT_GE(played[s].starts, 1u) << s;
  // A start only shows that the sound was asked for. Nothing is mixed by hand in this test, so
  // frames can come only from the device.
  EXPECT_GT(played["sounds/lobby_music.ogg"].frames, 0u) << "the device's feed mixed it";
}
