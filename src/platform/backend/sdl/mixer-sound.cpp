#include "platform/backend/sdl/mixer-sound.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "platform/core/log.h"

namespace platform::sdl {

namespace {

constexpr int kRate = 44100;
bool deviceOpen = false;

// Samples of any format SDL knows, converted to 16-bit stereo at `rate`.
std::optional<std::vector<std::int16_t>> convert(SDL_AudioFormat format, int channels, int fromRate, const void* data,
                                                 std::size_t bytes, int rate) {
  SDL_AudioCVT cvt;
  int needed = SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), fromRate, AUDIO_S16SYS, 2, rate);
  const std::size_t frame = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(format) / 8) * static_cast<std::size_t>(channels);
  if (needed < 0 || frame == 0) return std::nullopt;
  bytes -= bytes % frame;
  std::vector<Uint8> buffer(std::max<std::size_t>(bytes * static_cast<std::size_t>(cvt.len_mult), bytes));
  std::copy_n(static_cast<const Uint8*>(data), bytes, buffer.begin());
  std::size_t length = bytes;
  if (needed > 0) {
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&cvt) != 0) return std::nullopt;
    length = static_cast<std::size_t>(cvt.len_cvt);
  }
  std::vector<std::int16_t> samples(length / 2);
  std::copy_n(buffer.data(), samples.size() * 2, reinterpret_cast<Uint8*>(samples.data()));
  return samples;
}

std::optional<std::vector<std::int16_t>> decodeVorbis(const std::string& file, int rate) {
  OggVorbis_File vf;
  if (ov_fopen(file.c_str(), &vf) != 0) return std::nullopt;
  const vorbis_info* info = ov_info(&vf, -1);
  std::optional<std::vector<std::int16_t>> out;
  if (info && info->channels > 0 && info->rate > 0) {
    std::vector<char> pcm;
    char buffer[8192];
    int section = 0;
    long n = 0;
    // Little-endian, 16-bit, signed; a hole in the stream is skipped.
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
      if (n == OV_HOLE) continue;
      if (n < 0) break;
      pcm.insert(pcm.end(), buffer, buffer + n);
    }
    if (n == 0) out = convert(AUDIO_S16LSB, info->channels, static_cast<int>(info->rate), pcm.data(), pcm.size(), rate);
  }
  ov_clear(&vf);
  return out;
}

std::optional<std::vector<std::int16_t>> decodeWav(const std::string& file, int rate) {
  SDL_AudioSpec wav;
  Uint8* data = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(file.c_str(), &wav, &data, &bytes)) return std::nullopt;
  auto out = convert(wav.format, wav.channels, wav.freq, data, bytes, rate);
  SDL_FreeWAV(data);
  return out;
}

void SDLCALL fill(void* channels, Uint8* stream, int bytes) {
  static_cast<Channels*>(channels)->mix(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}

// The silent system keeps the state; this one adds the decoded sounds and the channels.
class MixerSound : public SilentSoundSystem {
 public:
  MixerSound(AssetFinder findAsset, std::unique_ptr<Channels> channels, SDL_AudioDeviceID device)
      : findAsset_(std::move(findAsset)), channels_(std::move(channels)), device_(device) {
    SDL_PauseAudioDevice(device_, 0);
  }
  ~MixerSound() override {
    SDL_CloseAudioDevice(device_);  // the callback has stopped once this returns
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceOpen = false;
  }

  void init() override {
    freeAll();
    SilentSoundSystem::init();
  }

  SoundId load(const std::string& path, double volume, bool looping) override {
    SoundId id = SilentSoundSystem::load(path, volume, looping);
    std::unique_ptr<Pcm> pcm;
    if (auto file = resolve(path))
      if (auto samples = decodeSound(*file, kRate)) pcm = std::make_unique<Pcm>(Pcm{std::move(*samples)});
    if (!pcm && unreadable_.insert(path).second) log("sound", "cannot load", path);
    Locked lock(device_);
    sounds_[id] = Playing{std::move(pcm), -1};
    applyVolume(id);
    return id;
  }

  void play(SoundId id) override {
    SilentSoundSystem::play(id);
    Locked lock(device_);
    auto* p = find(id);
    if (!p || !p->pcm) return;
    if (owns(*p)) channels_->halt(p->channel);
    p->channel = channels_->start(p->pcm.get(), isLooping(id));
  }

  void stop(SoundId id) override {
    SilentSoundSystem::stop(id);
    halt(id);
  }

  // Nothing resumes a paused sound (play starts from the beginning), so a pause halts
  // the channel.
  void pause(SoundId id) override {
    SilentSoundSystem::pause(id);
    halt(id);
  }

  void setVolume(SoundId id, double volume) override {
    SilentSoundSystem::setVolume(id, volume);
    Locked lock(device_);
    applyVolume(id);
  }

  void setMasterVolume(double volume) override {
    SilentSoundSystem::setMasterVolume(volume);
    Locked lock(device_);
    for (auto& [id, p] : sounds_) applyVolume(id);
  }

  bool isPlaying(SoundId id) const override {
    Locked lock(device_);
    auto it = sounds_.find(id);
    if (it == sounds_.end() || !it->second.pcm) return SilentSoundSystem::isPlaying(id);
    return owns(it->second);
  }

 private:
  struct Playing {
    std::unique_ptr<Pcm> pcm;
    int channel = -1;
  };
  struct Locked {
    explicit Locked(SDL_AudioDeviceID d) : device(d) { SDL_LockAudioDevice(device); }
    ~Locked() { SDL_UnlockAudioDevice(device); }
    SDL_AudioDeviceID device;
  };

  Playing* find(SoundId id) {
    auto it = sounds_.find(id);
    return it == sounds_.end() ? nullptr : &it->second;
  }
  bool owns(const Playing& p) const { return channels_->plays(p.channel, p.pcm.get()); }

  void halt(SoundId id) {
    Locked lock(device_);
    if (auto* p = find(id); p && owns(*p)) channels_->halt(p->channel);
  }

  void applyVolume(SoundId id) {
    auto* p = find(id);
    if (p && p->pcm) p->pcm->gain = static_cast<float>(volume(id) * masterVolume());
  }

  std::optional<std::string> resolve(const std::string& path) const {
    if (path.empty()) return std::nullopt;
    if (path.front() == '/') return path;  // a file the caller owns (documents, tests)
    return findAsset_ ? findAsset_(path) : std::nullopt;
  }

  void freeAll() {
    Locked lock(device_);
    channels_->halt(-1);
    sounds_.clear();
  }

  AssetFinder findAsset_;
  std::unique_ptr<Channels> channels_;
  SDL_AudioDeviceID device_;
  std::map<SoundId, Playing> sounds_;
  std::set<std::string> unreadable_;
};

}  // namespace

