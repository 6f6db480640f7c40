/*
 * Builds placeholder sound effects and music loops from sine waves and noise, then encodes them as
 * mono WAV or Ogg Vorbis bytes held in strings. A text list or the configuration supplies pairs of
 * path and kind; soundFile takes one pair through synthesise to get samples, then picks the
 * encoder from the extension. Random choices come from a generator seeded by the path, so within
 * one build the same pair gives the same sound. The order of draws inside a recipe is therefore
 * part of its result.
 */
#include "sounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "placeholder-art.h"

namespace placeholder {

namespace {

constexpr double kTau = 2 * M_PI;
constexpr double kRate = kSoundRate;

// Only s is lowered before comparing, so tail must be given in lower case. The size test comes
// first because the comparison walks back over tail's full length in s.
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) { return a == std::tolower(b); });
}

bool isSoundPath(std::string_view s) { return (endsWith(s, ".ogg") || endsWith(s, ".wav")) && isSafeAssetPath(s); }

// A stable seed per path (the standard hash may differ between builds).
std::uint32_t seedOf(const std::string& path) {
  // Unsigned arithmetic wraps at 32 bits, which is wanted here. Changing either constant changes
  // the random choices for existing paths, and the serial number of their Ogg streams.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : path) h = (h ^ c) * 16777619u;
  return h;
}

// The first match wins, so the order of the tests matters: "win_loop.ogg" is music, and
// "bonus_win.ogg" is a rise because "win" is tested before "bonus".
std::string kindFromName(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto has = [&](const char* w) { return lower.find(w) != std::string::npos; };
  if (has("music") || has("loop")) return "music";
  if (has("scratch")) return "scratch";
  if (has("coin")) return "chime";
  if (has("tear")) return "tear";
  if (has("lose") || has("loss") || has("fail")) return "fall";
  if (has("win")) return "rise";
  if (has("bonus") || has("reward")) return "fanfare";
  return "click";
}

// Equal temperament: 0 gives 440 Hz, 12 gives 880 Hz and 3 gives about 523 Hz (C5).
double noteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// A mono mixing buffer of fixed length. Notes and noise add to what is already there, so they may
// overlap and exceed 1 until normalised scales the sum; whatever runs past the end is cut off.
struct Writer {
  std::vector<float> s;
  explicit Writer(double seconds) : s(static_cast<std::size_t>(std::lround(seconds * kRate)), 0.0f) {}
  // Takes an exact sample count, for music, where rounding from seconds could shift the loop
  // point. The argument's type picks the constructor, and a plain int would be ambiguous.
  explicit Writer(std::size_t samples) : s(samples, 0.0f) {}

  // A note from `at` seconds for `length` seconds: partials (multiple of the pitch, level),
  // a quick attack and an exponential decay of time constant `decay`, faded to nothing by
  // its end so that no note rings past its slot.
  void note(double at, double length, double hz, double level, double decay,
            std::initializer_list<std::pair<double, double>> partials = {{1, 1}}, double bendPerSecond = 0) {
    const auto from = static_cast<std::size_t>(std::lround(at * kRate));
    const auto n = static_cast<std::size_t>(std::lround(length * kRate));
    // Short notes fade over a quarter of their length: a 0.04 s click fades over its last 0.01 s,
    // not 0.02 s.
    const double fade = std::min(0.02, length / 4);
    double phase = 0;
    for (std::size_t i = 0; i < n && from + i < s.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double env = std::min(1.0, t / 0.004) * std::exp(-t / decay);
      // A raised cosine: the factor is 1 where the fade begins and reaches 0 at the note's end,
      // with no corner at either side.
      if (length - t < fade) env *= 0.5 - 0.5 * std::cos(M_PI * (length - t) / fade);
      // Phase is accumulated rather than computed from t, so a bending pitch stays continuous. A
      // bend of -3 lowers the pitch by three semitones per second.
      phase += kTau * hz * std::pow(2.0, bendPerSecond * t / 12.0) / kRate;
      double v = 0;
      for (auto [k, a] : partials) v += a * std::sin(phase * k);
      s[from + i] += static_cast<float>(level * env * v);
    }
  }

