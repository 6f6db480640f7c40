/*
 * Maps file names to the platform's sound ids and turns calls by name into calls on its sound
 * system. A sound has to be loaded before it can be played, stopped or paused, since a name
 * missing from the map is ignored without a message. Volume is not kept per name here after
 * loading: the user's setting moves the master volume alone.
 */
#include "game-engine/sound-manager.h"

#include <utility>

#include "game-engine/user.h"
#include "platform/core/log.h"

namespace engine {

std::unique_ptr<SoundManager> soundManager;

namespace {
void load() { soundManager.reset(); }
}  // namespace

constinit const Module kSoundManagerModule{"game-engine/sound-manager", {}, &load};

void SoundManager::init() {
  platform::sound().init();
  soundCache_.clear();
}

void SoundManager::loadSound(const std::string& fileName, std::optional<double> volume,
                             const platform::Value& looping) {
  platform::log("SoundManager:loadSound", fileName, volume ? std::to_string(*volume) : std::string("nil"),
                looping.is_null() ? std::string("nil") : looping.dump());
  // The type test comes first, so get<bool>() is reached only for a boolean; a number 1 or the
  // text "true" gives no looping.
  bool loops = looping.is_boolean() && looping.get<bool>();
  platform::SoundId id = platform::sound().load(fileName, volume.value_or(1.0), loops);
  // Loaded before the old one goes, so that a file both hold is decoded once.
  auto [it, added] = soundCache_.try_emplace(fileName, id);
  // For a name already held, try_emplace leaves the old id in place; the exchange stores the new
  // id and hands the old one to release.
  if (!added) platform::sound().release(std::exchange(it->second, id));
}

void SoundManager::unloadSound(const std::string& fileName) {
  auto it = soundCache_.find(fileName);
  if (it == soundCache_.end()) return;
  platform::sound().release(it->second);
  soundCache_.erase(it);
}

void SoundManager::play(const std::string& fileName) {
  auto it = soundCache_.find(fileName);
  if (it != soundCache_.end()) platform::sound().play(it->second);
}

void SoundManager::stop(const std::string& fileName) {
  auto it = soundCache_.find(fileName);
  if (it != soundCache_.end()) platform::sound().stop(it->second);
}

void SoundManager::pauseSound(const std::string& fileName) {
  auto it = soundCache_.find(fileName);
  if (it != soundCache_.end()) platform::sound().pause(it->second);
}

void SoundManager::loadUserSettings() {
  // Without a user, or with a setting that is not a boolean, the volume ends at 0.
  bool on = false;
  if (globalAppUser) {
    platform::Value s = globalAppUser->getSoundSetting();
    on = s.is_boolean() && s.get<bool>();
  }
  setVolume(on ? 1 : 0);
}

void SoundManager::setVolume(double volume) { platform::sound().setMasterVolume(volume); }

}  // namespace engine
