/*
 * Resolves a game font name to its font file through one mapping, built on first use and shared by
 * later calls, and tells which names ask for a shadow.
 */
#include "platform/backend/sdl/fonts.h"

#include <algorithm>
#include <cctype>

#include "platform/backend/shared/ttf-text-measurer.h"

namespace platform::sdl::fonts {

namespace {
const FontMapping& mapping() {
  static const FontMapping m;
  return m;
}
}  // namespace

bool shadowed(std::string_view name) {
  static constexpr std::string_view word = "shadow";
  // Only the name's letters are lowered, so the word sought must itself stay in lower case.
  return std::search(name.begin(), name.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != name.end();
}

TTF_Font* open(std::string_view fontName, int pixelSize) {
  // A size of 0 opens at 1, and 2000 at 512.
  return openTtfFont(mapping().fileFor(fontName), std::clamp(pixelSize, 1, 512));
}

void closeAll() { closeTtfFonts(); }

}  // namespace platform::sdl::fonts
