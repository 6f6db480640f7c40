#include "placeholder-art.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/backend/sdl/fonts.h"

namespace placeholder {

using platform::ImageBuffer;
using platform::Value;

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) { return a == std::tolower(b); });
}

bool has(const std::string& lower, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.find(w) != std::string::npos; });
}

struct Rgb {
  std::uint8_t r, g, b;
};

// A stable colour per path, so that placeholders of different assets tell apart.
Rgb colourOf(const std::string& path) {
  std::size_t h = std::hash<std::string>{}(path);
  auto channel = [&](int shift) { return static_cast<std::uint8_t>(70 + ((h >> shift) & 0x7f)); };
  return {channel(0), channel(8), channel(16)};
}

void blend(ImageBuffer& img, int x, int y, Rgb c, double alpha) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height || alpha <= 0) return;
  std::uint8_t* p = img.at(x, y);
  double a = std::min(alpha, 1.0);
  double da = p[3] / 255.0;
  double oa = a + da * (1 - a);
  auto mix = [&](std::uint8_t src, std::uint8_t dst) {
    return static_cast<std::uint8_t>(std::lround((src * a + dst * da * (1 - a)) / (oa > 0 ? oa : 1)));
  };
  p[0] = mix(c.r, p[0]);
  p[1] = mix(c.g, p[1]);
  p[2] = mix(c.b, p[2]);
  p[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
}

void fillRect(ImageBuffer& img, int x0, int y0, int x1, int y1, Rgb c, double alpha = 1) {
  for (int y = std::max(y0, 0); y < std::min(y1, img.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, img.width); ++x) blend(img, x, y, c, alpha);
}

void frame(ImageBuffer& img, int t, Rgb c) {
  fillRect(img, 0, 0, img.width, t, c);
  fillRect(img, 0, img.height - t, img.width, img.height, c);
  fillRect(img, 0, 0, t, img.height, c);
  fillRect(img, img.width - t, 0, img.width, img.height, c);
}

// A disc whose alpha falls off smoothly over `soft` pixels at its edge.
void disc(ImageBuffer& img, Rgb c, double soft) {
  double cx = img.width / 2.0, cy = img.height / 2.0, r = std::min(cx, cy);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      double a = std::clamp((r - d) / soft, 0.0, 1.0);
      double shade = 1.0 - 0.25 * d / r;
      blend(img, x, y, {static_cast<std::uint8_t>(c.r * shade), static_cast<std::uint8_t>(c.g * shade),
                        static_cast<std::uint8_t>(c.b * shade)},
            a);
    }
}

// The file's base name, centred, shrunk to fit; skipped when no font is found.
void label(ImageBuffer& img, const std::string& text, Rgb colour) {
  if (img.width < 12 || img.height < 10) return;
  int size = std::clamp(img.height / 5, 8, 28);
  SDL_Surface* rendered = nullptr;
  for (; size >= 7 && !rendered; size -= 2) {
    TTF_Font* font = platform::sdl::fonts::open("Bold", size);
    if (!font) return;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 && (w <= img.width - 4 || size <= 8))
      rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{colour.r, colour.g, colour.b, 255});
  }
  if (!rendered) return;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(rendered);
  if (!rgba) return;
  int ox = (img.width - rgba->w) / 2, oy = (img.height - rgba->h) / 2;
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y)
    for (int x = 0; x < rgba->w; ++x) {
      const std::uint8_t* s = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
      blend(img, ox + x, oy + y, {s[0], s[1], s[2]}, s[3] / 255.0);
    }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
}

// The file's name without its extension; a generic one ("face", "cover") with its folder's.
std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash + 1);
  name = name.substr(0, name.find_last_of('.'));
  if (slash != std::string::npos && slash > 0 && name.size() <= 6) {
    std::string parent = path.substr(0, slash);
    name = parent.substr(parent.find_last_of('/') + 1) + " " + name;
  }
  return name;
}

// Paths with the key they stand under (the nearest object key).
void collect(const Value& v, const std::string& key, std::map<std::string, std::string>& out) {
  if (v.is_object()) {
    for (const auto& [k, item] : v.items()) collect(item, k, out);
  } else if (v.is_array()) {
    for (const auto& item : v) collect(item, key, out);
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (!s.empty() && (s.front() == '{' || s.front() == '[')) {
      Value inner = platform::parseJson(s);
      if (!platform::isDiscarded(inner)) collect(inner, key, out);
    } else if ((endsWith(s, ".png") || endsWith(s, ".jpg") || endsWith(s, ".jpeg") || endsWith(s, ".pex")) &&
               isSafeAssetPath(s)) {
      out.emplace(s, key);
    }
  }
}

}  // namespace