  // Noise through a one-pole low pass whose cut-off follows `cutoff(t)` (Hz), at `level(t)`.
  template <class Cutoff, class Level>
  void noise(double at, double length, std::mt19937& rng, Cutoff cutoff, Level level) {
    std::uniform_real_distribution<double> white(-1, 1);
    const auto from = static_cast<std::size_t>(std::lround(at * kRate));
    const auto n = static_cast<std::size_t>(std::lround(length * kRate));
    double low = 0, lower = 0;
    for (std::size_t i = 0; i < n && from + i < s.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // Turns the cut-off in Hz into the filter's step for one sample; it is recomputed each time
      // because the cut-off may move.
      const double k = 1 - std::exp(-kTau * cutoff(t) / kRate);
      const double w = white(rng);
      low += k * (w - low);
      lower += 0.02 * (low - lower);  // the rumble under it, taken out: a band, not a hiss
      s[from + i] += static_cast<float>(level(t) * (low - lower));
    }
  }

  // Callable only on an expiring Writer, since it moves the buffer out. The loudest sample ends at
  // peak in either direction.
  std::vector<float> normalised(double peak) && {
    float loudest = 0;
    for (float v : s) loudest = std::max(loudest, std::abs(v));
    // Silence stays silence; without this test it would divide by zero.
    if (loudest > 0)
      for (float& v : s) v *= static_cast<float>(peak / loudest);
    return std::move(s);
  }
};

// Uneven multiples of the pitch sound metallic, whole multiples (kReed) blend into one tone. As
// namespace constants, the lists keep their backing arrays alive for the whole run.
const std::initializer_list<std::pair<double, double>> kBell = {{1, 1}, {2.76, 0.4}, {5.4, 0.2}};
const std::initializer_list<std::pair<double, double>> kReed = {{1, 1}, {2, 0.3}, {3, 0.25}, {5, 0.08}};

std::vector<float> click(std::mt19937& rng) {
  Writer w(0.04);
  const double hz = 1400 + rng() % 1200;
  w.note(0, 0.04, hz, 1, 0.005, {{1, 1}, {2.3, 0.5}});
  w.noise(0, 0.01, rng, [](double) { return 6000.0; }, [](double t) { return 0.5 * (1 - t / 0.01); });
  return std::move(w).normalised(0.6);
}

std::vector<float> scratch(std::mt19937& rng) {
  const double length = 0.45, grit = 12 + rng() % 8;
  Writer w(length);
  w.noise(0, length, rng, [&](double t) { return 3000 + 1500 * std::sin(kTau * 3 * t); },
          [&](double t) {
            const double env = std::min(1.0, t / 0.02) * std::min(1.0, (length - t) / 0.08);
            // The absolute value doubles the pulse rate: a grit of 12 gives 24 strokes a second,
            // with the level moving between 0.55 and 1.
            return env * (0.55 + 0.45 * std::abs(std::sin(kTau * grit * t)));
          });
  return std::move(w).normalised(0.5);
}

std::vector<float> chime(std::mt19937& rng) {
  Writer w(1.1);
  const int root = 19 + static_cast<int>(rng() % 3);  // about E6
  const int steps[] = {0, 3, 8};
  // Each note starts 0.07 s after the one before and is shortened by as much, so the three ring
  // together and end at 1.1 s.
  for (int i = 0; i < 3; ++i) w.note(0.07 * i, 1.1 - 0.07 * i, noteHz(root + steps[i]), 1, 0.22, kBell);
  return std::move(w).normalised(0.6);
}

std::vector<float> tear(std::mt19937& rng) {
  const double length = 0.32;
  Writer w(length);
  std::uniform_real_distribution<double> grain(0.3, 1);
  std::vector<double> grains(64);
  // Drawn before the noise starts, because both use the same generator and swapping them would
  // change the sound.
  for (double& g : grains) g = grain(rng);
  w.noise(0, length, rng, [&](double t) { return 1500 + 6000 * t / length; },
          [&](double t) {
            const double env = std::min(1.0, t / 0.01) * std::pow(1 - t / length, 1.5);
            // Holds each random level for about 5 ms (0.32 s / 63), which makes the tear crackle.
            // t stays below length, so the index stays inside the 64 entries.
            return env * grains[static_cast<std::size_t>(t / length * 63)];
          });
  return std::move(w).normalised(0.5);
}

