/*
 * Checks the generated sounds from three sides: the lists that name them, the source tree that
 * uses them, and the samples themselves. The list tests parse a text list and a JSON
 * configuration, then search the sources for quoted sound paths that neither supplies. The sample
 * tests judge a sound by measurement, using its length, its peak and how often it changes sign, so
 * they need no recorded reference. The last test also writes an encoded file and decodes it again
 * to compare lengths.
 */
#include "sounds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "platform/backend/sdl/mixer-sound.h"
#include "platform/system/files.h"

using namespace placeholder;
namespace fs = std::filesystem;

namespace {

// Sign changes a second over [from, to) seconds: a pitch's twice its frequency, noise's many.
double crossings(const std::vector<float>& s, double from, double to) {
  // The end is cut to the sample count but the division uses the full span, so a window must lie
  // inside the sound for a true rate. A steady 440 Hz tone gives about 880.
  const auto a = static_cast<std::size_t>(from * kSoundRate), b = std::min(s.size(), static_cast<std::size_t>(to * kSoundRate));
  int n = 0;
  for (std::size_t i = a + 1; i < b; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
  return n / (to - from);
}

double seconds(const std::vector<float>& s) { return static_cast<double>(s.size()) / kSoundRate; }

}  // namespace

TEST(PlaceholderSounds, ReadsTheSoundListAndFindsTheConfigurationsSounds) {
  std::vector<std::string> errors;
  auto list = parseSoundList(
      "# heading\n"
      "sounds/click.ogg  click  # a tick\n"
      "sounds/x.wav music\n"
      "sounds/odd.ogg kazoo\n"
      "../out.ogg click\n"
      "sounds/picture.png click\n",
      errors);
  EXPECT_EQ(list, (std::vector<SoundAsset>{{"sounds/click.ogg", "click"}, {"sounds/x.wav", "music"}}));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("line 4"), std::string::npos);

  // EMBEDDED is JSON held in a string, so the search must look inside strings too. The absolute
  // path and the web address are left out.
  auto config = soundsInConfig(platform::parseJson(R"({
    "cards": [{"music": "assets/cards/gold.ogg", "cardImageName": "cards/gold/f.png"}],
    "EMBEDDED": "{\"win\": \"sounds/big_win.wav\"}",
    "absolute": "/etc/x.ogg", "remote": "http://example.com/a.ogg"})"));
  EXPECT_EQ(config, (std::vector<SoundAsset>{{"assets/cards/gold.ogg", "music"}, {"sounds/big_win.wav", "rise"}}));
}

TEST(PlaceholderSounds, EverySoundTheCodeNamesIsMade) {
  const fs::path root = TP_SOURCE_DIR;
  std::set<std::string> made;
  std::vector<std::string> errors;
  auto list = platform::files::readPath((root / "data/sound-list.txt").string());
  ASSERT_TRUE(list);
  for (const auto& s : parseSoundList(*list, errors)) made.insert(s.path);
  EXPECT_TRUE(errors.empty()) << errors.front();
  auto config = platform::files::readPath((root / "data/config.json").string());
  ASSERT_TRUE(config);
  int musics = 0;
  // The count is taken per entry returned, while the set folds together paths that the list
  // already gave.
  for (const auto& s : soundsInConfig(platform::parseJson(*config))) made.insert(s.path), musics += s.kind == "music";
  EXPECT_EQ(musics, 8) << "the eight cards' musics";

  // Excluding % leaves out format patterns, whose real file name is known only at run time.
  const std::regex named(R"re("([^"%]+\.(?:ogg|wav))")re");
  std::vector<std::string> missing;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    auto text = platform::files::readPath(entry.path().string());
    if (!entry.is_regular_file() || !text) continue;
    for (std::sregex_iterator m(text->begin(), text->end(), named), end; m != end; ++m)
      if (!made.count((*m)[1])) missing.push_back((*m)[1].str() + " (" + entry.path().filename().string() + ")");
  }
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

TEST(PlaceholderSounds, EachKindSoundsAsItsNameSays) {
  auto make = [](const char* kind) { return synthesise({std::string("sounds/") + kind + ".ogg", kind}); };
  auto click = make("click"), scratch = make("scratch"), chime = make("chime"), rise = make("rise"), fall = make("fall");
  EXPECT_LT(seconds(click), 0.1) << "a tick";
  EXPECT_LT(seconds(scratch), 1.0);
  EXPECT_GT(crossings(scratch, 0.05, 0.35), 3 * crossings(rise, 0.01, 0.09)) << "noise, not a tone";
  // The late window is measured from the end, so it follows the sound's length: for 1.2 s it is
  // 0.9 to 1.1 s.
  EXPECT_GT(crossings(rise, seconds(rise) - 0.3, seconds(rise) - 0.1), 1.5 * crossings(rise, 0.01, 0.09));
  EXPECT_LT(crossings(fall, seconds(fall) - 0.4, seconds(fall) - 0.2), 0.75 * crossings(fall, 0.01, 0.15));
  for (const auto* s : {&click, &scratch, &chime, &rise, &fall}) {
    float loudest = 0;
    for (float v : *s) loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.3f);
    EXPECT_LE(loudest, 1.0f);
  }
}

TEST(PlaceholderSounds, MusicIsTensOfSecondsThatJoinWithoutAClickInTheFileToo) {
  const SoundAsset lobby{"sounds/lobby_music.ogg", "music"}, card{"assets/cards/gold.ogg", "music"};
  auto tune = synthesise(lobby);
  EXPECT_GE(seconds(tune), 15);
  EXPECT_LE(seconds(tune), 60);
  EXPECT_NE(tune, synthesise(card)) << "each music a tune of its own";
  // Quiet at both ends, so the loop's join is no step.
  EXPECT_LT(std::abs(tune.front()), 0.01f);
  EXPECT_LT(std::abs(tune.back()), 0.01f);

  // The Ogg file holds exactly the tune's length, so a loop of it joins where the tune does.
  const fs::path file = fs::temp_directory_path() / ("tp-sounds-" + std::to_string(::getpid()) + ".ogg");
  ASSERT_TRUE(platform::files::writeAtomic(file.string(), soundFile(lobby)));
  auto decoded = platform::sdl::decodeSound(file.string(), kSoundRate);
  // Removed before the check below, so a failed decode leaves no file behind.
  fs::remove(file);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channels, 1);
  // With one channel a sample is a frame, so equal counts mean no padding was added or cut.
  EXPECT_EQ(decoded->samples.size(), tune.size());
  EXPECT_LT(std::abs(decoded->samples.back() - decoded->samples.front()), 600) << "no step at the join";
  const SoundAsset wav{"sounds/tick.wav", "click"};
  // A WAV file begins with RIFF, so the path's extension picks the format.
  EXPECT_EQ(soundFile(wav).substr(0, 4), "RIFF");
}