bool isSafeAssetPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find("://") != std::string_view::npos ||
      path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::vector<Asset> parseAssetList(std::string_view text, std::vector<std::string>& errors) {
  static const std::set<std::string> kinds = {"coin",    "card",   "cover",  "symbol", "button", "background",
                                              "icon",    "picture", "effect", "frame",  "plain"};
  std::vector<Asset> out;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    Asset a;
    std::string extra;
    if (!(fields >> a.path)) continue;
    if (!(fields >> a.width >> a.height >> a.kind) || (fields >> extra) || a.width <= 0 || a.height <= 0 ||
        a.width > 4096 || a.height > 4096 || !kinds.count(a.kind) || !isSafeAssetPath(a.path)) {
      errors.push_back("asset list line " + std::to_string(n) + ": expected \"path width height kind\"");
      continue;
    }
    out.push_back(a);
  }
  return out;
}

// Sizes as the card scene and the lobby draw them: the coating at 561 x 393, symbols
// about 130 apart, the face behind both.
Asset guessAsset(const std::string& path, const std::string& key) {
  std::string lower = path, k = key;
  for (auto* t : {&lower, &k})
    std::transform(t->begin(), t->end(), t->begin(), [](unsigned char c) { return std::tolower(c); });
  if (endsWith(lower, ".pex")) {
    std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    return {folder.empty() ? path : folder, 32, 32, "effect"};
  }
  std::string name = lower.substr(lower.find_last_of('/') + 1);
  if (has(k, {"unscratched"}) || has(name, {"cover", "coat"})) return {path, 561, 393, "cover"};
  if (has(k, {"lobbyimage"})) return {path, 240, 320, "card"};
  if (has(k, {"cardimage"}) || has(name, {"face"})) return {path, 800, 520, "card"};
  if (has(lower, {"symbol"})) return {path, 110, 110, "symbol"};
  if (has(name, {"background", "loading"})) return {path, 960, 640, "background"};
  if (has(name, {"header", "footer", "banner"})) return {path, 960, 100, "background"};
  if (has(name, {"button", "btn"})) return {path, 200, 64, "button"};
  if (has(name, {"coin"})) return {path, 96, 96, "coin"};
  if (has(k, {"texture", "icon"}) || has(name, {"icon", "item"})) return {path, 80, 80, "symbol"};
  if (has(name, {"back", "pop", "panel"})) return {path, 600, 400, "background"};
  return {path, 128, 128, "picture"};
}

std::vector<Asset> assetsInConfig(const Value& config) {
  std::map<std::string, std::string> paths;
  collect(config, "", paths);
  std::vector<Asset> out;
  for (const auto& [p, key] : paths) out.push_back(guessAsset(p, key));
  return out;
}

// Particle pictures that look like what their effect's name says: a gold coin, a star, a
// four-pointed sparkle, a soft shine with rays; a plain soft disc for any other name.
// Each is a shape of coverage (0..1) and a colour at every pixel, centred.
namespace {
ImageBuffer particle(const Asset& a) {
  ImageBuffer img(a.width, a.height);
  const std::string name = baseName(a.path);
  auto is = [&](const char* word) { return name.find(word) != std::string::npos; };
  const double cx = img.width / 2.0, cy = img.height / 2.0, R = std::min(cx, cy);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy), t = std::atan2(dy, dx);
      double cover = 0;
      Rgb c{255, 255, 255};
      if (is("coin")) {
        double r = R - 1;
        cover = std::clamp(r - d + 0.5, 0.0, 1.0);
        double shade = std::clamp(1.0 - 0.35 * (dx + dy) / (2 * r), 0.6, 1.3);
        bool rim = d > 0.82 * r, ring = d > 0.58 * r && d < 0.66 * r;
        double base[3] = {235, 180, 40};
        if (rim || ring) base[0] = 190, base[1] = 130, base[2] = 25;
        c = {static_cast<std::uint8_t>(std::min(255.0, base[0] * shade)),
             static_cast<std::uint8_t>(std::min(255.0, base[1] * shade)),
             static_cast<std::uint8_t>(std::min(255.0, base[2] * shade))};
      } else if (is("star")) {
        double phase = std::fmod((t + M_PI / 2) * 5 / (2 * M_PI) + 10, 1.0);
        double edge = 0.42 * R + (0.95 * R - 0.42 * R) * std::abs(phase * 2 - 1);
        double glow = 0.35 * std::exp(-std::pow(d / (0.45 * R), 2));
        cover = std::max(std::clamp(edge - d + 0.5, 0.0, 1.0), glow);
        c = {255, 245, static_cast<std::uint8_t>(200 + 55 * std::clamp(1 - d / R, 0.0, 1.0))};
      } else if (is("sparkle")) {
        double glow = std::exp(-std::pow(d / (0.22 * R), 2));
        double across = std::exp(-std::abs(dy) / (0.07 * R)) * std::max(0.0, 1 - std::abs(dx) / R);
        double down = std::exp(-std::abs(dx) / (0.07 * R)) * std::max(0.0, 1 - std::abs(dy) / R);
        cover = std::min(1.0, std::max({glow, across, down}));
      } else if (is("shine")) {
        double fall = std::clamp(1 - d / R, 0.0, 1.0);
        double rays = std::pow(std::max(0.0, std::cos(8 * t)), 6) * fall;
        cover = std::min(1.0, 0.75 * fall * fall + 0.6 * rays);
        c = {255, 238, 180};
      } else {
        cover = std::clamp((R - d) / (R / 2), 0.0, 1.0);
      }
      std::uint8_t* p = img.at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
      p[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
    }
  return img;
}
}  // namespace

