#include "platform/backend/sdl/mixer-sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "platform/core/log.h"

namespace platform::sdl {

namespace {

bool deviceOpen = false;

// The silent system keeps the state; this one adds the mixer's chunks and channels.
class MixerSound : public SilentSoundSystem {
 public:
  explicit MixerSound(AssetFinder findAsset) : findAsset_(std::move(findAsset)) {}
  ~MixerSound() override {
    freeAll();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceOpen = false;
  }

  void init() override {
    freeAll();
    SilentSoundSystem::init();
  }

  SoundId load(const std::string& path, double volume, bool looping) override {
    SoundId id = SilentSoundSystem::load(path, volume, looping);
    Mix_Chunk* chunk = nullptr;
    if (auto file = resolve(path)) chunk = Mix_LoadWAV(file->c_str());
    if (!chunk && unreadable_.insert(path).second) log("sound", "cannot load", path);
    chunks_[id] = Playing{chunk, -1};
    applyVolume(id);
    return id;
  }

  void play(SoundId id) override {
    SilentSoundSystem::play(id);
    auto* p = find(id);
    if (!p || !p->chunk) return;
    if (owns(*p)) Mix_HaltChannel(p->channel);
    p->channel = Mix_PlayChannel(-1, p->chunk, isLooping(id) ? -1 : 0);
  }

  void stop(SoundId id) override {
    SilentSoundSystem::stop(id);
    if (auto* p = find(id); p && owns(*p)) Mix_HaltChannel(p->channel);
  }

  // Nothing resumes a paused sound (play starts from the beginning), so a pause halts
  // the channel; Mix_Pause is also unreliable right after the device opens.
  void pause(SoundId id) override {
    SilentSoundSystem::pause(id);
    if (auto* p = find(id); p && owns(*p)) Mix_HaltChannel(p->channel);
  }

  void setVolume(SoundId id, double volume) override {
    SilentSoundSystem::setVolume(id, volume);
    applyVolume(id);
  }

  void setMasterVolume(double volume) override {
    SilentSoundSystem::setMasterVolume(volume);
    for (auto& [id, p] : chunks_) applyVolume(id);
  }

  bool isPlaying(SoundId id) const override {
    auto it = chunks_.find(id);
    if (it == chunks_.end() || !it->second.chunk) return SilentSoundSystem::isPlaying(id);
    return owns(it->second) && Mix_Playing(it->second.channel);
  }

 private:
  struct Playing {
    Mix_Chunk* chunk = nullptr;
    int channel = -1;
  };

  Playing* find(SoundId id) {
    auto it = chunks_.find(id);
    return it == chunks_.end() ? nullptr : &it->second;
  }
  // A channel is reused once its sound ends, so check it still plays this chunk.
  static bool owns(const Playing& p) { return p.channel >= 0 && Mix_GetChunk(p.channel) == p.chunk; }

  void applyVolume(SoundId id) {
    auto* p = find(id);
    if (!p || !p->chunk) return;
    Mix_VolumeChunk(p->chunk, static_cast<int>(std::lround(volume(id) * masterVolume() * MIX_MAX_VOLUME)));
  }

  std::optional<std::string> resolve(const std::string& path) const {
    if (path.empty()) return std::nullopt;
    if (path.front() == '/') return path;  // a file the caller owns (documents, tests)
    return findAsset_ ? findAsset_(path) : std::nullopt;
  }

  void freeAll() {
    Mix_HaltChannel(-1);
    for (auto& [id, p] : chunks_)
      if (p.chunk) Mix_FreeChunk(p.chunk);
    chunks_.clear();
  }

  AssetFinder findAsset_;
  std::map<SoundId, Playing> chunks_;
  std::set<std::string> unreadable_;
};

}  // namespace

bool soundDeviceOpen() { return deviceOpen; }

std::unique_ptr<SoundSystem> openSound(AssetFinder findAsset) {
  deviceOpen = false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log("sound", "no audio device, sounds are silent", SDL_GetError());
    return std::make_unique<SilentSoundSystem>();
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log("sound", "no audio device, sounds are silent", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::make_unique<SilentSoundSystem>();
  }
  Mix_AllocateChannels(32);
  deviceOpen = true;
  return std::make_unique<MixerSound>(std::move(findAsset));
}

}  // namespace platform::sdl
