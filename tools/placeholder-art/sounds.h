#pragma once
// Placeholder sounds: which sound paths to make (from the sound list and the remote
// configuration) and how each kind sounds, synthesised as the pictures are drawn.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace placeholder {

struct SoundAsset {
  std::string path;  // relative to the asset folder
  std::string kind;  // click, scratch, chime, tear, rise, fall, fanfare, music
  bool operator==(const SoundAsset&) const = default;
};

inline constexpr int kSoundRate = 44100;

// Lines of "path kind"; '#' starts a comment. Bad lines are reported in errors (with
// their number) and skipped.
std::vector<SoundAsset> parseSoundList(std::string_view text, std::vector<std::string>& errors);
// Every relative .ogg or .wav path among the configuration's strings (also inside strings
// that hold JSON); one under a "music" key is music, any other gets its kind from its name.
std::vector<SoundAsset> soundsInConfig(const platform::Value& config);

// The sound as mono samples (-1 to 1) at kSoundRate; each path of a kind its own variant.
std::vector<float> synthesise(const SoundAsset& sound);
// The file's bytes in the format its extension says: Ogg Vorbis for .ogg, else WAV.
std::string soundFile(const SoundAsset& sound);
// Mono samples (-1 to 1) at `rate` as an Ogg Vorbis file of VBR quality -0.1 to 1 (empty when
// the encoder refuses the rate).
std::string oggVorbisFile(const std::vector<float>& mono, int rate, float quality);

}  // namespace placeholder
