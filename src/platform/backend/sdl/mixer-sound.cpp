#include "platform/backend/sdl/mixer-sound.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/core/log.h"

namespace platform::sdl {

namespace {

constexpr int kRate = 44100;
// A sound longer than this is music: decoded as it plays, never whole.
constexpr double kStreamSeconds = 5;

// What a decode keeps: one channel or two, as the file has them (more are mixed down to two).
int keptChannels(int channels) { return channels == 1 ? 1 : 2; }

// Samples of any format SDL knows, converted to 16-bit at `rate` with the channels kept.
std::optional<Pcm> convert(SDL_AudioFormat format, int channels, int fromRate, const void* data, std::size_t bytes,
                           int rate) {
  const int kept = keptChannels(channels);
  SDL_AudioCVT cvt;
  int needed = SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), fromRate, AUDIO_S16SYS,
                                 static_cast<Uint8>(kept), rate);
  const std::size_t frame = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(format) / 8) * static_cast<std::size_t>(channels);
  if (needed < 0 || frame == 0) return std::nullopt;
  bytes -= bytes % frame;
  Pcm pcm{{}, kept};
  if (needed == 0) {  // already 16-bit at the rate
    pcm.samples.resize(bytes / 2);
    std::copy_n(static_cast<const Uint8*>(data), bytes, reinterpret_cast<Uint8*>(pcm.samples.data()));
    return pcm;
  }
  std::vector<Uint8> buffer(std::max<std::size_t>(bytes * static_cast<std::size_t>(cvt.len_mult), bytes));
  std::copy_n(static_cast<const Uint8*>(data), bytes, buffer.begin());
  cvt.buf = buffer.data();
  cvt.len = static_cast<int>(bytes);
  if (SDL_ConvertAudio(&cvt) != 0) return std::nullopt;
  pcm.samples.resize(static_cast<std::size_t>(cvt.len_cvt) / 2);
  std::copy_n(buffer.data(), pcm.samples.size() * 2, reinterpret_cast<Uint8*>(pcm.samples.data()));
  return pcm;
}

// 16-bit samples in the machine's byte order, as ov_read gives them.
constexpr int kBigEndian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;

std::optional<Pcm> decodeVorbis(OggVorbis_File& vf, int rate) {
  const vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels <= 0 || info->rate <= 0) return std::nullopt;
  // Read straight into a buffer of the file's length (a file that does not tell it grows one).
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  std::vector<std::int16_t> samples;
  if (total > 0) samples.reserve(static_cast<std::size_t>(total) * static_cast<std::size_t>(info->channels));
  char buffer[8192];
  int section = 0;
  long n = 0;
  // A hole in the stream is skipped.
  while ((n = ov_read(&vf, buffer, sizeof buffer, kBigEndian, 2, 1, &section)) != 0) {
    if (n == OV_HOLE) continue;
    if (n < 0) return std::nullopt;
    const std::size_t at = samples.size();
    samples.resize(at + static_cast<std::size_t>(n) / 2);
    std::copy_n(buffer, n - n % 2, reinterpret_cast<char*>(samples.data() + at));
  }
  if (info->rate == rate && info->channels <= 2) return Pcm{std::move(samples), info->channels};
  return convert(AUDIO_S16SYS, info->channels, static_cast<int>(info->rate), samples.data(), samples.size() * 2, rate);
}

std::optional<Pcm> decodeWav(const std::string& file, int rate) {
  SDL_AudioSpec wav;
  Uint8* data = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(file.c_str(), &wav, &data, &bytes)) return std::nullopt;
  auto out = convert(wav.format, wav.channels, wav.freq, data, bytes, rate);
  SDL_FreeWAV(data);
  return out;
}

enum class Format { Unknown, Vorbis, Wav };

Format sniff(const std::string& file) {
  char magic[4] = {};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(magic, 4)) return Format::Unknown;
  if (std::equal(magic, magic + 4, "OggS")) return Format::Vorbis;
  if (std::equal(magic, magic + 4, "RIFF")) return Format::Wav;
  return Format::Unknown;
}

