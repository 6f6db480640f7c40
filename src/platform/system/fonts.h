#pragma once
// The game's font names mapped to the packaged fonts (fonts-dejavu-core): a name with
// "Shadow" in it is the bold face drawn with a drop shadow, one with "Bold" the bold
// face, every other name (and "") the regular face. Fonts open through SDL_ttf, which
// needs no window, so headless runs measure text as the window draws it.
#include <memory>
#include <string>
#include <string_view>

#include "platform/display/media.h"

struct _TTF_Font;

namespace platform::fonts {

struct Face {
  std::string file;  // full path
  bool bold = false;
  bool shadow = false;
};

// Default /usr/share/fonts/truetype/dejavu.
void setFontFolder(const std::string& folder);
Face faceFor(std::string_view fontName);

// An open font of that face at a pixel size (1 or more), cached for the run; nullptr
// (logged once) when the font file cannot be opened.
_TTF_Font* open(std::string_view fontName, int pixelSize);
// Closes every cached font (at exit; tests).
void closeAll();

// Text sizes through the packaged fonts, lines wrapped as the renderer wraps them. Falls
// back to the display's estimate when no font opens.
class TtfTextMeasurer : public TextMeasurer {
 public:
  TextSize measure(std::string_view font, double size, std::string_view text, double wrapWidth) override;
};

}  // namespace platform::fonts
