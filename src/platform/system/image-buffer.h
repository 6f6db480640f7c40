#pragma once
// Pictures as plain pixels: decoded from PNG or JPEG bytes or files, scaled, written as
// PNG. Used by the display (to learn an image's size and pixels), the photo picker and
// the placeholder-art generator. No SDL type shows here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
struct ImageBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  ImageBuffer() = default;
  ImageBuffer(int w, int h);  // transparent black

  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
};

enum class ScaleFilter { Nearest, Linear };

// Nothing when the bytes or the file are not a picture (or one too large to be sane).
std::optional<ImageBuffer> decodeImage(std::string_view bytes);
std::optional<ImageBuffer> loadImageFile(const std::string& path);
// A PNG file's pixel size from its header, without decoding it; nothing for another kind
// of file or a size that decoding would refuse.
std::optional<std::pair<int, int>> pngFileSize(const std::string& path);

// A copy of the given size (at least 1 x 1). Linear filtering works on premultiplied
// colours so that transparent pixels do not bleed their colour into the edges.
ImageBuffer scaleImage(const ImageBuffer& src, int width, int height, ScaleFilter filter);

std::optional<std::string> encodePng(const ImageBuffer& image);
// Replaces the file atomically.
bool writePng(const ImageBuffer& image, const std::string& path);

}  // namespace platform
