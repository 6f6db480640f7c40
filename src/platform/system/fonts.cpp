/*
 * Turns font names into open SDL_ttf fonts and measures text with them. open() asks faceFor for
 * the file, then keeps one font for each file and pixel size in a shared cache that owns them
 * until closeAll. The measurer gets its font there, so wrapping uses real glyph widths.
 */
#include "platform/system/fonts.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/core/log.h"

namespace platform::fonts {

namespace {

struct Cache {
  std::string folder = "/usr/share/fonts/truetype/dejavu";
  std::map<std::pair<std::string, int>, TTF_Font*> open;
  std::set<std::string> failed;
};

Cache& cache() {
  static Cache c;
  return c;
}

bool contains(std::string_view name, std::string_view word) {
  auto it = std::search(name.begin(), name.end(), word.begin(), word.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
  return it != name.end();
}

}  // namespace

// Closing first also forgets failed files, so they are tried again. Pointers from open() are
// invalid afterwards.
void setFontFolder(const std::string& folder) {
  closeAll();
  cache().folder = folder;
}

Face faceFor(std::string_view name) {
  Face f;
  f.shadow = contains(name, "shadow");
  f.bold = f.shadow || contains(name, "bold");
  f.file = cache().folder + (f.bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
  return f;
}

TTF_Font* open(std::string_view fontName, int pixelSize) {
  Cache& c = cache();
  // Clamped before the key is built, so sizes 0 and 1 share one entry.
  pixelSize = std::clamp(pixelSize, 1, 512);
  std::string file = faceFor(fontName).file;
  auto key = std::make_pair(file, pixelSize);
  if (auto it = c.open.find(key); it != c.open.end()) return it->second;
  // Failure is remembered by file, so one failed size stops every other size not yet open, until
  // closeAll.
  if (c.failed.count(file)) return nullptr;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    c.failed.insert(file);
    log("fonts", "SDL_ttf does not start", TTF_GetError());
    return nullptr;
  }
  TTF_Font* font = TTF_OpenFont(file.c_str(), pixelSize);
  if (!font) {
    c.failed.insert(file);
    log("fonts", "cannot open", file);
    return nullptr;
  }
  c.open[key] = font;
  return font;
}

void closeAll() {
  Cache& c = cache();
  // Fonts must be closed before TTF_Quit, which frees what they rely on.
  for (auto& [key, font] : c.open) TTF_CloseFont(font);
  c.open.clear();
  c.failed.clear();
  if (TTF_WasInit()) TTF_Quit();
}

TextSize TtfTextMeasurer::measure(std::string_view fontName, double size, std::string_view text, double wrapWidth) {
  TTF_Font* font = open(fontName, static_cast<int>(std::lround(size)));
  if (!font) return EstimateTextMeasurer().measure(fontName, size, text, wrapWidth);
  auto widthOf = [font](std::string_view s) {
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h) != 0) return 0.0;
    return static_cast<double>(w);
  };
  auto lines = wrapLines(text, wrapWidth, widthOf);
  double w = 0;
  for (auto& l : lines) w = std::max(w, widthOf(l));
  // Three lines with a line skip of 19 make a height of 57.
  return {w, static_cast<double>(TTF_FontLineSkip(font)) * static_cast<double>(lines.size())};
}

}  // namespace platform::fonts