// Notes in semitones from A4, one after the other `step` seconds apart; the last holds.
std::vector<float> figure(std::initializer_list<int> notes, double step, double lastHold, double bend) {
  // Needs at least one note, as the size is unsigned and one is subtracted. Four notes with a step
  // of 0.11 and a hold of 0.45 give 0.78 s.
  Writer w(step * static_cast<double>(notes.size() - 1) + lastHold);
  double at = 0;
  std::size_t i = 0;
  for (int n : notes) {
    const bool last = ++i == notes.size();
    // Notes before the last sound for two steps, so each overlaps the next. Only the last one
    // bends.
    w.note(at, last ? lastHold : step * 2, noteHz(n), 1, last ? lastHold / 2 : step, kReed, last ? bend : 0);
    at += step;
  }
  return std::move(w).normalised(0.6);
}

std::vector<float> fanfare(std::mt19937& rng) {
  const int root = 3 + static_cast<int>(rng() % 3);  // about C5
  Writer w(1.3);
  const int steps[] = {0, 7, 12, 16};
  for (int i = 0; i < 4; ++i) w.note(0.09 * i, 1.3 - 0.09 * i, noteHz(root + steps[i]), 1, 0.35, kBell);
  return std::move(w).normalised(0.6);
}

// A loop of twelve bars: a bass note on every beat and a melody on the half beats, walking
// the chord's pentatonic scale over I - V - vi - IV. Every note ends inside its own slot and
// the length is a whole number of beats, so the end joins the start without a click.
std::vector<float> music(std::mt19937& rng) {
  const int bpm = 96 + static_cast<int>(rng() % 32);
  const int key = -12 + static_cast<int>(rng() % 12);  // the tonic, from A3 up
  // The beat is rounded to whole samples first and its length in seconds derived from that, so
  // beats start on exact samples and 48 of them fill the buffer.
  const auto beatSamples = static_cast<std::size_t>(std::lround(kRate * 60 / bpm));
  const double beat = static_cast<double>(beatSamples) / kRate;
  const int bars = 12, beatsPerBar = 4;
  Writer w(beatSamples * bars * beatsPerBar);
  const int chords[] = {0, 7, 9, 5};
  const int pentatonic[] = {0, 2, 4, 7, 9, 12, 14, 16};
  int degree = 2;
  for (int bar = 0; bar < bars; ++bar) {
    const int chord = chords[bar % 4];
    for (int b = 0; b < beatsPerBar; ++b) {
      const double at = beat * (bar * beatsPerBar + b);
      // The bass sits an octave below the chord's root and moves up a fifth on the third beat of
      // the bar.
      w.note(at, beat, noteHz(key + chord - 12 + (b == 2 ? 7 : 0)), 0.5, beat / 2, {{1, 1}, {2, 0.2}});
      for (int half = 0; half < 2; ++half) {
        if (rng() % 5 == 0) continue;  // a rest now and then
        // Moves at most two scale steps either way; the clamp keeps degree a valid index into the
        // eight pentatonic entries. A rest leaves it where it was.
        degree = std::clamp(degree + static_cast<int>(rng() % 5) - 2, 0, 7);
        // Chords above 6 drop an octave, so 7 and 9 act as -5 and -3 and the melody stays in one
        // register as the chords change.
        w.note(at + half * beat / 2, beat / 2, noteHz(key + 12 + chord % 12 + pentatonic[degree] - (chord > 6 ? 12 : 0)),
               0.35, beat / 3, kReed);
      }
    }
  }
  return std::move(w).normalised(0.5);
}

// Writes the lowest byte first whatever the host's byte order: 0x1234 in two bytes becomes 34 12.
// bytes must not exceed 4, the width of v.
void appendLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string wavFile(const std::vector<float>& samples) {
  std::string data;
  for (float v : samples) {
    // Clamping before scaling keeps the result within -32767 to 32767, so it fits 16 bits.
    const auto q = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
    appendLe(data, static_cast<std::uint16_t>(q), 2);
  }
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the data.
  appendLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
  out += "WAVEfmt ";
  appendLe(out, 16, 4);
  appendLe(out, 1, 2);  // PCM
  appendLe(out, 1, 2);  // mono
  appendLe(out, kSoundRate, 4);
  // Bytes per second, then bytes per sample frame, then bits per sample: one channel of two bytes
  // each.
  appendLe(out, kSoundRate * 2, 4);
  appendLe(out, 2, 2);
  appendLe(out, 16, 2);
  out += "data";
  appendLe(out, static_cast<std::uint32_t>(data.size()), 4);
  return out + data;
}

