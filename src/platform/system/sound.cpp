/*
 * Tracks the state of sounds without producing any, and holds the slot for the installed sound
 * system. Handles index a map of entries; calls with an unknown handle do nothing, and queries on
 * one give false, 0 or an empty path. sound() reads the slot and setSoundSystem() swaps its
 * content, so a reference from sound() must not be kept across a swap.
 */
#include "platform/system/sound.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/core/reset.h"

namespace platform {

// NaN needs its own test because std::clamp would pass it through: its comparisons are all false.
// Otherwise 1.7 gives 1.0 and -0.2 gives 0.0.
double clampVolume(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, 0.0, 1.0);
}

struct SilentSoundSystem::State {
  struct Entry {
    std::string path;
    double volume = 1.0;
    bool looping = false;
    bool playing = false;
    // True only while playing is true as well: play() and stop() clear it, and pause() sets it
    // just on a playing sound. isPaused() relies on this.
    bool paused = false;
  };
  std::map<SoundId, Entry> sounds;
  // Starts above kNoSound and isn't put back by init(), so a handle from before init() can't come
  // to mean a newer sound.
  SoundId next = 1;
  double master = 1.0;

  Entry* find(SoundId id) {
    auto it = sounds.find(id);
    return it == sounds.end() ? nullptr : &it->second;
  }
  const Entry* find(SoundId id) const {
    auto it = sounds.find(id);
    return it == sounds.end() ? nullptr : &it->second;
  }
};

SilentSoundSystem::SilentSoundSystem() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header just
// declares it.
SilentSoundSystem::~SilentSoundSystem() = default;

void SilentSoundSystem::init() {
  state_->sounds.clear();
  state_->master = 1.0;
}

// Stores the path without opening the file. The entry starts neither playing nor paused.
SoundId SilentSoundSystem::load(const std::string& path, double volume, bool looping) {
  SoundId id = state_->next++;
  state_->sounds[id] = State::Entry{path, clampVolume(volume), looping};
  return id;
}

void SilentSoundSystem::play(SoundId id) {
  if (auto* e = state_->find(id)) {
    e->playing = true;
    e->paused = false;
  }
}

void SilentSoundSystem::stop(SoundId id) {
  if (auto* e = state_->find(id)) {
    e->playing = false;
    e->paused = false;
  }
}

void SilentSoundSystem::pause(SoundId id) {
  if (auto* e = state_->find(id); e && e->playing) e->paused = true;
}

void SilentSoundSystem::setVolume(SoundId id, double volume) {
  if (auto* e = state_->find(id)) e->volume = clampVolume(volume);
}

void SilentSoundSystem::release(SoundId id) { state_->sounds.erase(id); }

void SilentSoundSystem::setMasterVolume(double volume) { state_->master = clampVolume(volume); }
double SilentSoundSystem::masterVolume() const { return state_->master; }

bool SilentSoundSystem::isPlaying(SoundId id) const {
  auto* e = state_->find(id);
  return e && e->playing && !e->paused;
}
bool SilentSoundSystem::isPaused(SoundId id) const {
  auto* e = state_->find(id);
  return e && e->paused;
}
double SilentSoundSystem::volume(SoundId id) const {
  auto* e = state_->find(id);
  return e ? e->volume : 0.0;
}
bool SilentSoundSystem::isLooping(SoundId id) const {
  auto* e = state_->find(id);
  return e && e->looping;
}
std::string SilentSoundSystem::path(SoundId id) const {
  auto* e = state_->find(id);
  return e ? e->path : std::string();
}

namespace {
// The slot itself is not deleted at exit; the reset hook puts a fresh silent system into it.
std::unique_ptr<SoundSystem>& installed() {
  static auto* system = [] {
    addReset("sound", [] { setSoundSystem(nullptr); });
    return new std::unique_ptr<SoundSystem>(std::make_unique<SilentSoundSystem>());
  }();
  return *system;
}
}  // namespace

SoundSystem& sound() { return *installed(); }

// Null is replaced before it reaches the slot, so sound() can dereference without a check.
void setSoundSystem(std::unique_ptr<SoundSystem> system) {
  // The old system goes after the slot holds the new one.
  auto old = std::exchange(installed(), system ? std::move(system) : std::make_unique<SilentSoundSystem>());
}

}  // namespace platform
