#pragma once
// The display's picture decoder over the platform's picture buffers (PNG and JPEG, with
// pixels), for the headless backend and any backend that wants the same pictures.
#include "platform/display/media.h"

namespace platform {

class PictureDecoder : public ImageDecoder {
 public:
  std::optional<DecodedImage> decodeFile(const std::string& path) override;
  std::optional<DecodedImage> decodeBytes(std::string_view bytes) override;
};

}  // namespace platform