int Channels::start(const Pcm* pcm, bool loop) {
  for (int i = 0; i < kCount; ++i)
    if (!channels_[i].pcm) {
      channels_[i] = Channel{pcm, 0, loop};
      return i;
    }
  return -1;
}

void Channels::halt(int channel) {
  if (channel < 0) {
    channels_.fill({});
  } else if (channel < kCount) {
    channels_[channel] = {};
  }
}

bool Channels::plays(int channel, const Pcm* pcm) const {
  return pcm && channel >= 0 && channel < kCount && channels_[channel].pcm == pcm;
}

void Channels::mix(std::int16_t* out, int frames) {
  constexpr int kBlock = 512;
  std::array<std::int32_t, kBlock * 2> sum;
  for (int done = 0; done < frames;) {
    const std::size_t n = static_cast<std::size_t>(std::min(kBlock, frames - done)) * 2;
    std::fill_n(sum.begin(), n, 0);
    for (Channel& c : channels_) {
      for (std::size_t i = 0; c.pcm && i < n;) {
        const auto& s = c.pcm->samples;
        if (c.at >= s.size()) {
          if (c.loop && !s.empty()) {
            c.at = 0;
          } else {
            c = {};  // ended: the channel is free
            break;
          }
        }
        const std::size_t take = std::min(n - i, s.size() - c.at);
        for (std::size_t k = 0; k < take; ++k)
          sum[i + k] += static_cast<std::int32_t>(std::lround(s[c.at + k] * c.pcm->gain));
        i += take;
        c.at += take;
      }
    }
    for (std::size_t i = 0; i < n; ++i) out[static_cast<std::size_t>(done) * 2 + i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
    done += static_cast<int>(n / 2);
  }
}

std::optional<std::vector<std::int16_t>> decodeSound(const std::string& file, int rate) {
  char magic[4] = {};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(magic, 4)) return std::nullopt;
  in.close();
  if (std::equal(magic, magic + 4, "OggS")) return decodeVorbis(file, rate);
  if (std::equal(magic, magic + 4, "RIFF")) return decodeWav(file, rate);
  return std::nullopt;
}

bool soundDeviceOpen() { return deviceOpen; }

std::unique_ptr<SoundSystem> openSound(AssetFinder findAsset) {
  deviceOpen = false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log("sound", "no audio device, sounds are silent", SDL_GetError());
    return std::make_unique<SilentSoundSystem>();
  }
  auto channels = std::make_unique<Channels>();
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &fill;
  want.userdata = channels.get();
  // SDL converts to whatever the device takes, so the mix is always this format.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device == 0) {
    log("sound", "no audio device, sounds are silent", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::make_unique<SilentSoundSystem>();
  }
  deviceOpen = true;
  return std::make_unique<MixerSound>(std::move(findAsset), std::move(channels), device);
}

}  // namespace platform::sdl
