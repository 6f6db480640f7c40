/*
 * Adapts the image buffer functions to the display's decoder interface; both decode calls end in
 * toDecoded, while sizes come from the PNG header alone.
 */
#include "platform/system/image-decoder.h"

#include "platform/system/image-buffer.h"

namespace platform {

namespace {
// A picture without pixels counts as a failure, like no picture.
std::optional<DecodedImage> toDecoded(std::optional<ImageBuffer> img) {
  if (!img || img->empty()) return std::nullopt;
  return DecodedImage{img->width, img->height, std::move(img->pixels)};
}
}  // namespace

std::optional<DecodedImage> BufferImageDecoder::decodeFile(const std::string& path) {
  return toDecoded(loadImageFile(path));
}

std::optional<std::pair<int, int>> BufferImageDecoder::sizeOfFile(const std::string& path) { return pngFileSize(path); }

std::optional<DecodedImage> BufferImageDecoder::decodeBytes(std::string_view bytes) {
  return toDecoded(decodeImage(bytes));
}

}  // namespace platform
