#pragma once
// Sound through SDL_mixer. Every sound is a chunk played on a channel of its own
// choosing; its volume times the master volume is the chunk's mixer volume.
#include <memory>
#include <string>

#include "platform/system/sound.h"

namespace platform::sdl {

// The mixer-backed system, or the silent one (logged) when no audio device opens.
// Relative sound paths are bundled assets, read under assetRoot; one that would leave it
// (absolute, "..") stays silent.
std::unique_ptr<SoundSystem> openSound(const std::string& assetRoot = ".");
// Whether the system made last by openSound plays through a device.
bool soundDeviceOpen();

}  // namespace platform::sdl
