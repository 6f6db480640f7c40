#pragma once
// The platform's sound system: sounds preloaded by file, each with its own volume and
// looping flag, played, stopped and paused by handle, under one master volume.
// The SDL backend installs a mixer-backed system; without one (tests, headless runs,
// no audio device) the silent system keeps the same state and plays nothing.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using SoundId = std::uint64_t;
constexpr SoundId kNoSound = 0;

class SoundSystem {
 public:
  virtual ~SoundSystem() = default;

  // Forgets every loaded sound; the master volume goes back to 1.
  virtual void init() = 0;
  // A sound made from the file. A file that cannot be read still gives a handle (logged
  // once), so that callers play and stop it like any other; it stays silent.
  virtual SoundId load(const std::string& path, double volume = 1.0, bool looping = false) = 0;
  // Plays from the start (a sound already playing restarts).
  virtual void play(SoundId id) = 0;
  virtual void stop(SoundId id) = 0;
  virtual void pause(SoundId id) = 0;
  virtual void setVolume(SoundId id, double volume) = 0;
  // Stops the sound and forgets its handle; what it was made from goes once no other
  // sound holds it.
  virtual void release(SoundId id) = 0;
  // 0 silences everything without stopping it; 1 is full volume.
  virtual void setMasterVolume(double volume) = 0;
  virtual double masterVolume() const = 0;

  // For tests and diagnostics.
  virtual bool isPlaying(SoundId id) const = 0;
  virtual bool isPaused(SoundId id) const = 0;
  virtual double volume(SoundId id) const = 0;
  virtual bool isLooping(SoundId id) const = 0;
  virtual std::string path(SoundId id) const = 0;
};

// Keeps every sound's state and plays nothing. A non-looping sound counts as playing
// until it is stopped or played again, since without a device nothing ever ends it.
class SilentSoundSystem : public SoundSystem {
 public:
  SilentSoundSystem();
  ~SilentSoundSystem() override;
  void init() override;
  SoundId load(const std::string& path, double volume = 1.0, bool looping = false) override;
  void play(SoundId id) override;
  void stop(SoundId id) override;
  void pause(SoundId id) override;
  void setVolume(SoundId id, double volume) override;
  void release(SoundId id) override;
  void setMasterVolume(double volume) override;
  double masterVolume() const override;
  bool isPlaying(SoundId id) const override;
  bool isPaused(SoundId id) const override;
  double volume(SoundId id) const override;
  bool isLooping(SoundId id) const override;
  std::string path(SoundId id) const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The one sound system of the run: the silent one until a backend installs its own.
SoundSystem& sound();
// Takes ownership; nullptr puts the silent system back.
void setSoundSystem(std::unique_ptr<SoundSystem> system);

// Volumes are kept within 0 to 1.
double clampVolume(double v);

}  // namespace platform
