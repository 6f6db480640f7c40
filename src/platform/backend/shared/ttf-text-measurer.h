#pragma once
// Text measured with SDL_ttf (no window needed) in the packaged DejaVu fonts. The font
// mapping is shared with the SDL backend so that both draw and measure alike.
#include <SDL_ttf.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/display/media.h"

namespace platform {

// The game's font names to font files: a name with "bold" or "shadow" in it (any case)
// takes the bold face, every other name the regular one.
class FontMapping {
 public:
  static constexpr const char* kDefaultFolder = "/usr/share/fonts/truetype/dejavu";
  explicit FontMapping(std::string folder = kDefaultFolder) : folder_(std::move(folder)) {}
  std::string fileFor(std::string_view fontName) const;

 private:
  std::string folder_;
};

// A font file open at a pixel size (1 or more). One face a file for the whole process, set
// to the size asked last: measuring and drawing share it at every size, as each open face
// holds its own copies of the font's tables and its shaping caches. What it gives measures
// and draws at `pixelSize` until the file is asked for at another size: ask again before
// each use. nullptr (logged once) when the file cannot be opened.
TTF_Font* openTtfFont(const std::string& file, int pixelSize);
// Closes every font opened so (at exit).
void closeTtfFonts();

class TtfTextMeasurer : public TextMeasurer {
 public:
  explicit TtfTextMeasurer(FontMapping fonts = FontMapping());

  // Falls back to the rough estimate when the font cannot be opened (logged once).
  TextSize measure(std::string_view font, double size, std::string_view text, double wrapWidth) override;
  // Whether SDL_ttf started (false: every measure is an estimate).
  bool ready() const { return ready_; }

 private:
  FontMapping fonts_;
  bool ready_ = false;
  EstimateTextMeasurer fallback_;
};

}  // namespace platform
