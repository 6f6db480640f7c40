#include "platform/backend/sdl/fonts.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/backend/shared/ttf-text-measurer.h"
#include "platform/core/log.h"

namespace platform::sdl::fonts {

namespace {

struct Cache {
  FontMapping mapping;
  std::map<std::pair<std::string, int>, TTF_Font*> open;
  std::set<std::string> failed;
};

// Never destroyed: fonts stay open (and reachable) until the process ends, whatever the
// order of static destructors.
Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

}  // namespace

bool shadowed(std::string_view name) {
  static constexpr std::string_view word = "shadow";
  return std::search(name.begin(), name.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != name.end();
}

TTF_Font* open(std::string_view fontName, int pixelSize) {
  Cache& c = cache();
  pixelSize = std::clamp(pixelSize, 1, 512);
  std::string file = c.mapping.fileFor(fontName);
  auto key = std::make_pair(file, pixelSize);
  if (auto it = c.open.find(key); it != c.open.end()) return it->second;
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
  for (auto& [key, font] : c.open) TTF_CloseFont(font);
  c.open.clear();
  c.failed.clear();
}

}  // namespace platform::sdl::fonts
