/*
 * Holds the media work that needs no backend. One part copies the alpha channel out of RGBA
 * pixels; the other breaks text into lines using a width function its caller supplies. The
 * estimating measurer passes its own width rule to that line breaker, so its height follows the
 * same breaks.
 */
#include "platform/display/media.h"

#include <algorithm>

namespace platform {

AlphaBuffer alphaOf(const DecodedImage& image) {
  AlphaBuffer out;
  std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  // A picture of which only the size was read has too few bytes and gives a buffer of 0 by 0.
  if (image.rgba.size() < n * 4) return out;
  out.width = image.width;
  out.height = image.height;
  out.alpha.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.alpha[i] = image.rgba[i * 4 + 3];
  return out;
}

std::vector<std::string> wrapLines(std::string_view text, double wrapWidth,
                                   const std::function<double(std::string_view)>& widthOf) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (wrapWidth <= 0) {
      lines.emplace_back(para);
    } else {
      // Greedy: words go on the line while it fits; a word wider than the box stands alone.
      std::string line;
      std::size_t i = 0;
      // The end position is included so that an empty paragraph still yields one empty line; two
      // newlines in a row therefore keep their blank line.
      while (i <= para.size()) {
        auto sp = para.find(' ', i);
        if (sp == std::string_view::npos) sp = para.size();
        std::string_view word = para.substr(i, sp - i);
        std::string trial = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && widthOf(trial) > wrapWidth) {
          lines.push_back(line);
          line = std::string(word);
        } else {
          line = trial;
        }
        i = sp + 1;
      }
      lines.push_back(line);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

TextSize EstimateTextMeasurer::measure(std::string_view, double size, std::string_view text, double wrapWidth) {
  // At size 20 each code point counts as 11 units, however many bytes it takes, and each line as
  // 24.
  auto widthOf = [size](std::string_view s) {
    // Count code points, not bytes.
    auto n = std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    return 0.55 * size * static_cast<double>(n);
  };
  auto lines = wrapLines(text, wrapWidth, widthOf);
  double w = 0;
  for (auto& l : lines) w = std::max(w, widthOf(l));
  return {w, 1.2 * size * static_cast<double>(lines.size())};
}

}  // namespace platform
