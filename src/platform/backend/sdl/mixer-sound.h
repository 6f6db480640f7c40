#pragma once
// Sound through SDL's audio device, mixed here. A sound is decoded whole when loaded (Ogg
// Vorbis or WAV) into the device's format, 16-bit stereo, and plays on a channel of its own
// choosing; its volume times the master volume is its gain.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/sound.h"

namespace platform::sdl {

// The system playing through the audio device, or the silent one (logged) when no device
// opens. A relative sound path is a bundled asset: findAsset gives its file (nullopt:
// silent). Absolute paths are read as they are.
using AssetFinder = std::function<std::optional<std::string>(const std::string& path)>;
std::unique_ptr<SoundSystem> openSound(AssetFinder findAsset);
// Whether the system made last by openSound plays through a device.
bool soundDeviceOpen();

// A decoded sound: interleaved left and right samples, and the gain it plays at.
struct Pcm {
  std::vector<std::int16_t> samples;
  float gain = 1;
};

// The channels mixed into the device's buffer. The device's lock guards every call made
// while it plays.
class Channels {
 public:
  static constexpr int kCount = 32;
  // Plays the sound from its start on the first free channel, for ever when looping;
  // -1 when every channel is busy.
  int start(const Pcm* pcm, bool loop);
  // Stops a channel (-1: every channel).
  void halt(int channel);
  // Whether the channel still plays this sound: a channel is reused once its sound ends.
  bool plays(int channel, const Pcm* pcm) const;
  // Writes `frames` stereo frames: every playing channel at its sound's gain, added and
  // clamped.
  void mix(std::int16_t* out, int frames);

 private:
  struct Channel {
    const Pcm* pcm = nullptr;
    std::size_t at = 0;  // the next sample
    bool loop = false;
  };
  std::array<Channel, kCount> channels_{};
};

// A sound file's samples as 16-bit stereo at `rate`; nullopt when it is neither Ogg Vorbis
// nor WAV, or does not decode.
std::optional<std::vector<std::int16_t>> decodeSound(const std::string& file, int rate);

}  // namespace platform::sdl
