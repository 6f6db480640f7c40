#pragma once
// The photo library and camera picker, in-engine: a grid over the pictures folder (a
// setting; there is no camera on the desktop, so both sources show the folder). Modal,
// drawn by the backend over everything (see setPresenter); tests choose by index.
//
// As on the phones: show() opens it; choosing a picture closes it and answers
// dismissed(true) (cancel answers dismissed(false)); then resize(w, h) writes the picked
// picture scaled to w x h (linear filtering) as a PNG in the documents folder and
// answers imageReady(path) once per pick. Every answer is posted on the loop.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/loop.h"
#include "platform/system/image-buffer.h"

namespace platform::photos {

enum class Source { Camera, PhotoLibrary };

using ImageReady = std::function<void(const std::string& path)>;
using Dismissed = std::function<void(bool withImage)>;

// Default: $HOME/Pictures.
void setPicturesFolder(const std::string& path);
std::string picturesFolder();

// False (nothing happens) while a picker is already open.
bool show(Source source, ImageReady imageReady, Dismissed dismissed, OwnerId owner = kNoOwner);
bool isOpen();
// The pictures (PNG and JPEG by name) of the folder when the picker opened, sorted.
const std::vector<std::string>& choices();
std::string choicePath(std::size_t index);

// Picks a picture; false for an index out of range or a file that is no picture (the
// picker then stays open).
bool choose(std::size_t index);
void cancel();

// Scales the last picked picture; false when there is none.
bool resize(int width, int height);
// The last picked picture as chosen, unscaled.
const std::optional<ImageBuffer>& picked();

// Where resize writes: folder "picker", name "picked.png" of the documents folder.
inline constexpr const char* kPickedFolder = "picker";
inline constexpr const char* kPickedName = "picked.png";

// The backend's drawing hook: called whenever the picker opens or closes.
void setPresenter(std::function<void()> presenter);

// Closed, nothing picked, folder back to the default (tests).
void reset();

}  // namespace platform::photos
