#pragma once
// The sound system: sounds loaded from files with their own volume and looping, played
// and stopped by handle, under one master volume (1 on, 0 off). The window backend puts
// its mixer in place; without one (headless runs, tests, no audio device) the silent
// device keeps the same state and plays nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform::sound {

using SoundId = std::uint64_t;  // 0: no sound

class Device {
 public:
  virtual ~Device() = default;
  // 0 when the file cannot be loaded.
  virtual SoundId load(const std::string& path, double volume, bool looping) = 0;
  virtual void play(SoundId id) = 0;
  virtual void stop(SoundId id) = 0;
  virtual void pause(SoundId id) = 0;
  virtual void setMasterVolume(double volume) = 0;
  virtual double masterVolume() const = 0;
};

class SilentDevice : public Device {
 public:
  struct Sound {
    std::string path;
    double volume = 1;
    bool looping = false;
    bool playing = false;
    int plays = 0;
  };
  SoundId load(const std::string& path, double volume, bool looping) override;
  void play(SoundId id) override;
  void stop(SoundId id) override;
  void pause(SoundId id) override;
  void setMasterVolume(double volume) override { master_ = volume; }
  double masterVolume() const override { return master_; }
  const Sound* find(SoundId id) const;

 private:
  std::map<SoundId, Sound> sounds_;
  SoundId next_ = 1;
  double master_ = 1;
};

Device& device();
// nullptr puts a fresh silent device in place.
void setDevice(std::unique_ptr<Device> d);

}  // namespace platform::sound
