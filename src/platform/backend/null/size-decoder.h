#pragma once
// A decoder that reads only a picture's size from its header (PNG and JPEG), so that a
// headless run lays pictures out at their real size without decoding pixels.
#include "platform/display/media.h"

namespace platform {

class HeaderSizeDecoder : public ImageDecoder {
 public:
  std::optional<DecodedImage> decodeFile(const std::string& path) override;
  std::optional<DecodedImage> decodeBytes(std::string_view bytes) override;
};

}  // namespace platform
