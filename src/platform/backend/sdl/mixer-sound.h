#pragma once
// Sound through SDL_mixer. Every sound is a chunk played on a channel of its own
// choosing; its volume times the master volume is the chunk's mixer volume.
#include <memory>

#include "platform/system/sound.h"

namespace platform::sdl {

// The mixer-backed system, or the silent one (logged) when no audio device opens.
std::unique_ptr<SoundSystem> openSound();
// Whether the system made last by openSound plays through a device.
bool soundDeviceOpen();

}  // namespace platform::sdl
