#include "platform/system/sound.h"

namespace platform::sound {

namespace {
std::unique_ptr<Device>& current() {
  static std::unique_ptr<Device> d = std::make_unique<SilentDevice>();
  return d;
}
}  // namespace

SoundId SilentDevice::load(const std::string& path, double volume, bool looping) {
  SoundId id = next_++;
  sounds_[id] = Sound{path, volume, looping, false, 0};
  return id;
}

void SilentDevice::play(SoundId id) {
  auto it = sounds_.find(id);
  if (it == sounds_.end()) return;
  it->second.playing = true;
  ++it->second.plays;
}

void SilentDevice::stop(SoundId id) {
  auto it = sounds_.find(id);
  if (it != sounds_.end()) it->second.playing = false;
}

void SilentDevice::pause(SoundId id) { stop(id); }

const SilentDevice::Sound* SilentDevice::find(SoundId id) const {
  auto it = sounds_.find(id);
  return it == sounds_.end() ? nullptr : &it->second;
}

Device& device() { return *current(); }

void setDevice(std::unique_ptr<Device> d) { current() = d ? std::move(d) : std::make_unique<SilentDevice>(); }

}  // namespace platform::sound
