#pragma once
// The display's picture decoder over the image buffers (PNG and JPEG through SDL_image):
// real sizes and pixels, in a window and headless alike.
#include "platform/display/media.h"

namespace platform {

class BufferImageDecoder : public ImageDecoder {
 public:
  std::optional<DecodedImage> decodeFile(const std::string& path) override;
  std::optional<DecodedImage> decodeBytes(std::string_view bytes) override;
  // PNG headers (other kinds are decoded).
  std::optional<std::pair<int, int>> sizeOfFile(const std::string& path) override;
};

}  // namespace platform
