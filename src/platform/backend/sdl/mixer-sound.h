#pragma once
// Sound through SDL_mixer. Every sound is a chunk played on a channel of its own
// choosing; its volume times the master volume is the chunk's mixer volume.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/system/sound.h"

namespace platform::sdl {

// The mixer-backed system, or the silent one (logged) when no audio device opens.
// A relative sound path is a bundled asset: findAsset gives its file (nullopt: silent).
// Absolute paths are read as they are.
using AssetFinder = std::function<std::optional<std::string>(const std::string& path)>;
std::unique_ptr<SoundSystem> openSound(AssetFinder findAsset);
// Whether the system made last by openSound plays through a device.
bool soundDeviceOpen();

}  // namespace platform::sdl
