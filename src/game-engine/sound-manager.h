#pragma once
// The game's sounds, loaded once into a cache by file name and played or stopped by that
// name from anywhere, under the sound system's master volume.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "game-engine/modules.h"
#include "platform/core/value.h"
#include "platform/system/sound.h"

namespace engine {

extern const Module kSoundManagerModule;

// The widgets' click sounds (buttons, the daily-bonus boxes).
inline constexpr char DEFAULT_BUTTON_CLICK_SOUND[] = "sounds/button_click.ogg";
inline constexpr char DEFAULT_BONUS_CLICK_SOUND[] = "sounds/bonus_click.ogg";

class SoundManager {
 public:
  void init();
  // Looping only when `looping` is exactly true; replaces (and releases) a sound of the
  // same name.
  void loadSound(const std::string& fileName, std::optional<double> volume = std::nullopt,
                 const platform::Value& looping = platform::Value());
  // Stops and releases the sound of that name, for a scene that loads its own at every
  // showing; a name not in the cache is ignored.
  void unloadSound(const std::string& fileName);
  void play(const std::string& fileName);
  void stop(const std::string& fileName);
  void pauseSound(const std::string& fileName);
  // Master volume from the player's sound setting.
  void loadUserSettings();
  void soundOff() { setVolume(0); }
  void soundOn() { setVolume(1); }
  void setVolume(double volume);

  const std::map<std::string, platform::SoundId>& soundCache() const { return soundCache_; }

 private:
  std::map<std::string, platform::SoundId> soundCache_;
};

extern std::unique_ptr<SoundManager> soundManager;

}  // namespace engine