// Returns an empty string when the encoder refuses the rate and quality. The serial identifies the
// logical stream inside the Ogg container.
std::string oggFile(const std::vector<float>& samples, int rate, float quality, std::uint32_t serial) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  std::string out;
  if (vorbis_encode_init_vbr(&vi, 1, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, static_cast<int>(serial & 0x7fffffff));
  ogg_page page;
  ogg_packet packet;
  // Without flush, only pages that libogg considers full are written; with flush, whatever is
  // waiting goes out too.
  auto pages = [&](bool flush) {
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
      out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
      out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
    }
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Vorbis requires the audio to begin on a fresh page, so the three header packets are flushed
  // before any sound is encoded.
  pages(true);
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // The null packet sends the block through the bitrate manager, which hands out the finished
      // packets in the loop below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        pages(false);
      }
    }
  };
  constexpr std::size_t kChunk = 4096;
  for (std::size_t at = 0; at < samples.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, samples.size() - at);
    float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n, buffer[0]);
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
  }
  // Writing zero samples marks the end of the stream; the drain after it collects the last blocks
  // and the final flush writes the remaining pages.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  pages(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Array items and JSON held in a string inherit the key of the value around them, so a list of
// paths under "music" is still music.
void walk(const platform::Value& v, const std::string& key, std::map<std::string, std::string>& out) {
  if (v.is_object()) {
    for (const auto& [k, item] : v.items()) walk(item, k, out);
  } else if (v.is_array()) {
    for (const auto& item : v) walk(item, key, out);
  } else if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (!s.empty() && (s.front() == '{' || s.front() == '[')) {
      platform::Value inner = platform::parseJson(s);
      // A string that begins like JSON but does not parse is dropped, not tried as a path.
      if (!platform::isDiscarded(inner)) walk(inner, key, out);
    } else if (isSoundPath(s)) {
      // emplace keeps the first entry, so a path found twice keeps the kind from its first
      // sighting.
      out.emplace(s, key == "music" ? "music" : kindFromName(s));
    }
  }
}

}  // namespace

std::vector<SoundAsset> parseSoundList(std::string_view text, std::vector<std::string>& errors) {
  static const std::set<std::string> kinds = {"click", "scratch", "chime", "tear", "rise", "fall", "fanfare", "music"};
  std::vector<SoundAsset> out;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream fields(line.substr(0, line.find('#')));
    SoundAsset s;
    std::string extra;
    // Blank and comment-only lines are skipped without an error but still counted, so reported
    // numbers match the text.
    if (!(fields >> s.path)) continue;
    if (!(fields >> s.kind) || (fields >> extra) || !kinds.count(s.kind) || !isSoundPath(s.path)) {
      errors.push_back("sound list line " + std::to_string(n) + ": expected \"path.ogg|path.wav kind\"");
      continue;
    }
    out.push_back(s);
  }
  return out;
}

std::vector<SoundAsset> soundsInConfig(const platform::Value& config) {
  std::map<std::string, std::string> paths;
  walk(config, "", paths);
  std::vector<SoundAsset> out;
  // The map makes each path appear once, in sorted order.
  for (const auto& [path, kind] : paths) out.push_back({path, kind});
  return out;
}

std::vector<float> synthesise(const SoundAsset& sound) {
  // A fresh generator for each call, so a sound does not depend on those made before it. Rise and
  // fall draw nothing from it and are the same for every path.
  std::mt19937 rng(seedOf(sound.path));
  const std::string& k = sound.kind;
  if (k == "scratch") return scratch(rng);
  if (k == "chime") return chime(rng);
  if (k == "tear") return tear(rng);
  if (k == "rise") return figure({3, 7, 10, 15}, 0.11, 0.45, 0);        // C5 E5 G5 C6
  if (k == "fall") return figure({10, 7, 3, -2}, 0.17, 0.6, -3);      // G5 E5 C5 G4, sagging
  if (k == "fanfare") return fanfare(rng);
  if (k == "music") return music(rng);
  // Covers "click" as well as any kind not matched above.
  return click(rng);
}

std::string soundFile(const SoundAsset& sound) {
  std::vector<float> samples = synthesise(sound);
  // Any extension other than .ogg yields WAV.
  if (!endsWith(sound.path, ".ogg")) return wavFile(samples);
  return oggFile(samples, kSoundRate, sound.kind == "music" ? 0.1f : 0.4f, seedOf(sound.path));
}

std::string oggVorbisFile(const std::vector<float>& mono, int rate, float quality) {
  // The serial is fixed at 1 because there is no path to derive one from; as in oggFile, an empty
  // result means the encoder refused the settings.
  return oggFile(mono, rate, quality, 1);
}

}  // namespace placeholder
