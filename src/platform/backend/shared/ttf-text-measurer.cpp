/*
 * Measures wrapped text with SDL_ttf and keeps the open fonts that measuring and drawing share. A
 * measurement maps the font name to a file, takes that file's face at the rounded size, wraps the
 * text with the face's own widths, then reports the widest line and the total height. The cache
 * owns the faces, so callers must not close them, and closeTtfFonts leaves earlier pointers
 * dangling.
 */
#include "platform/backend/shared/ttf-text-measurer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "platform/core/log.h"

namespace platform {

namespace {
// Only the hay is lowered, so the needle must be given in lower case.
bool containsNoCase(std::string_view hay, std::string_view needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != hay.end();
}
}  // namespace

std::string FontMapping::fileFor(std::string_view fontName) const {
  bool bold = containsNoCase(fontName, "bold") || containsNoCase(fontName, "shadow");
  return folder_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

namespace {
struct FontCache {
  struct Face {
    TTF_Font* font = nullptr;
    int size = 0;  // the pixel size it is set to
  };
  std::map<std::string, Face> open;  // by file
  // Files that did not open: asked for again, they return null without another attempt or log line
  // until closeTtfFonts.
  std::set<std::string> failed;
};
// Never destroyed: fonts stay open (and reachable) until closed at exit, whatever the
// order of static destructors.
FontCache& fontCache() {
  static FontCache* c = new FontCache;
  return *c;
}
}  // namespace

TTF_Font* openTtfFont(const std::string& file, int pixelSize) {
  FontCache& c = fontCache();
  const int size = std::max(1, pixelSize);
  if (auto it = c.open.find(file); it != c.open.end()) {
    FontCache::Face& face = it->second;
    if (face.size != size) {
      if (TTF_SetFontSize(face.font, size) != 0) {
        log("fonts", "cannot size", file, size, TTF_GetError());
        return nullptr;
      }
      // Recorded only after the resize succeeded, so a failed one is tried again at the next
      // request.
      face.size = size;
    }
    return face.font;
  }
  if (c.failed.count(file)) return nullptr;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    c.failed.insert(file);
    log("fonts", "SDL_ttf does not start", TTF_GetError());
    return nullptr;
  }
  TTF_Font* font = TTF_OpenFont(file.c_str(), size);
  if (!font) {
    c.failed.insert(file);
    log("fonts", "cannot open", file, TTF_GetError());
    return nullptr;
  }
  c.open[file] = {font, size};
  return font;
}

void closeTtfFonts() {
  FontCache& c = fontCache();
  for (auto& [file, face] : c.open) TTF_CloseFont(face.font);
  c.open.clear();
  c.failed.clear();
}

TtfTextMeasurer::TtfTextMeasurer(FontMapping fonts) : fonts_(std::move(fonts)) {
  ready_ = TTF_WasInit() > 0 || TTF_Init() == 0;
  if (!ready_) log("text measure: SDL_ttf did not start", TTF_GetError());
}

TextSize TtfTextMeasurer::measure(std::string_view font, double size, std::string_view text, double wrapWidth) {
  // SDL_ttf is given whole sizes: 17.5 becomes 18, and 0.3 rounds to 0 and is raised to 1.
  int pt = std::max(1, static_cast<int>(std::lround(size)));
  TTF_Font* f = ready_ ? openTtfFont(fonts_.fileFor(font), pt) : nullptr;
  if (!f) return fallback_.measure(font, size, text, wrapWidth);
  auto widthOf = [f](std::string_view s) {
    int w = 0, h = 0;
    // SDL_ttf needs a terminated string, which a view does not promise.
    std::string str(s);
    if (str.empty() || TTF_SizeUTF8(f, str.c_str(), &w, &h) != 0) return 0.0;
    return static_cast<double>(w);
  };
  auto lines = wrapLines(text, wrapWidth, widthOf);
  double w = 0;
  for (auto& l : lines) w = std::max(w, widthOf(l));
  // Height counts lines by the font's line skip: three lines at a skip of 20 are 60 high.
  double lineH = TTF_FontLineSkip(f);
  return {w, lineH * static_cast<double>(lines.size())};
}

}  // namespace platform
