#pragma once
// What the display asks of a backend without knowing it: decoding pictures and measuring
// text. The SDL backend answers with real pixels and fonts; the null backend answers
// sizes (text through SDL_ttf without a window); with nothing installed the display falls
// back as display.h says.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A decoded picture: its pixel size and, when the decoder reads them, RGBA pixels
// (row by row, 4 bytes a pixel). A decoder that only reads sizes leaves rgba empty.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // nullopt when the file or bytes are not a picture this decoder can make.
  virtual std::optional<DecodedImage> decodeFile(const std::string& path) = 0;
  virtual std::optional<DecodedImage> decodeBytes(std::string_view bytes) = 0;
  // A file's pixel size read from its header alone, when this decoder can (nullopt: the
  // display decodes the file to know it).
  virtual std::optional<std::pair<int, int>> sizeOfFile(const std::string&) { return std::nullopt; }
};

// 8-bit coverage, row by row (an eraser's shape, a mask).
struct AlphaBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;
  std::uint8_t at(int x, int y) const { return alpha[static_cast<std::size_t>(y) * width + x]; }
};
// The alpha channel of a decoded picture; empty when it has no pixels.
AlphaBuffer alphaOf(const DecodedImage& image);

struct TextSize {
  double width = 0;
  double height = 0;
  bool operator==(const TextSize&) const = default;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The size of text in a font at a size (view units). Lines break at '\n' and, when
  // wrapWidth > 0, between words so that no line is wider than wrapWidth.
  virtual TextSize measure(std::string_view font, double size, std::string_view text, double wrapWidth) = 0;
};

// A rough measure (for a display with no backend): 0.55 em a character, 1.2 em a line.
class EstimateTextMeasurer : public TextMeasurer {
 public:
  TextSize measure(std::string_view font, double size, std::string_view text, double wrapWidth) override;
};

// Shared by measurers: breaks text into the lines it is drawn on, given the width of a
// piece of one line.
std::vector<std::string> wrapLines(std::string_view text, double wrapWidth,
                                   const std::function<double(std::string_view)>& widthOf);

}  // namespace platform
