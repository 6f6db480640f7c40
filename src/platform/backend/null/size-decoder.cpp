/*
 * Reads a picture's width and height from its PNG or JPEG header and leaves the pixels empty.
 * decodeFile() loads only the start of the file and passes it to decodeBytes(), which tries PNG,
 * then JPEG. Both formats end in sized(), which rejects zero and oversized dimensions.
 */
#include "platform/backend/null/size-decoder.h"

#include <fstream>
#include <iterator>

namespace platform {

namespace {
// Callers check the length first. Bytes 0x01 0x2C give 256 + 44 = 300.
unsigned be16(std::string_view b, std::size_t at) {
  return (static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]);
}
unsigned long be32(std::string_view b, std::size_t at) { return (static_cast<unsigned long>(be16(b, at)) << 16) | be16(b, at + 2); }

std::optional<DecodedImage> sized(unsigned long w, unsigned long h) {
  constexpr unsigned long kMax = 1 << 15;  // larger than any real picture of the game
  if (w == 0 || h == 0 || w > kMax || h > kMax) return std::nullopt;
  return DecodedImage{static_cast<int>(w), static_cast<int>(h), {}};
}

std::optional<DecodedImage> pngSize(std::string_view b) {
  static constexpr std::string_view kSig("\x89PNG\r\n\x1a\n", 8);
  if (b.size() < 24 || b.substr(0, 8) != kSig || b.substr(12, 4) != "IHDR") return std::nullopt;
  return sized(be32(b, 16), be32(b, 20));
}

std::optional<DecodedImage> jpegSize(std::string_view b) {
  if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
    return std::nullopt;
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
    unsigned marker = static_cast<unsigned char>(b[i + 1]);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    unsigned len = be16(b, i + 2);
    // C4, C8 and CC fall inside the range but do not start a frame header.
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (i + 9 > b.size()) return std::nullopt;
      // The frame header stores height before width.
      return sized(be16(b, i + 7), be16(b, i + 5));
    }
    // The length counts its own two bytes, so 16 moves i by 18, past the marker too.
    if (len < 2) return std::nullopt;
    i += 2 + len;
  }
  return std::nullopt;
}
}  // namespace

std::optional<DecodedImage> HeaderSizeDecoder::decodeBytes(std::string_view bytes) {
  if (auto p = pngSize(bytes)) return p;
  return jpegSize(bytes);
}

std::optional<DecodedImage> HeaderSizeDecoder::decodeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // A JPEG's frame header can come after large metadata blocks; 256 KiB covers them.
  std::string head(256 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A shorter file fails the full read, but gcount() still tells how much arrived; trimming keeps
  // the zero padding out of the parse.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return decodeBytes(head);
}

}  // namespace platform