ImageBuffer draw(const Asset& a) {
  ImageBuffer img(a.width, a.height);
  Rgb c = colourOf(a.path);
  Rgb ink{255, 255, 255};
  const std::string name = baseName(a.path);
  if (a.kind == "coin") {
    // The eraser: only the disc's alpha matters, and it must be soft at the rim.
    disc(img, {230, 190, 60}, std::max(2.0, a.width / 8.0));
    return img;
  }
  if (a.kind == "effect") return particle(a);
  if (a.kind == "frame") {
    // Laid over a picture: only the border is drawn.
    frame(img, std::max(2, std::min(a.width, a.height) / 14), {235, 215, 150});
    return img;
  }
  if (a.kind == "plain") {
    // A surface that text is written on (fields, speech bubbles): light and unlabelled.
    img.fill(245, 245, 240, 255);
    return img;
  }
  if (a.kind == "symbol" || a.kind == "icon") {
    disc(img, c, 1.5);
  } else if (a.kind == "cover") {
    img.fill(170, 170, 180, 255);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        if (((x + y) / 12) % 2) blend(img, x, y, {200, 200, 210}, 1);
    ink = {60, 60, 70};
  } else if (a.kind == "background") {
    for (int y = 0; y < img.height; ++y) {
      double t = static_cast<double>(y) / std::max(1, img.height - 1);
      fillRect(img, 0, y, img.width, y + 1,
               {static_cast<std::uint8_t>(c.r * (1 - 0.5 * t)), static_cast<std::uint8_t>(c.g * (1 - 0.5 * t)),
                static_cast<std::uint8_t>(c.b * (1 - 0.5 * t))});
    }
  } else {
    img.fill(c.r, c.g, c.b, 255);
    if (a.kind == "card") fillRect(img, 8, 8, img.width - 8, img.height - 8, {250, 245, 230});
    if (a.kind == "card") ink = {60, 40, 20};
    frame(img, std::max(1, std::min(a.width, a.height) / 20), {40, 40, 40});
  }
  label(img, name, ink);
  return img;
}

std::string effectFile(const Asset& a) {
  std::ostringstream o;
  o << "<particleEmitterConfig>\n"
    << "  <texture name=\"particleTexture.png\"/>\n"
    << "  <sourcePositionVariance x=\"40\" y=\"20\"/>\n"
    << "  <maxParticles value=\"60\"/>\n"
    << "  <particleLifeSpan value=\"1.0\"/>\n"
    << "  <particleLifespanVariance value=\"0.4\"/>\n"
    << "  <duration value=\"-1\"/>\n"
    << "  <startParticleSize value=\"" << a.width << "\"/>\n"
    << "  <finishParticleSize value=\"" << a.width / 4 << "\"/>\n"
    << "  <speed value=\"120\"/>\n"
    << "  <speedVariance value=\"40\"/>\n"
    << "  <angle value=\"270\"/>\n"
    << "  <angleVariance value=\"40\"/>\n"
    << "  <gravity x=\"0\" y=\"200\"/>\n"
    << "  <startColor red=\"1\" green=\"0.85\" blue=\"0.3\" alpha=\"1\"/>\n"
    << "  <finishColor red=\"1\" green=\"1\" blue=\"1\" alpha=\"0\"/>\n"
    << "  <blendFuncSource value=\"770\"/>\n"
    << "  <blendFuncDestination value=\"1\"/>\n"
    << "</particleEmitterConfig>\n";
  return o.str();
}

}  // namespace placeholder
