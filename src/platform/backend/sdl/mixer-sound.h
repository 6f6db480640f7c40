#pragma once
// Sound through SDL's audio device, mixed here into 16-bit stereo at 44,100 Hz. A short
// effect is decoded whole once per file and shared by every sound made from that file (a
// mono one kept mono, put on both sides as it is mixed); a long sound (music) is decoded
// as it plays, on the device's feed. The device is opened,
// the effects decoded and the device closed on a sound thread of its own, so that neither
// the first frame nor the exit waits on the audio driver; sounds loaded before the device
// is open are kept and play once it is. See docs/sound.md.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/sound.h"

namespace platform::sdl {

// The system playing through the audio device; silent (logged once) when no device opens.
// A relative sound path is a bundled asset: findAsset gives its file (nullopt: silent).
// Absolute paths are read as they are.
using AssetFinder = std::function<std::optional<std::string>(const std::string& path)>;
std::unique_ptr<SoundSystem> openSound(AssetFinder findAsset);

// For tests, benchmarks and diagnostics, about the system made last by openSound:
// Waits until the sound thread has done what it was given so far (the device opened or
// found missing, the sounds loaded so far decoded, the streams asked for opened).
void settleSound();
// Whether it plays through a device (false while the device is still opening).
bool soundDeviceOpen();
// What it played, by sound file: how often a channel started it and the frames mixed.
struct Played {
  std::uint64_t starts = 0;
  std::uint64_t frames = 0;
};
std::map<std::string, Played> playedSounds();
// The bytes of decoded samples it holds: the effects decoded whole and the buffers of the
// streams playing.
std::size_t decodedBytes();
// The largest sample value it has written to the device (0: everything it mixed was silent).
int loudestOutput();
// Mixes `frames` frames as the device's feed does, for a test to see (under the device's lock).
void mixNow(std::int16_t* out, int frames);

// A decoded sound: one channel, or interleaved left and right samples.
struct Pcm {
  std::vector<std::int16_t> samples;
  int channels = 2;  // 1 or 2
};

// An Ogg Vorbis file decoded as it is read, converted to 16-bit stereo at `rate`.
class Stream {
 public:
  // nullptr when the file is not Ogg Vorbis or does not decode.
  static std::unique_ptr<Stream> open(const std::string& file, int rate);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  // Writes up to `frames` stereo frames and returns how many: fewer only at the end of a
  // sound that does not loop (or a file that stops decoding). A loop goes on from the
  // file's first sample, so a sound that joins seamlessly plays on without a click.
  int read(std::int16_t* out, int frames, bool loop);
  // What a stream keeps of decoded sound (its buffers).
  static std::size_t bufferBytes();

 private:
  struct State;
  explicit Stream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The channels mixed into the device's buffer. The device's lock guards every call made
// while it plays.
class Channels {
 public:
  static constexpr int kCount = 32;
  // What a channel plays: a decoded sound or a stream, and where its playing is counted.
  struct Source {
    const Pcm* pcm = nullptr;
    Stream* stream = nullptr;
    Played* tally = nullptr;
  };
  // Plays the sound from its start on the first free channel, for ever when looping;
  // -1 when every channel is busy. `ticket` tells this start from any other.
  int start(Source source, float gain, bool loop, std::uint64_t ticket);
  void setGain(int channel, float gain);
  // Stops a channel (-1: every channel).
  void halt(int channel);
  // Whether the channel still plays the start of this ticket: a channel is reused once its
  // sound ends.
  bool plays(int channel, std::uint64_t ticket) const;
  // Writes `frames` stereo frames: every playing channel at its gain, added and clamped; a
  // mono sound the same on both sides.
  void mix(std::int16_t* out, int frames);
  // The largest sample value mix has written.
  int loudest() const { return loudest_; }

 private:
  struct Channel {
    Source source;
    float gain = 1;
    std::size_t at = 0;  // the next sample of a decoded sound (its first channel's)
    bool loop = false;
    std::uint64_t ticket = 0;
  };
  std::array<Channel, kCount> channels_{};
  int loudest_ = 0;
};

// A sound file's samples as 16-bit at `rate`, mono or stereo as the file is (more channels
// mixed down to stereo); nullopt when it is neither Ogg Vorbis nor WAV, or does not decode.
std::optional<Pcm> decodeSound(const std::string& file, int rate);

}  // namespace platform::sdl
