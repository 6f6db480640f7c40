#include "platform/backend/shared/ttf-text-measurer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/log.h"

namespace platform {

namespace {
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

struct TtfTextMeasurer::Font {
  TTF_Font* font = nullptr;
  ~Font() {
    if (font) TTF_CloseFont(font);
  }
};

TtfTextMeasurer::TtfTextMeasurer(FontMapping fonts) : fonts_(std::move(fonts)) {
  ready_ = TTF_WasInit() > 0 || TTF_Init() == 0;
  if (!ready_) log("text measure: SDL_ttf did not start", TTF_GetError());
}

TtfTextMeasurer::~TtfTextMeasurer() {
  open_.clear();  // fonts close before SDL_ttf may be shut down by its owner
}

TtfTextMeasurer::Font* TtfTextMeasurer::open(const std::string& file, int pt) {
  auto key = std::make_pair(file, pt);
  auto it = open_.find(key);
  if (it != open_.end()) return it->second.get();
  auto f = std::make_unique<Font>();
  f->font = TTF_OpenFont(file.c_str(), pt);
  if (!f->font) log("text measure: cannot open font", file, TTF_GetError());
  return open_.emplace(key, std::move(f)).first->second.get();
}

TextSize TtfTextMeasurer::measure(std::string_view font, double size, std::string_view text, double wrapWidth) {
  int pt = std::max(1, static_cast<int>(std::lround(size)));
  Font* f = ready_ ? open(fonts_.fileFor(font), pt) : nullptr;
  if (!f || !f->font) return fallback_.measure(font, size, text, wrapWidth);
  auto widthOf = [f](std::string_view s) {
    int w = 0, h = 0;
    std::string str(s);
    if (str.empty() || TTF_SizeUTF8(f->font, str.c_str(), &w, &h) != 0) return 0.0;
    return static_cast<double>(w);
  };
  auto lines = wrapLines(text, wrapWidth, widthOf);
  double w = 0;
  for (auto& l : lines) w = std::max(w, widthOf(l));
  double lineH = TTF_FontLineSkip(f->font);
  return {w, lineH * static_cast<double>(lines.size())};
}

}  // namespace platform
