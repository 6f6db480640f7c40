/*
 * Adapts the platform's image loaders to the display's decoder interface, for files and for bytes
 * in memory.
 */
#include "platform/backend/null/picture-decoder.h"

#include "platform/system/image-buffer.h"

namespace platform {

namespace {
// A failed or empty decode becomes nullopt; otherwise the buffer gives up its pixels.
std::optional<DecodedImage> fromBuffer(std::optional<ImageBuffer> b) {
  if (!b || b->empty()) return std::nullopt;
  return DecodedImage{b->width, b->height, std::move(b->pixels)};
}
}  // namespace

std::optional<DecodedImage> PictureDecoder::decodeFile(const std::string& path) { return fromBuffer(loadImageFile(path)); }

std::optional<DecodedImage> PictureDecoder::decodeBytes(std::string_view bytes) { return fromBuffer(decodeImage(bytes)); }

}  // namespace platform