// One thread for the whole process does everything that can wait on the audio driver or the
// disk (opening and closing the device, decoding), one job at a time, so that an open never
// overtakes an earlier close. It lives to the process's end, which never waits on it.
class SoundThread {
 public:
  static SoundThread& get() {
    static auto* thread = new SoundThread;
    return *thread;
  }
  void post(std::function<void()> job) {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }
  void settle() {
    std::unique_lock lock(m_);
    idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  }

 private:
  SoundThread() { std::thread([this] { run(); }).detach(); }
  void run() {
    std::unique_lock lock(m_);
    for (;;) {
      wake_.wait(lock, [&] { return !jobs_.empty(); });
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      busy_ = false;
      if (jobs_.empty()) idle_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
};

// What a file gives: its samples decoded whole, or (music) only that it streams.
struct Clip {
  std::string file;
  bool decoded = false;  // the sound thread has looked at it
  std::optional<Pcm> pcm;
  bool streams = false;
};

struct Sound {
  std::string path;
  std::shared_ptr<Clip> clip;  // none: the file is missing
  float volume = 1;
  bool loop = false;
  bool wanted = false;         // played and not stopped since
  std::uint64_t generation = 0;  // changes at every play and stop
  int channel = -1;
  std::uint64_t ticket = 0;
  std::unique_ptr<Stream> stream;
};

void SDLCALL feed(void* channels, Uint8* stream, int bytes) {
  static_cast<Channels*>(channels)->mix(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}

// The state shared by the system and the jobs it gives the sound thread. `m` guards it and
// is taken before the device's lock; the feed takes only the device's lock.
struct Core {
  enum class Device { Opening, Open, Missing, Closed };
  std::mutex m;
  Device state = Device::Opening;
  SDL_AudioDeviceID device = 0;
  Channels channels;
  double master = 1;
  std::map<SoundId, Sound> sounds;
  std::map<std::string, std::shared_ptr<Clip>> clips;  // by file
  std::map<std::string, Played> played;                // by sound path; never erased
  std::uint64_t nextTicket = 1;
  std::vector<std::string> logs;                       // written on the main thread
  std::set<std::string> unreadable;

  struct DeviceLock {
    explicit DeviceLock(SDL_AudioDeviceID d) : device(d) {
      if (device) SDL_LockAudioDevice(device);
    }
    ~DeviceLock() {
      if (device) SDL_UnlockAudioDevice(device);
    }
    SDL_AudioDeviceID device;
  };

  void cannotLoad(const std::string& path) {
    if (unreadable.insert(path).second) logs.push_back(path);
  }

  float gainOf(const Sound& s) const { return static_cast<float>(s.volume * master); }

  // Under m: starts the sound's clip or stream on a channel (the device's lock taken here).
  void start(Sound& s) {
    Channels::Source source{s.clip && s.clip->pcm ? &*s.clip->pcm : nullptr, s.stream.get(), &played[s.path]};
    if (!source.pcm && !source.stream) return;
    DeviceLock lock(device);
    s.ticket = nextTicket++;
    s.channel = channels.start(source, gainOf(s), s.loop, s.ticket);
    if (s.channel >= 0) ++source.tally->starts;
  }

  // Under m: stops the sound's channel; its stream comes back for the caller to let go of
  // outside the lock.
  std::unique_ptr<Stream> halt(Sound& s) {
    DeviceLock lock(device);
    if (channels.plays(s.channel, s.ticket)) channels.halt(s.channel);
    s.channel = -1;
    return std::move(s.stream);
  }
};

void openStream(const std::shared_ptr<Core>& core, SoundId id, std::uint64_t generation, std::string file);

// On the sound thread only: the driver is started for the first device and stopped after the
// last. One device is open at a time (some drivers have only one): a system made before the
// one it replaces has closed waits for that close to open its own.
int driverUsers = 0;
int devicesOpen = 0;
std::vector<std::shared_ptr<Core>> waitingForDevice;

bool startDriver() {
  if (driverUsers == 0 && SDL_AudioInit(nullptr) != 0) return false;
  ++driverUsers;
  return true;
}
void stopDriver() {
  if (--driverUsers == 0) SDL_AudioQuit();
}

void openDevice(const std::shared_ptr<Core>& core);

void closeDevice(SDL_AudioDeviceID device) {
  SDL_CloseAudioDevice(device);
  --devicesOpen;
  auto waiting = std::exchange(waitingForDevice, {});
  for (auto& core : waiting) openDevice(core);  // before the driver stops: it goes on
  stopDriver();
}

// On the sound thread: decodes a clip (whole, or found to stream) and starts what waits.
void decodeClip(const std::shared_ptr<Core>& core, const std::shared_ptr<Clip>& clip) {
  std::optional<Pcm> pcm;
  bool streams = false;
  switch (sniff(clip->file)) {
    case Format::Vorbis: {
      OggVorbis_File vf;
      if (ov_fopen(clip->file.c_str(), &vf) != 0) break;
      const double seconds = ov_time_total(&vf, -1);
      if (seconds > kStreamSeconds) streams = true;
      else pcm = decodeVorbis(vf, kRate);
      ov_clear(&vf);
      break;
    }
    case Format::Wav: pcm = decodeWav(clip->file, kRate); break;
    case Format::Unknown: break;
  }
  std::lock_guard lock(core->m);
  clip->decoded = true;
  clip->streams = streams;
  clip->pcm = std::move(pcm);
  // A sound played before its clip was ready starts now if it loops (music, the lobby's at
  // the start); an effect's moment has passed.
  for (auto& [id, s] : core->sounds) {
    if (s.clip != clip) continue;
    if (!clip->pcm && !streams) core->cannotLoad(s.path);
    else if (core->state == Core::Device::Open && s.wanted && s.loop && !streams) core->start(s);
    else if (core->state == Core::Device::Open && s.wanted && s.loop)
      SoundThread::get().post([core, id = id, g = s.generation, file = clip->file] { openStream(core, id, g, file); });
  }
}

// On the sound thread: opens the stream of a sound that was played, and starts it unless
// it was stopped (or played again) meanwhile.
void openStream(const std::shared_ptr<Core>& core, SoundId id, std::uint64_t generation, std::string file) {
  auto stream = Stream::open(file, kRate);
  std::lock_guard lock(core->m);
  auto it = core->sounds.find(id);
  if (core->state != Core::Device::Open || it == core->sounds.end() || it->second.generation != generation ||
      !it->second.wanted)
    return;  // the stream goes as this returns: the feed never saw it
  Sound& s = it->second;
  if (!stream) {
    core->cannotLoad(s.path);
    return;
  }
  s.stream = std::move(stream);
  core->start(s);
}

// On the sound thread: the driver and the device; then the clips loaded while it opened.
void openDevice(const std::shared_ptr<Core>& core) {
  // The audio part alone, off the main thread: SDL_InitSubSystem keeps counts that the main
  // thread's window shares, unguarded.
  {
    std::lock_guard lock(core->m);
    if (core->state == Core::Device::Closed) return;
  }
  if (devicesOpen > 0) {
    waitingForDevice.push_back(core);
    return;
  }
  SDL_AudioDeviceID device = 0;
  std::string error;
  if (!startDriver()) {
    error = SDL_GetError();
  } else {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &feed;
    want.userdata = &core->channels;
    // SDL converts to whatever the device takes, so the mix is always this format.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
      error = SDL_GetError();
      stopDriver();
    } else {
      ++devicesOpen;
    }
  }
  std::vector<std::shared_ptr<Clip>> waiting;
  {
    std::lock_guard lock(core->m);
    if (core->state == Core::Device::Closed) {  // the system went while the device opened
      if (device) closeDevice(device);
      return;
    }
    if (!device) {
      core->state = Core::Device::Missing;
      core->logs.push_back("\n" + error);  // "\n": the device's line, not a file's
      return;
    }
    core->device = device;
    core->state = Core::Device::Open;
    for (auto& [file, clip] : core->clips)
      if (!clip->decoded) waiting.push_back(clip);
  }
  SDL_PauseAudioDevice(device, 0);
  for (auto& clip : waiting) decodeClip(core, clip);
}

std::weak_ptr<Core> lastCore;

// The silent system keeps the state the interface reports; this one adds the clips, the
// streams and the channels.
class MixerSound : public SilentSoundSystem {
 public:
  MixerSound(AssetFinder findAsset, std::shared_ptr<Core> core) : findAsset_(std::move(findAsset)), core_(std::move(core)) {}

  ~MixerSound() override {
    std::map<SoundId, Sound> sounds;
    SDL_AudioDeviceID device = 0;
    {
      std::lock_guard lock(core_->m);
      device = core_->state == Core::Device::Open ? core_->device : 0;
      core_->state = Core::Device::Closed;
      if (device) {
        // Once paused, the feed is never called again: what it reads can go.
        SDL_PauseAudioDevice(device, 1);
        core_->channels.halt(-1);
      }
      sounds.swap(core_->sounds);
      core_->clips.clear();
    }
    // Closing waits on the driver's thread: the sound thread does it, and the exit does not wait.
    if (device) SoundThread::get().post([core = core_, device] { closeDevice(device); });
  }

  void init() override {
    flushLogs();
    std::map<SoundId, Sound> sounds;
    {
      std::lock_guard lock(core_->m);
      Core::DeviceLock dl(core_->device);
      core_->channels.halt(-1);
      sounds.swap(core_->sounds);
      core_->clips.clear();
      core_->master = 1;
    }
    SilentSoundSystem::init();
  }

  SoundId load(const std::string& path, double volume, bool looping) override {
    flushLogs();
    SoundId id = SilentSoundSystem::load(path, volume, looping);
    auto file = resolve(path);
    std::lock_guard lock(core_->m);
    Sound& s = core_->sounds[id];
    s.path = path;
    s.volume = static_cast<float>(this->volume(id));
    s.loop = looping;
    if (!file) {
      core_->cannotLoad(path);
    } else if (auto it = core_->clips.find(*file); it != core_->clips.end()) {
      s.clip = it->second;  // decoded once per file
      if (s.clip->decoded && !s.clip->pcm && !s.clip->streams) core_->cannotLoad(path);
    } else {
      s.clip = core_->clips[*file] = std::make_shared<Clip>(Clip{*file});
      // While the device opens, it decodes what was loaded; without one nothing is.
      if (core_->state == Core::Device::Open)
        SoundThread::get().post([core = core_, clip = s.clip] { decodeClip(core, clip); });
    }
    return id;
  }

  void play(SoundId id) override {
    SilentSoundSystem::play(id);
    std::unique_ptr<Stream> old;
    {
      std::lock_guard lock(core_->m);
      auto* s = find(id);
      if (!s) return;
      old = core_->halt(*s);
      s->wanted = true;
      ++s->generation;
      if (core_->state != Core::Device::Open || !s->clip || !s->clip->decoded) return;
      if (s->clip->streams)
        SoundThread::get().post(
            [core = core_, id, g = s->generation, file = s->clip->file] { openStream(core, id, g, file); });
      else
        core_->start(*s);
    }
    flushLogs();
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

  void release(SoundId id) override {
    SilentSoundSystem::release(id);
    std::unique_ptr<Stream> stream;
    std::shared_ptr<Clip> clip;
    {
      std::lock_guard lock(core_->m);
      auto it = core_->sounds.find(id);
      if (it == core_->sounds.end()) return;
      stream = core_->halt(it->second);
      clip = std::move(it->second.clip);
      core_->sounds.erase(it);
      // The cache's and this one: nothing else holds the clip.
      if (clip && clip.use_count() == 2) core_->clips.erase(clip->file);
    }
  }

  void setVolume(SoundId id, double volume) override {
    SilentSoundSystem::setVolume(id, volume);
    std::lock_guard lock(core_->m);
    if (auto* s = find(id)) {
      s->volume = static_cast<float>(this->volume(id));
      applyGain(*s);
    }
  }

  void setMasterVolume(double volume) override {
    SilentSoundSystem::setMasterVolume(volume);
    std::lock_guard lock(core_->m);
    core_->master = masterVolume();
    for (auto& [id, s] : core_->sounds) applyGain(s);
  }

  bool isPlaying(SoundId id) const override {
    std::lock_guard lock(core_->m);
    auto it = core_->sounds.find(id);
    if (core_->state != Core::Device::Open || it == core_->sounds.end() || !it->second.clip ||
        !it->second.clip->decoded || (!it->second.clip->pcm && !it->second.clip->streams))
      return SilentSoundSystem::isPlaying(id);
    const Sound& s = it->second;
    if (s.wanted && s.clip->streams && !s.stream) return true;  // its stream is opening
    Core::DeviceLock dl(core_->device);
    return core_->channels.plays(s.channel, s.ticket);
  }

  // On the main thread: what the sound thread had to say.
  void flushLogs() {
    std::vector<std::string> lines;
    {
      std::lock_guard lock(core_->m);
      lines.swap(core_->logs);
    }
    for (const auto& l : lines) {
      if (!l.empty() && l.front() == '\n') log("sound", "no audio device, sounds are silent", l.substr(1));
      else log("sound", "cannot load", l);
    }
  }

 private:
  Sound* find(SoundId id) {
    auto it = core_->sounds.find(id);
    return it == core_->sounds.end() ? nullptr : &it->second;
  }

  void halt(SoundId id) {
    std::unique_ptr<Stream> stream;
    std::lock_guard lock(core_->m);
    if (auto* s = find(id)) {
      stream = core_->halt(*s);
      s->wanted = false;
      ++s->generation;
    }
  }

  void applyGain(const Sound& s) {
    Core::DeviceLock dl(core_->device);
    if (core_->channels.plays(s.channel, s.ticket)) core_->channels.setGain(s.channel, core_->gainOf(s));
  }

  std::optional<std::string> resolve(const std::string& path) const {
    if (path.empty()) return std::nullopt;
    if (path.front() == '/') return path;  // a file the caller owns (documents, tests)
    return findAsset_ ? findAsset_(path) : std::nullopt;
  }

  AssetFinder findAsset_;
  std::shared_ptr<Core> core_;
};

}  // namespace

// --- streams ---

struct Stream::State {
  OggVorbis_File vf{};
  int channels = 2;
  SDL_AudioStream* convert = nullptr;  // none: the file is at the rate, mono or stereo
  ~State() {
    if (convert) SDL_FreeAudioStream(convert);
    ov_clear(&vf);
  }
};

constexpr std::size_t kStreamChunk = 4096;

Stream::Stream(std::unique_ptr<State> state) : state_(std::move(state)) {}
Stream::~Stream() = default;

std::unique_ptr<Stream> Stream::open(const std::string& file, int rate) {
  if (sniff(file) != Format::Vorbis) return nullptr;
  auto state = std::make_unique<State>();
  if (ov_fopen(file.c_str(), &state->vf) != 0) return nullptr;
  const vorbis_info* info = ov_info(&state->vf, -1);
  if (!info || info->channels <= 0 || info->channels > 8 || info->rate <= 0) return nullptr;
  state->channels = info->channels;
  if (info->rate == rate && info->channels <= 2) return std::unique_ptr<Stream>(new Stream(std::move(state)));
  state->convert = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(info->channels), static_cast<int>(info->rate),
                                      AUDIO_S16SYS, 2, rate);
  if (!state->convert) return nullptr;
  return std::unique_ptr<Stream>(new Stream(std::move(state)));
}

std::size_t Stream::bufferBytes() { return kStreamChunk * 2; }

int Stream::read(std::int16_t* out, int frames, bool loop) {
  State& s = *state_;
  int got = 0;
  bool rewound = false;  // a file that gives nothing from its start would loop for ever
  while (got < frames) {
    char buffer[kStreamChunk];
    long want = sizeof buffer;
    if (s.convert) {
      int n = SDL_AudioStreamGet(s.convert, out + static_cast<std::size_t>(got) * 2, (frames - got) * 4);
      if (n < 0) break;
      got += n / 4;
      if (got >= frames) break;
    } else {
      // Straight into the output: never more than it has room for.
      want = std::min<long>(want, static_cast<long>(frames - got) * 2 * s.channels);
    }
    int section = 0;
    long r = ov_read(&s.vf, buffer, static_cast<int>(want), kBigEndian, 2, 1, &section);
    if (r == OV_HOLE) continue;
    if (r > 0) {
      rewound = false;
      if (s.convert) {
        if (SDL_AudioStreamPut(s.convert, buffer, static_cast<int>(r)) != 0) break;
        continue;
      }
      const int n = static_cast<int>(r / (2 * s.channels));
      std::int16_t* to = out + static_cast<std::size_t>(got) * 2;
      if (s.channels == 2) {
        std::memcpy(to, buffer, static_cast<std::size_t>(n) * 4);
      } else {
        for (int k = 0; k < n; ++k) {
          std::int16_t v;
          std::memcpy(&v, buffer + static_cast<std::size_t>(k) * 2, 2);
          to[2 * k] = to[2 * k + 1] = v;
        }
      }
      got += n;
    } else if (r == 0 && loop && !rewound && ov_pcm_seek(&s.vf, 0) == 0) {
      rewound = true;
    } else {
      // The end: what the converter still holds, then no more.
      if (s.convert) {
        SDL_AudioStreamFlush(s.convert);
        int n = SDL_AudioStreamGet(s.convert, out + static_cast<std::size_t>(got) * 2, (frames - got) * 4);
        if (n > 0) got += n / 4;
      }
      break;
    }
  }
  return got;
}

// --- channels ---

int Channels::start(Source source, float gain, bool loop, std::uint64_t ticket) {
  for (int i = 0; i < kCount; ++i)
    if (!channels_[i].source.pcm && !channels_[i].source.stream) {
      channels_[i] = Channel{source, gain, 0, loop, ticket};
      return i;
    }
  return -1;
}

void Channels::setGain(int channel, float gain) {
  if (channel >= 0 && channel < kCount) channels_[channel].gain = gain;
}

void Channels::halt(int channel) {
  if (channel < 0) {
    channels_.fill({});
  } else if (channel < kCount) {
    channels_[channel] = {};
  }
}

bool Channels::plays(int channel, std::uint64_t ticket) const {
  return ticket != 0 && channel >= 0 && channel < kCount && channels_[channel].ticket == ticket;
}

void Channels::mix(std::int16_t* out, int frames) {
  constexpr int kBlock = 512;
  std::array<std::int32_t, kBlock * 2> sum;
  std::array<std::int16_t, kBlock * 2> decoded;
  for (int done = 0; done < frames;) {
    const int block = std::min(kBlock, frames - done);
    const std::size_t n = static_cast<std::size_t>(block) * 2;
    std::fill_n(sum.begin(), n, 0);
    for (Channel& c : channels_) {
      if (c.source.stream) {
        const int got = c.source.stream->read(decoded.data(), block, c.loop);
        for (std::size_t k = 0; k < static_cast<std::size_t>(got) * 2; ++k)
          sum[k] += static_cast<std::int32_t>(std::lround(decoded[k] * c.gain));
        if (c.source.tally) c.source.tally->frames += static_cast<std::uint64_t>(got);
        if (got < block) c = {};  // ended: the channel is free
        continue;
      }
      for (std::size_t i = 0; c.source.pcm && i < n;) {
        const auto& s = c.source.pcm->samples;
        const bool mono = c.source.pcm->channels == 1;
        const std::size_t step = mono ? 1 : 2;  // samples a frame
        if (c.at + step > s.size()) {
          if (c.loop && s.size() >= step) {
            c.at = 0;
          } else {
            c = {};
            break;
          }
        }
        const std::size_t take = std::min((n - i) / 2, (s.size() - c.at) / step);  // frames
        if (mono) {
          for (std::size_t k = 0; k < take; ++k) {
            const auto v = static_cast<std::int32_t>(std::lround(s[c.at + k] * c.gain));
            sum[i + 2 * k] += v;
            sum[i + 2 * k + 1] += v;
          }
        } else {
          for (std::size_t k = 0; k < take * 2; ++k)
            sum[i + k] += static_cast<std::int32_t>(std::lround(s[c.at + k] * c.gain));
        }
        if (c.source.tally) c.source.tally->frames += take;
        i += take * 2;
        c.at += take * step;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t v = std::clamp(sum[i], -32768, 32767);
      loudest_ = std::max(loudest_, v < 0 ? -v : v);
      out[static_cast<std::size_t>(done) * 2 + i] = static_cast<std::int16_t>(v);
    }
    done += block;
  }
}

std::optional<Pcm> decodeSound(const std::string& file, int rate) {
  switch (sniff(file)) {
    case Format::Vorbis: {
      OggVorbis_File vf;
      if (ov_fopen(file.c_str(), &vf) != 0) return std::nullopt;
      auto out = decodeVorbis(vf, rate);
      ov_clear(&vf);
      return out;
    }
    case Format::Wav: return decodeWav(file, rate);
    case Format::Unknown: break;
  }
  return std::nullopt;
}

// --- the system ---

std::unique_ptr<SoundSystem> openSound(AssetFinder findAsset) {
  auto core = std::make_shared<Core>();
  lastCore = core;
  SoundThread::get().post([core] { openDevice(core); });
  return std::make_unique<MixerSound>(std::move(findAsset), std::move(core));
}

void settleSound() {
  SoundThread::get().settle();
  if (auto core = lastCore.lock())
    if (auto* system = dynamic_cast<MixerSound*>(&sound())) system->flushLogs();
}

bool soundDeviceOpen() {
  auto core = lastCore.lock();
  if (!core) return false;
  std::lock_guard lock(core->m);
  return core->state == Core::Device::Open;
}

std::map<std::string, Played> playedSounds() {
  auto core = lastCore.lock();
  if (!core) return {};
  std::lock_guard lock(core->m);
  Core::DeviceLock dl(core->device);
  return core->played;
}

std::size_t decodedBytes() {
  auto core = lastCore.lock();
  if (!core) return 0;
  std::lock_guard lock(core->m);
  std::set<const Clip*> held;  // each clip once, however many sounds hold it
  std::size_t bytes = 0;
  for (const auto& [file, clip] : core->clips) held.insert(clip.get());
  for (const auto& [id, s] : core->sounds) {
    if (s.clip) held.insert(s.clip.get());
    if (s.stream) bytes += Stream::bufferBytes();
  }
  for (const Clip* clip : held)
    if (clip->pcm) bytes += clip->pcm->samples.size() * sizeof(std::int16_t);
  return bytes;
}

int loudestOutput() {
  auto core = lastCore.lock();
  if (!core) return 0;
  std::lock_guard lock(core->m);
  Core::DeviceLock dl(core->device);
  return core->channels.loudest();
}

void mixNow(std::int16_t* out, int frames) {
  auto core = lastCore.lock();
  if (!core) return;
  std::lock_guard lock(core->m);
  Core::DeviceLock dl(core->device);
  core->channels.mix(out, frames);
}

}  // namespace platform::sdl
