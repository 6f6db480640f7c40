#pragma once
// Open fonts for drawing text: the game's font names go to the packaged fonts through the
// same mapping the null backend measures with, and a name with "Shadow" in it is drawn
// with a drop shadow.
#include <SDL_ttf.h>

#include <string>
#include <string_view>

namespace platform::sdl::fonts {

bool shadowed(std::string_view fontName);

// An open font at a pixel size (1 or more), cached for the run: one face a font file, at
// the size asked last (see openTtfFont), so ask again before each use; nullptr (logged
// once) when the font file cannot be opened.
TTF_Font* open(std::string_view fontName, int pixelSize);
// Closes every cached font (at exit).
void closeAll();

}  // namespace platform::sdl::fonts
