/*
 * Paints placeholder pictures from little more than their names, and works out which pictures are
 * wanted and how large. Assets come either from a text list or from paths found in a JSON
 * configuration, for which a size and kind are guessed. The draw function lower-cases the path and
 * picks a painter by kind and by words in the name. Most painters measure a signed distance to a
 * shape, turn it into coverage between 0 and 1 and blend a colour by it, so later steps lie on top
 * of earlier ones. Effects also get a settings file whose particle size follows the picture's
 * width.
 */
#include "placeholder-art.h"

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

// Compares from the back and lower-cases only s, so the tail must be given in lower case. The
// length test comes first because the comparison would otherwise run past the start of a shorter
// s.
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) { return a == std::tolower(b); });
}

// Matches a word anywhere in the text, even inside a longer word, so callers that test several
// words depend on the order of their tests.
bool has(const std::string& lower, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.find(w) != std::string::npos; });
}

struct Rgb {
  std::uint8_t r, g, b;
};

// A stable colour per path, so that placeholders of different assets tell apart.
Rgb colourOf(const std::string& path) {
  std::size_t h = std::hash<std::string>{}(path);
  // Each channel takes seven bits of the hash and so lies between 70 and 197, neither black nor
  // white. The colour is as stable as the library's string hash.
  auto channel = [&](int shift) { return static_cast<std::uint8_t>(70 + ((h >> shift) & 0x7f)); };
  return {channel(0), channel(8), channel(16)};
}

// Lays a colour over a pixel whose colour is not premultiplied by alpha. Pixels outside the
// picture are ignored, so painters may let their loops run past the edges.
void blend(ImageBuffer& img, int x, int y, Rgb c, double alpha) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height || alpha <= 0) return;
  std::uint8_t* p = img.at(x, y);
  double a = std::min(alpha, 1.0);
  double da = p[3] / 255.0;
  double oa = a + da * (1 - a);
  auto mix = [&](std::uint8_t src, std::uint8_t dst) {
    // Dividing by the resulting alpha keeps the colour pure on clear ground: at alpha 0.5 over an
    // empty pixel the source comes back as src * 0.5 / 0.5, with no dark fringe.
    return static_cast<std::uint8_t>(std::lround((src * a + dst * da * (1 - a)) / (oa > 0 ? oa : 1)));
  };
  p[0] = mix(c.r, p[0]);
  p[1] = mix(c.g, p[1]);
  p[2] = mix(c.b, p[2]);
  p[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
}

// A border of thickness t along the picture's edges.
void frame(ImageBuffer& img, int t, Rgb c) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (x < t || y < t || x >= img.width - t || y >= img.height - t) blend(img, x, y, c, 1);
}

// A disc whose alpha falls off smoothly over `soft` pixels at its edge.
void disc(ImageBuffer& img, Rgb c, double soft) {
  double cx = img.width / 2.0, cy = img.height / 2.0, r = std::min(cx, cy);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      double a = std::clamp((r - d) / soft, 0.0, 1.0);
      // Beyond four radii the factor would turn negative, and converting a negative number to an
      // unsigned byte is undefined; the lower bound of 0 prevents that.
      double shade = std::max(0.0, 1.0 - 0.25 * d / r);  // wide discs reach far past r
      blend(img, x, y, {static_cast<std::uint8_t>(c.r * shade), static_cast<std::uint8_t>(c.g * shade),
                        static_cast<std::uint8_t>(c.b * shade)},
            a);
    }
}

// The file's name without its extension; a generic one ("face", "cover") with its folder's.
std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash + 1);
  name = name.substr(0, name.find_last_of('.'));
  // Six characters or fewer count as generic: "cards/fruit/face.png" becomes "fruit face", while
  // "background.png" stays "background" in any folder.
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
    // Array items have no key of their own, so they keep the one the array stands under.
    for (const auto& item : v) collect(item, key, out);
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // A string may itself hold JSON. It is parsed and searched under the same key; when it does
    // not parse it is dropped and not tried as a path.
    if (!s.empty() && (s.front() == '{' || s.front() == '[')) {
      Value inner = platform::parseJson(s);
      if (!platform::isDiscarded(inner)) collect(inner, key, out);
    } else if ((endsWith(s, ".png") || endsWith(s, ".jpg") || endsWith(s, ".jpeg") || endsWith(s, ".pex")) &&
               isSafeAssetPath(s)) {
      // emplace leaves an existing entry alone, so a path found twice keeps the key it was first
      // met under.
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
  // The comparison includes the end of the text, so that a trailing slash yields one last empty
  // part: for "a/" the start becomes 2, equal to the size, and the path is refused.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// A faulty line is reported in errors with its number, counted from 1, and skipped; the lines
// after it are still read. Blank lines and lines holding only a remark pass silently.
std::vector<Asset> parseAssetList(std::string_view text, std::vector<std::string>& errors) {
  static const std::set<std::string> kinds = {"coin",    "card",   "cover",  "symbol", "button", "background",
                                              "icon",    "picture", "effect", "frame",  "plain", "rays"};
  std::vector<Asset> out;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // Everything from the first '#' on is a remark, so a listed path cannot contain that
    // character.
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    Asset a;
    std::string extra;
    if (!(fields >> a.path)) continue;
    // Reading a fifth field must fail, which is how surplus words are caught. Width and height
    // must each lie between 1 and 4096.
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
  // The tests below run on lower-cased copies, and the first match wins. For "symbols/coin.png"
  // the word "symbol" in the path is met before "coin", so it becomes a symbol of 110 and not a
  // coin of 96.
  std::string lower = path, k = key;
  for (auto* t : {&lower, &k})
    std::transform(t->begin(), t->end(), t->begin(), [](unsigned char c) { return std::tolower(c); });
  if (endsWith(lower, ".pex")) {
    // An effect is known by its folder, since it consists of several files: "fx/win/effect.pex"
    // gives "fx/win". One without a folder keeps its own path.
    std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    return {folder.empty() ? path : folder, 32, 32, "effect"};
  }
  std::string name = lower.substr(lower.find_last_of('/') + 1);
  if (has(k, {"unscratched"}) || has(name, {"cover", "coat"})) return {path, 561, 393, "cover"};
  // The lobby staggers its two cards 186 apart under a lock band 250 wide.
  if (has(k, {"lobbyimage"})) return {path, 250, 170, "card"};
  if (has(k, {"cardimage"}) || has(name, {"face"})) return {path, 880, 520, "card"};
  if (has(lower, {"symbol"})) return {path, 110, 110, "symbol"};
  if (has(name, {"background", "loading"})) return {path, 960, 640, "background"};
  if (has(name, {"header", "footer", "banner"})) return {path, 960, 100, "background"};
  if (has(name, {"button", "btn"})) return {path, 200, 64, "button"};
  // A bonus game's spots are buttons the player picks.
  if (has(k, {"startimage"})) return {path, 128, 128, "button"};
  if (has(name, {"coin"})) return {path, 96, 96, "coin"};
  if (has(k, {"texture", "icon"}) || has(name, {"icon", "item"})) return {path, 80, 80, "symbol"};
  // The word "back" is also part of "background" and "back_button", so this test has to stay below
  // the ones that give those names their own sizes.
  if (has(name, {"back", "pop", "panel"})) return {path, 600, 400, "background"};
  return {path, 128, 128, "picture"};
}

// Going through a map yields each path once and in sorted order, however often the configuration
// names it.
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
// Pixels are written outright and not blended, so colour is stored even where coverage is 0. The
// words are tried in order, and the first one found in the name decides.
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
        // Light falls from the upper left, where dx + dy is negative. On the rim in that direction
        // the factor is about 1.25, which would take 235 to 293, hence the cap at 255 below.
        double shade = std::clamp(1.0 - 0.35 * (dx + dy) / (2 * r), 0.6, 1.3);
        bool rim = d > 0.82 * r, ring = d > 0.58 * r && d < 0.66 * r;
        double base[3] = {235, 180, 40};
        if (rim || ring) base[0] = 190, base[1] = 130, base[2] = 25;
        c = {static_cast<std::uint8_t>(std::min(255.0, base[0] * shade)),
             static_cast<std::uint8_t>(std::min(255.0, base[1] * shade)),
             static_cast<std::uint8_t>(std::min(255.0, base[2] * shade))};
      } else if (is("star")) {
        // The phase runs from 0 to 1 across each fifth of the turn. A quarter turn is added so
        // that one point stands straight up, and 10 keeps the argument of fmod positive for
        // negative angles.
        double phase = std::fmod((t + M_PI / 2) * 5 / (2 * M_PI) + 10, 1.0);
        // The outline is at 0.95 R where the phase is 0 or 1, the tips, and at 0.42 R where it is
        // 0.5, the notches.
        double edge = 0.42 * R + (0.95 * R - 0.42 * R) * std::abs(phase * 2 - 1);
        double glow = 0.35 * std::exp(-std::pow(d / (0.45 * R), 2));
        cover = std::max(std::clamp(edge - d + 0.5, 0.0, 1.0), glow);
        c = {255, 245, static_cast<std::uint8_t>(200 + 55 * std::clamp(1 - d / R, 0.0, 1.0))};
      } else if (is("sparkle")) {
        double glow = std::exp(-std::pow(d / (0.22 * R), 2));
        // An arm is thin because it fades quickly away from its axis, and it ends because the
        // second factor falls to 0 at distance R.
        double across = std::exp(-std::abs(dy) / (0.07 * R)) * std::max(0.0, 1 - std::abs(dx) / R);
        double down = std::exp(-std::abs(dx) / (0.07 * R)) * std::max(0.0, 1 - std::abs(dy) / R);
        cover = std::min(1.0, std::max({glow, across, down}));
      } else if (is("shine")) {
        double fall = std::clamp(1 - d / R, 0.0, 1.0);
        // The cosine peaks eight times in a turn, giving eight rays. Its negative half is cut off
        // first, since an even power would turn it into eight more; the power narrows the rays.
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


namespace {

// Factors above 1 lighten. The result is held at 255 because a larger one would not fit the byte:
// 230 * 1.2 = 276 becomes 255.
Rgb shade(Rgb c, double k) {
  auto ch = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * k, 0.0, 255.0)); };
  return {ch(c.r), ch(c.g), ch(c.b)};
}

// Signed distance to a rounded rectangle centred at 0 with half sizes hw, hh.
double sdRoundRect(double x, double y, double hw, double hh, double r) {
  double qx = std::abs(x) - hw + r, qy = std::abs(y) - hh + r;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// A vertical gradient in a rounded rectangle, with a darker rim.
void roundedPanel(ImageBuffer& img, Rgb c, double radius) {
  double hw = img.width / 2.0, hh = img.height / 2.0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double d = sdRoundRect(x + 0.5 - hw, y + 0.5 - hh, hw - 0.5, hh - 0.5, radius);
      // A pixel whose centre lies on the outline is half covered, and from half a pixel further in
      // it is full. This gives every edge a ramp one pixel wide.
      double cover = std::clamp(0.5 - d, 0.0, 1.0);
      double t = static_cast<double>(y) / img.height;
      // The rim is a quarter of the radius thick but at least two pixels: a radius of 28 gives 7.
      Rgb col = d > -std::max(2.0, radius / 4) ? shade(c, 0.55) : shade(c, 1.15 - 0.35 * t);
      blend(img, x, y, col, cover);
    }
}

// Distance from a point to the nearest point of a line piece. The clamp holds that point between
// the ends, so strokes get round caps once the caller subtracts a thickness. The two ends must
// differ, as their squared distance is the divisor.
double sdSegment(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double h = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - ax - dx * h, py - ay - dy * h);
}

// Uses the same phase as the star in particle, with one tip upwards. This is the distance along
// the ray from the centre, which overstates the distance to a slanted edge, so it is scaled down
// by 0.8.
double sdStar(double x, double y, int points, double outer, double inner) {
  double t = std::atan2(y, x) + M_PI / 2, d = std::hypot(x, y);
  double phase = std::fmod(t * points / (2 * M_PI) + 10, 1.0);
  double edge = inner + (outer - inner) * std::abs(phase * 2 - 1);
  return (d - edge) * 0.8;
}

// Coordinates run from the centre, with x to the right and y downwards; 1 is half of the picture's
// shorter side.
struct SymbolLook {
  std::function<double(double, double)> shape;  // signed distance in units of the half size
  Rgb colour;
};

// What a symbol's name says it is: a fruit, a gem, a star ... and its colour. Names not
// known take a shape and a colour of their own from the name.
SymbolLook symbolLook(const std::string& name, Rgb fallback) {
  auto is = [&](std::initializer_list<const char*> w) { return has(name, w); };
  auto circle = [](double r, double cx = 0, double cy = 0) {
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
  };
  using F = std::function<double(double, double)>;
  F round = circle(0.8, 0, 0.05);
  // The sum of the two ratios is 1 on a rhombus. The factor 0.55 brings its slope close to that of
  // a true distance, so that the edge comes out about one pixel soft.
  F gem = [](double x, double y) { return (std::abs(x) / 0.75 + std::abs(y + 0.1) / 0.85 - 1) * 0.55; };
  F star = [](double x, double y) { return sdStar(x, y, 5, 0.9, 0.4); };
  F heart = [](double x, double y) {
    return std::min({std::hypot(x + 0.35, y + 0.25) - 0.42, std::hypot(x - 0.35, y + 0.25) - 0.42,
                     (std::abs(x) * 0.9 + (y - 0.75) * -0.65 - 0.55 > 0 ? 1.0 : -0.1) + (y < -0.2 ? 1.0 : 0.0)});
  };
  F bar = [](double x, double y) { return sdRoundRect(x, y, 0.85, 0.42, 0.12); };
  // Taking the maximum with a negated band cuts that band out, which leaves a narrow gap between
  // lid and body.
  F box = [](double x, double y) { return std::max(sdRoundRect(x, y + 0.05, 0.8, 0.6, 0.12), -(std::abs(y + 0.05) - 0.04)); };
  F bell = [](double x, double y) {
    double dome = std::hypot(x, y + 0.15) - 0.55;
    double skirt = std::max(std::abs(x) - (0.5 + 0.35 * std::clamp(y + 0.15, 0.0, 1.0)), std::abs(y - 0.2) - 0.4);
    return std::min({dome, skirt, std::hypot(x, y - 0.72) - 0.14});
  };
  F crown = [](double x, double y) {
    double base = sdRoundRect(x, y - 0.4, 0.8, 0.22, 0.05);
    // The teeth repeat every 0.8: tips reach y = -0.7 at x = 0 and at both sides, and the notches
    // at x = 0.4 and -0.4 go down to 0.11. Adding 10.8 keeps the argument of fmod positive.
    double spikes = std::max(std::abs(x) - 0.8, std::max(y - 0.25, -0.7 - y + 0.9 * std::abs(std::fmod(x + 10.8, 0.8) - 0.4) / 0.4 * 0.9));
    return std::min(base, spikes);
  };
  F cluster = [](double x, double y) {
    double d = 1e9;
    const double pts[][2] = {{-0.4, -0.35}, {0, -0.35}, {0.4, -0.35}, {-0.2, 0.05}, {0.2, 0.05}, {0, 0.45}};
    for (auto& p : pts) d = std::min(d, std::hypot(x - p[0], y - p[1]) - 0.24);
    return d;
  };
  F cherry = [](double x, double y) {
    return std::min({std::hypot(x + 0.38, y - 0.42) - 0.36, std::hypot(x - 0.38, y - 0.42) - 0.36,
                     sdSegment(x, y, -0.38, 0.1, 0.1, -0.8) - 0.06, sdSegment(x, y, 0.38, 0.1, 0.1, -0.8) - 0.06});
  };
  F seven = [](double x, double y) {
    return std::min(sdSegment(x, y, -0.6, -0.65, 0.6, -0.65), sdSegment(x, y, 0.6, -0.65, -0.15, 0.8)) - 0.18;
  };
  F clover = [](double x, double y) {
    return std::min({std::hypot(x, y + 0.42) - 0.34, std::hypot(x + 0.42, y) - 0.34, std::hypot(x - 0.42, y) - 0.34,
                     std::hypot(x, y - 0.42) - 0.34, sdSegment(x, y, 0, 0, 0.3, 0.9) - 0.07});
  };
  // As y grows downwards, the flat side is at the top, at y = -0.45, and the point is at the
  // bottom, at y = 0.9.
  F triangle = [](double x, double y) { return std::max(std::abs(x) * 0.87 + y * 0.5, -y) * 1.0 - 0.45; };
  F hexagon = [](double x, double y) {
    double ax = std::abs(x), ay = std::abs(y);
    return std::max(ax * 0.866 + ay * 0.5, ay) - 0.75;
  };
  F ring = [](double x, double y) { return std::abs(std::hypot(x, y + 0.1) - 0.55) - 0.16; };
  // A disc with a second, shifted disc cut out of it, which leaves a crescent.
  F moon = [](double x, double y) { return std::max(std::hypot(x, y) - 0.8, -(std::hypot(x - 0.4, y - 0.25) - 0.6)); };

  F padlock = [](double x, double y) {
    double body = sdRoundRect(x, y - 0.28, 0.62, 0.42, 0.12);
    // The absolute value turns the filled shape into an outline 0.2 wide, and the maximum with y
    // keeps its upper part. The cut ends lie behind the body, whose top is at y = -0.14.
    double shackle = std::max(std::abs(sdRoundRect(x, y + 0.2, 0.36, 0.5, 0.36)) - 0.1, y - 0.0);
    return std::min(body, shackle);
  };
  // "clock" contains "lock" and must not turn into a padlock.
  if (is({"lock"}) && !is({"clock"})) return {padlock, {225, 180, 50}};
  if (is({"prize_icon", "gift_coin"})) return {round, {245, 200, 50}};
  if (is({"medal"}))
    return {round, is({"first"}) ? Rgb{245, 200, 50} : is({"second"}) ? Rgb{200, 205, 215} : Rgb{200, 120, 60}};
  if (is({"cherry"})) return {cherry, {210, 30, 45}};
  if (is({"lemon"})) return {[](double x, double y) { return std::hypot(x / 0.9, y / 0.65) - 1; }, {250, 225, 40}};
  if (is({"plum"})) return {round, {120, 40, 150}};
  if (is({"orange"})) return {round, {250, 140, 20}};
  if (is({"grape"})) return {cluster, {130, 60, 170}};
  if (is({"melon"})) return {[](double x, double y) { return std::max(std::hypot(x, y + 0.3) - 0.9, -(y + 0.1)); }, {60, 170, 70}};
  if (is({"bell"})) return {bell, {240, 190, 40}};
  if (is({"seven", "jackpot"})) return {seven, {220, 30, 30}};
  if (is({"clover", "leaf"})) return {clover, {40, 170, 60}};
  if (is({"star", "snowflake", "comet"})) return {star, {255, 215, 40}};
  if (is({"chest", "present", "cart"})) return {box, {160, 100, 40}};
  if (is({"diamond", "jewel", "emerald", "ruby", "gem", "pearl", "nugget"})) {
    Rgb col = is({"emerald"}) ? Rgb{40, 200, 110} : is({"ruby"}) ? Rgb{220, 30, 80} : is({"nugget"}) ? Rgb{240, 190, 40}
              : is({"pearl"}) ? Rgb{235, 235, 245} : Rgb{90, 200, 245};
    return {gem, col};
  }
  if (is({"crown", "throne", "castle", "temple"})) return {crown, {245, 200, 50}};
  if (is({"bar", "shield"})) return {bar, {200, 200, 210}};
  if (is({"ring", "horseshoe", "ornament"})) return {ring, {230, 190, 60}};
  if (is({"moon", "planet"})) return {moon, {210, 210, 240}};
  if (is({"heart", "mitten"})) return {heart, {230, 60, 90}};
  const F shapes[] = {round, gem, star, hexagon, triangle, bar};
  // The shape comes from the file's name and the colour from the caller, who derives it from the
  // whole path. Files of one name in different folders therefore share a shape but can differ in
  // colour.
  return {shapes[std::hash<std::string>{}(name) % 6], fallback};
}

ImageBuffer symbol(const Asset& a, const std::string& lower) {
  ImageBuffer img(a.width, a.height);
  std::string name = lower.substr(lower.find_last_of('/') + 1);
  SymbolLook look = symbolLook(name, colourOf(a.path));
  double half = std::min(a.width, a.height) / 2.0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Both axes are divided by the same half size, so a shape is not stretched in a picture that
      // is not square.
      double u = (x + 0.5 - a.width / 2.0) / half, v = (y + 0.5 - a.height / 2.0) / half;
      double d = look.shape(u, v);
      // The distance is in units of the half size and must be turned into pixels before it can
      // serve as coverage.
      double cover = std::clamp(0.5 - d * half, 0.0, 1.0);
      if (cover <= 0) continue;
      double light = std::clamp(1.15 - 0.3 * (u + v), 0.7, 1.35);
      // The outermost 0.08 is the dark rim: in a picture of 110 the half size is 55, so the rim is
      // 4.4 pixels wide.
      Rgb col = d > -0.08 ? shade(look.colour, 0.6) : shade(look.colour, light);
      // The white glint at the upper left is kept off the rim, so the outline stays closed.
      if (d < -0.08 && std::hypot(u + 0.3, v + 0.35) < 0.16) col = {255, 255, 255};
      blend(img, x, y, col, cover);
    }
  return img;
}

// The scratch coating: silver, with a diagonal sheen and rows of embossed coins.
ImageBuffer coating(const Asset& a) {
  ImageBuffer img(a.width, a.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double sheen = 0.5 + 0.5 * std::sin((x + y) * 0.02);
      double base = 165 + 35 * sheen;
      // Coins stand 48 apart, and every second row is shifted by 24, like bricks.
      int row = y / 48, off = (row % 2) * 24;
      // Finds the centre nearest to x in this row. In row 0, x = 50 gives 74 / 48 = 1 and so 48;
      // in row 1, with off = 24, it gives 50 / 48 = 1 and so 72.
      int cx = ((x + 24 - off) / 48) * 48 + off, cy = row * 48 + 24;
      double d = std::hypot(x - cx, y - cy);
      if (d < 14 && d > 10) base -= 35;
      else if (d <= 10) base += 15;
      if (x < 4 || y < 4 || x >= img.width - 4 || y >= img.height - 4) base = 120;
      auto g = static_cast<std::uint8_t>(std::clamp(base, 0.0, 255.0));
      blend(img, x, y, {g, g, static_cast<std::uint8_t>(std::min(255, g + 12))}, 1);
    }
  return img;
}

// A card face as the card scene lays it out (880 x 520): a coloured border, a cream face,
// the "Max Prize" panel on the left and the eight symbol spots under the coating.
ImageBuffer cardFace(const Asset& a, Rgb c) {
  ImageBuffer img(a.width, a.height);
  roundedPanel(img, c, 28 * a.width / 880.0);
  // Everything below is given in units of an 880 x 520 card and scaled to the real size, so
  // another size keeps the same layout. Corner radii follow the width alone.
  double sx = a.width / 880.0, sy = a.height / 520.0;
  auto rect = [&](double x0, double y0, double x1, double y1, double r, Rgb col, double alpha) {
    double hw = (x1 - x0) * sx / 2, hh = (y1 - y0) * sy / 2, cx = (x0 + x1) * sx / 2, cy = (y0 + y1) * sy / 2;
    // The loops go one pixel beyond the rectangle to take in its soft edge; blend drops whatever
    // falls outside the picture.
    for (int y = static_cast<int>(y0 * sy) - 1; y <= static_cast<int>(y1 * sy) + 1; ++y)
      for (int x = static_cast<int>(x0 * sx) - 1; x <= static_cast<int>(x1 * sx) + 1; ++x) {
        double d = sdRoundRect(x + 0.5 - cx, y + 0.5 - cy, hw, hh, r * sx);
        blend(img, x, y, col, alpha * std::clamp(0.5 - d, 0.0, 1.0));
      }
  };
  rect(18, 18, 862, 502, 20, {252, 246, 228}, 1);
  rect(30, 300, 280, 490, 16, shade(c, 1.2), 0.35);  // the max-prize panel
  rect(296, 87, 865, 488, 14, {235, 228, 205}, 1);   // under the coating
  // These centres, 130 apart across and 180 down, are where the card scene's symbols belong, so
  // they must move together with that layout.
  for (double cy : {177.0, 357.0})
    for (double cx : {382.0, 512.0, 642.0, 772.0})
      for (int y = static_cast<int>((cy - 58) * sy); y <= (cy + 58) * sy; ++y)
        for (int x = static_cast<int>((cx - 58) * sx); x <= (cx + 58) * sx; ++x) {
          // Measured in the card's own units, so a spot stretches along with the card and its ring
          // always runs from 52 to 56.
          double d = std::hypot((x + 0.5) / sx - cx, (y + 0.5) / sy - cy);
          if (d < 56) blend(img, x, y, d > 52 ? shade(c, 0.9) : Rgb{255, 252, 240}, d > 52 ? 0.8 : 1);
        }
  // Stars along the top edge.
  for (int i = 0; i < 9; ++i) {
    double cx = (70 + i * 92) * sx, cy = 50 * sy, r = 14 * sx;
    for (int y = static_cast<int>(cy - r) - 1; y <= cy + r + 1; ++y)
      for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x) {
        double d = sdStar((x + 0.5 - cx) / r, (y + 0.5 - cy) / r, 5, 1, 0.45);
        // The star's distance is in units of its radius; times r it is in pixels, as the coverage
        // ramp needs.
        blend(img, x, y, {245, 195, 40}, std::clamp(0.5 - d * r, 0.0, 1.0));
      }
  }
  return img;
}

// A card's picture in the lobby: its colour, a golden coin emblem on the left and a
// scratched silver panel on the right.
ImageBuffer lobbyCard(const Asset& a, Rgb c) {
  ImageBuffer img(a.width, a.height);
  roundedPanel(img, c, std::min(a.width, a.height) / 10.0);
  const bool tall = a.height > a.width;
  // A tall card has the coin above the panel, a wide one has it to the left.
  double cx = tall ? a.width / 2.0 : a.width * 0.3, cy = a.height * (tall ? 0.42 : 0.55);
  double r = std::min(a.width, a.height) * (tall ? 0.3 : 0.28);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d < r) blend(img, x, y, d > r * 0.85 ? Rgb{190, 130, 25} : Rgb{240, 190, 50}, std::clamp(r - d, 0.0, 1.0));
      double sd = sdStar((x + 0.5 - cx) / (r * 0.6), (y + 0.5 - cy) / (r * 0.6), 5, 1, 0.45);
      if (sd < 0) blend(img, x, y, {255, 240, 150}, std::clamp(-sd * r, 0.0, 1.0));
      // The fractions keep the panel clear of the coin in either layout: below it from 72 % of the
      // height, or right of it from 56 % of the width.
      bool panel = tall ? y > a.height * 0.72 && y < a.height * 0.9 && x > a.width * 0.12 && x < a.width * 0.88
                        : y > a.height * 0.3 && y < a.height * 0.82 && x > a.width * 0.56 && x < a.width * 0.9;
      // Integer division makes diagonal bands that change tone every 8 steps of x + y, which gives
      // the scratched look.
      if (panel) blend(img, x, y, ((x + y) / 8) % 2 ? Rgb{200, 200, 210} : Rgb{175, 175, 185}, 1);
    }
  return img;
}

// A filled rounded rectangle from (x0, y0) to (x1, y1), soft at its edge.
void fillRect(ImageBuffer& img, double x0, double y0, double x1, double y1, double r, Rgb col, double alpha = 1) {
  double hw = (x1 - x0) / 2, hh = (y1 - y0) / 2, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // A radius larger than half a side would no longer describe the rectangle asked for, so it is
  // cut down to fit; flat shapes may thus pass a generous radius.
  r = std::min({r, hw, hh});
  for (int y = static_cast<int>(y0) - 1; y <= static_cast<int>(y1) + 1; ++y)
    for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x1) + 1; ++x) {
      double d = sdRoundRect(x + 0.5 - cx, y + 0.5 - cy, hw, hh, r);
      blend(img, x, y, col, alpha * std::clamp(0.5 - d, 0.0, 1.0));
    }
}

// The edge fades over the last pixel inside r, so the disc does not grow beyond the radius given.
void fillDisc(ImageBuffer& img, double cx, double cy, double r, Rgb col, double alpha = 1) {
  for (int y = static_cast<int>(cy - r) - 1; y <= cy + r + 1; ++y)
    for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x)
      blend(img, x, y, col, alpha * std::clamp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy), 0.0, 1.0));
}

// Words across the middle of a picture, as large as fit in w x h, light on a dark rim;
// nothing when no font opens (the picture stays without them).
void words(ImageBuffer& img, const std::string& text, double w, double h, Rgb fill = {255, 250, 225},
           Rgb rim = {90, 40, 10}) {
  int size = static_cast<int>(h);
  TTF_Font* font = nullptr;
  int tw = 0, th = 0;
  // Each try is about a tenth smaller, until the text fits or the size falls below 6. If none
  // fits, the last font opened is used all the same; if h is below 6, no font is tried and nothing
  // is drawn.
  for (; size >= 6; size = size * 9 / 10) {
    font = platform::sdl::fonts::open("Helvetica-Bold", size);
    if (!font || (TTF_SizeUTF8(font, text.c_str(), &tw, &th) == 0 && tw <= w && th <= h * 1.25)) break;
  }
  if (!font) return;
  SDL_Surface* raw = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  // Conversion to this format puts alpha in the fourth byte of every pixel on any machine, which
  // is what coverAt reads.
  SDL_Surface* glyphs = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
  if (raw) SDL_FreeSurface(raw);
  if (!glyphs) return;
  const int x0 = (img.width - glyphs->w) / 2, y0 = (img.height - glyphs->h) / 2;
  const int t = std::max(1, size / 14);
  // Returns 0 outside the glyphs, so that the rim's loops can reach t pixels beyond them on every
  // side.
  auto coverAt = [&](int gx, int gy) {
    if (gx < 0 || gy < 0 || gx >= glyphs->w || gy >= glyphs->h) return 0.0;
    return static_cast<const std::uint8_t*>(glyphs->pixels)[gy * glyphs->pitch + gx * 4 + 3] / 255.0;
  };
  // The rim is the text grown by t pixels: each pixel takes the strongest coverage found in the
  // square around it. At size 42, t is 3. It has to be drawn before the letters, which would
  // otherwise vanish under it.
  for (int gy = -t; gy < glyphs->h + t; ++gy)
    for (int gx = -t; gx < glyphs->w + t; ++gx) {
      double around = 0;
      for (int dy = -t; dy <= t; ++dy)
        for (int dx = -t; dx <= t; ++dx) around = std::max(around, coverAt(gx + dx, gy + dy));
      blend(img, x0 + gx, y0 + gy, rim, around);
    }
  for (int gy = 0; gy < glyphs->h; ++gy)
    for (int gx = 0; gx < glyphs->w; ++gx) blend(img, x0 + gx, y0 + gy, fill, coverAt(gx, gy));
  SDL_FreeSurface(glyphs);
}

// The word or sign a button's picture carries where the code lays no label over it.
std::string buttonWords(const std::string& lower) {
  static const std::pair<const char*, const char*> table[] = {
      {"game_screen/big-win.png", "BIG WIN!"}, {"game_screen/super.png", "SUPER WIN!"},
      {"game_screen/win.png", "WIN!"},         {"settings/facebook_like_button.png", "Like"},
      {"lobby/header/logo.png", "Tinsel Park"}, {"quintarels/gifts/logo.png", "Gifts"},
      {"/spot.png", "?"}};
  for (const auto& [path, text] : table)
    if (endsWith(lower, path)) return text;
  return "";
}

// A wooden chest with gold bands and a lock plate; an open one has its lid raised behind
// a heap of coins.
ImageBuffer chest(const Asset& a, bool open) {
  ImageBuffer img(a.width, a.height);
  const double W = a.width, H = a.height;
  const Rgb wood{150, 88, 40}, dark{90, 50, 22}, gold{235, 185, 50}, goldDark{180, 130, 30};
  // The height where lid and body meet; the lock and bands are placed from it, so they follow when
  // it moves.
  const double seam = open ? 0.5 * H : 0.42 * H;
  if (open) {
    fillRect(img, 0.08 * W, 0.02 * H, 0.92 * W, 0.36 * H, 0.08 * W, dark);  // the raised lid, inside
    fillRect(img, 0.12 * W, 0.06 * H, 0.88 * W, 0.32 * H, 0.06 * W, {70, 35, 15});
    for (int i = 0; i < 14; ++i) {
      // As 37 and 14 share no factor, i * 37 % 14 visits all fourteen columns once in a mixed
      // order, so the coins overlap irregularly and yet come out the same in every run.
      double cx = W * (0.18 + 0.64 * ((i * 37) % 14) / 13.0), cy = H * (0.36 + 0.1 * ((i * 5) % 3));
      fillDisc(img, cx, cy, 0.09 * W, goldDark);
      fillDisc(img, cx - 1, cy - 1, 0.075 * W, gold);
    }
  } else {
    fillRect(img, 0.05 * W, 0.06 * H, 0.95 * W, seam + 4, 0.2 * W, dark);  // the lid
    fillRect(img, 0.07 * W, 0.08 * H, 0.93 * W, seam, 0.18 * W, shade(wood, 1.1));
  }
  // Drawn after the coins, so that it hides the lower ones and the heap seems to lie inside.
  fillRect(img, 0.05 * W, seam, 0.95 * W, 0.96 * H, 0.05 * W, dark);  // the body
  fillRect(img, 0.07 * W, seam + 3, 0.93 * W, 0.94 * H, 0.04 * W, wood);
  for (double y = seam + 0.12 * H; y < 0.92 * H; y += 0.12 * H) fillRect(img, 0.09 * W, y, 0.91 * W, y + 1.5, 0, dark, 0.5);
  // On an open chest the bands start at the seam, since the lid no longer sits on the body; on a
  // closed one they run up over the lid.
  for (double x : {0.2, 0.8}) fillRect(img, (x - 0.04) * W, open ? seam : 0.08 * H, (x + 0.04) * W, 0.94 * H, 2, gold);
  fillRect(img, 0.05 * W, seam - 3, 0.95 * W, seam + 5, 2, gold);
  fillRect(img, 0.42 * W, seam - 0.06 * H, 0.58 * W, seam + 0.14 * H, 3, goldDark);
  fillRect(img, 0.44 * W, seam - 0.045 * H, 0.56 * W, seam + 0.125 * H, 2, gold);
  fillDisc(img, 0.5 * W, seam + 0.03 * H, 0.025 * W, {40, 25, 10});
  fillRect(img, 0.49 * W, seam + 0.03 * H, 0.51 * W, seam + 0.09 * H, 0, {40, 25, 10});
  return img;
}

// A velvet curtain: red folds across it; along the top, a valance with a scalloped hem
// and a gold fringe.
ImageBuffer curtain(const Asset& a) {
  ImageBuffer img(a.width, a.height);
  // A picture wider than it is high is taken for the valance, any other for a side curtain, which
  // has narrower folds and no hem.
  const bool valance = a.width > a.height;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double fold = 0.5 + 0.5 * std::cos((x + 0.5) * 2 * M_PI / (valance ? 48.0 : 20.0));
      double k = 0.55 + 0.55 * fold;
      double cover = 1;
      if (valance) {
        // The hem hangs between 72 % and 94 % of the height. Its arcs repeat every 48 pixels, as
        // the folds do, so there is one scallop to each fold.
        double hem = a.height * 0.72 + a.height * 0.22 * std::abs(std::sin((x + 0.5) * M_PI / 48.0));
        cover = std::clamp(hem - y, 0.0, 1.0);
        // The last four pixels above the hem are the fringe; the velvet must be skipped there, or
        // it would be painted over the gold.
        if (y > hem - 4 && cover > 0) {
          blend(img, x, y, {230, 180, 60}, cover);
          continue;
        }
      }
      blend(img, x, y, {static_cast<std::uint8_t>(std::min(255.0, 170 * k)), static_cast<std::uint8_t>(18 * k),
                        static_cast<std::uint8_t>(35 * k)}, cover);
    }
  return img;
}

// The header bar: deep red under a gold trim.
ImageBuffer headerBar(const Asset& a) {
  ImageBuffer img(a.width, a.height);
  for (int y = 0; y < img.height; ++y) {
    double t = static_cast<double>(y) / img.height;
    // The lowest six rows are the gold trim and the two above them its shadow; the red above
    // darkens from 1.2 downwards.
    Rgb col = y >= img.height - 6 ? Rgb{230, 180, 60} : y >= img.height - 8 ? Rgb{120, 80, 20} : shade({130, 22, 40}, 1.2 - 0.5 * t);
    for (int x = 0; x < img.width; ++x) blend(img, x, y, col, 1);
  }
  return img;
}

// The header lights: a row of glowing bulbs on a clear ground.
ImageBuffer bulbs(const Asset& a) {
  ImageBuffer img(a.width, a.height);
  const double y = a.height - 16;
  for (double x = 20; x < a.width; x += 40) {
    // Each bulb is built from back to front: a faint halo, the bulb itself and a small glint to
    // the upper left.
    fillDisc(img, x, y, 11, {255, 220, 120}, 0.25);
    fillDisc(img, x, y, 6, {255, 240, 170});
    fillDisc(img, x - 2, y - 2, 2, {255, 255, 255});
  }
  return img;
}

// The game's sign: a marquee of bulbs round a red panel, a gold star at either end.
ImageBuffer marquee(const Asset& a) {
  ImageBuffer img(a.width, a.height);
  const double W = a.width, H = a.height;
  fillRect(img, 0, 0, W, H, H * 0.3, {200, 150, 40});
  fillRect(img, 6, 6, W - 6, H - 6, H * 0.25, {150, 20, 40});
  fillRect(img, 14, 14, W - 14, H - 14, H * 0.2, {185, 35, 55});
  const int across = static_cast<int>(W / 24);
  for (int i = 0; i < across; ++i)
    for (double y : {3.5, H - 3.5}) fillDisc(img, 12 + i * (W - 24) / (across - 1), y, 3, {255, 245, 190});
  // A gold line round the middle, which is left free for a line of text.
  fillRect(img, 0.2 * W, 20, 0.8 * W, H - 20, H * 0.15, {230, 180, 60});
  // Filling again two pixels further in with the panel's red leaves just a thin line of the gold
  // beneath.
  fillRect(img, 0.2 * W + 2, 22, 0.8 * W - 2, H - 22, H * 0.15, {185, 35, 55});
  for (double cx : {W * 0.1, W * 0.9}) {
    double r = H * 0.26;
    for (int y = static_cast<int>(H / 2 - r) - 1; y <= H / 2 + r + 1; ++y)
      for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x) {
        double d = sdStar((x + 0.5 - cx) / r, (y + 0.5 - H / 2) / r, 5, 1, 0.45);
        blend(img, x, y, d > -0.08 ? Rgb{190, 130, 25} : Rgb{250, 205, 60}, std::clamp(0.5 - d * r, 0.0, 1.0));
      }
  }
  return img;
}

// A glossy button in the colour its name suggests; round ones for close, add and more.
ImageBuffer button(const Asset& a, const std::string& lower) {
  ImageBuffer img(a.width, a.height);
  auto is = [&](std::initializer_list<const char*> w) { return has(lower, w); };
  // The words are looked for in the whole path, folders included, and the first match wins:
  // "lobby/close.png" is blue because "lobby" is tried before "close", yet it still gets the
  // cross.
  Rgb c = is({"green", "next"}) ? Rgb{60, 180, 70}
          : is({"instascratch"}) ? Rgb{240, 130, 30}
          : is({"lobby", "blue", "facebook"}) ? Rgb{50, 110, 210}
          : is({"coins", "yellow", "gold"}) ? Rgb{235, 180, 40}
          : is({"bet"}) ? Rgb{150, 70, 190}
          : is({"close", "cancel"}) ? Rgb{210, 50, 50}
          : is({"add"}) ? Rgb{60, 180, 70}
          : colourOf(a.path);
  bool round = is({"close", "cancel", "add", "more_apps"}) || a.width == a.height;
  // The lobby's corner button stands 10 above the top edge: its disc starts below that.
  const double inset = is({"more_apps"}) ? std::min(10.0, a.height / 4.0) : 0;
  // The height left under the inset is halved, so a disc shifted down for the corner button still
  // fits into the picture.
  double hw = a.width / 2.0, hh = (a.height - inset) / 2.0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double px = x + 0.5 - hw, py = y + 0.5 - inset - hh;
      // Both shapes end half a pixel inside the picture, so that their outer edge can fade before
      // it is cut off.
      double d = round ? std::hypot(px, py) - std::min(hw, hh) + 0.5 : sdRoundRect(px, py, hw - 0.5, hh - 0.5, hh * 0.45);
      double cover = std::clamp(0.5 - d, 0.0, 1.0);
      if (cover <= 0) continue;
      double t = (y + 0.5) / a.height;
      // The gloss is a step at 45 % of the height: 1.25 above it, and below it from 1.0 down to
      // 0.89 at the bottom.
      Rgb col = d > -3 ? shade(c, 0.55) : shade(c, t < 0.45 ? 1.25 : 1.0 - 0.2 * (t - 0.45));
      blend(img, x, y, col, cover);
      // A back button points back.
      if (is({"back_button", "back-button", "leader_back"}) && d < -3) {
        double s = std::min(hw, hh), u = px / s, v = py / s;
        // A triangle with its tip at u = -0.45 on the left, widening to 0.48 above and below the
        // middle at u = 0.35.
        if (u >= -0.45 && u <= 0.35 && std::abs(v) <= (u + 0.45) * 0.6) blend(img, x, y, {255, 255, 255}, 1);
      }
      // A two-sided toggle: the side its name says is lit, the other dimmed.
      if (is({"toggle_left_lit", "toggle_right_lit"}) && (is({"toggle_left_lit"}) ? px > 0 : px < 0))
        blend(img, x, y, shade(col, 0.45), cover);
      if (round) {
        double s = std::min(hw, hh);
        double u = px / s, v = py / s;
        // Comparing the absolute values covers both diagonals at once, since |u| equals |v| on
        // either of them.
        bool cross = is({"close", "cancel"}) && (std::abs(std::abs(u) - std::abs(v)) < 0.16 && std::abs(u) < 0.5);
        bool plus = (is({"add", "more_apps"})) && ((std::abs(u) < 0.12 && std::abs(v) < 0.5) || (std::abs(v) < 0.12 && std::abs(u) < 0.5));
        if (cross || plus) blend(img, x, y, {255, 255, 255}, 1);
      }
    }
  // The words come last, so that gloss and rim do not cover them.
  if (auto text = buttonWords(lower); !text.empty()) words(img, text, a.width * 0.8, a.height * 0.5);
  return img;
}

// The sound switch: an empty box, and a check mark drawn over it, clear elsewhere.
ImageBuffer checkBox(const Asset& a, bool mark) {
  ImageBuffer img(a.width, a.height);
  const double s = std::min(a.width, a.height), cx = a.width / 2.0, cy = a.height / 2.0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      double px = x + 0.5 - cx, py = y + 0.5 - cy;
      if (mark) {
        double d = std::min(sdSegment(px, py, -0.3 * s, 0, -0.08 * s, 0.25 * s),
                            sdSegment(px, py, -0.08 * s, 0.25 * s, 0.36 * s, -0.32 * s)) - 0.08 * s;
        // The same stroke two pixels wider goes first as a dark rim, so the green mark stands out
        // on any ground.
        blend(img, x, y, {40, 40, 40}, std::clamp(0.5 - d + 2, 0.0, 1.0));
        blend(img, x, y, {80, 210, 90}, std::clamp(0.5 - d, 0.0, 1.0));
      } else {
        double d = sdRoundRect(px, py, 0.42 * s, 0.42 * s, 0.08 * s);
        // The frame, 0.07 of the side wide, is solid; the inside is drawn at 0.6 so that the
        // ground shows through.
        blend(img, x, y, d > -0.07 * s ? Rgb{235, 235, 240} : Rgb{60, 50, 80}, std::clamp(0.5 - d, 0.0, 1.0) * (d > -0.07 * s ? 1 : 0.6));
      }
    }
  return img;
}

}  // namespace

ImageBuffer draw(const Asset& a) {
  ImageBuffer img(a.width, a.height);
  Rgb c = colourOf(a.path);
  std::string lower = a.path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  const std::string name = lower.substr(lower.find_last_of('/') + 1);
  // The tests that look at the name come before the general ones for a kind, and have to stay
  // there: a "coin" named "sparkle" would otherwise end as the eraser's plain disc.
  if (a.kind == "coin" && has(name, {"sparkle"})) return particle(a);
  if (a.kind == "picture" && has(name, {"chest"})) return chest(a, has(name, {"open"}));
  if (a.kind == "background" && has(name, {"curtain"})) return curtain(a);
  if (a.kind == "background" && has(name, {"header"})) return has(name, {"lights"}) ? bulbs(a) : headerBar(a);
  if (a.kind == "button" && has(name, {"logo"})) {
    ImageBuffer sign = marquee(a);
    words(sign, buttonWords(lower), a.width * 0.55, a.height * 0.45);
    return sign;
  }
  // Goes by name alone, whatever kind the list gives; "check" in the name chooses the mark,
  // otherwise the empty box is drawn.
  if (has(name, {"box-empty", "check-for-box"})) return checkBox(a, has(name, {"check"}));
  if (a.kind == "coin") {
    // The eraser: only the disc's alpha matters, and it must be soft at the rim.
    disc(img, {230, 190, 60}, std::max(2.0, a.width / 8.0));
    return img;
  }
  // An effect's path is a folder, and its last part gives the word that particle looks for:
  // "fx/star" becomes "fx star" and draws a star.
  if (a.kind == "effect") return particle(a);
  if (a.kind == "frame") {
    // Laid over a picture: only the border is drawn.
    frame(img, std::max(2, std::min(a.width, a.height) / 14), {235, 215, 150});
    return img;
  }
  if (a.kind == "rays") {
    // Light rays behind a popup: soft wedges round the centre, fading outwards.
    const double cx = img.width / 2.0, cy = img.height / 2.0, r = std::min(cx, cy);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy) / r;
        if (d > 1) continue;
        // The circle is cut into sixteen wedges of an eighth of pi, and the odd ones are lit,
        // giving eight rays. An angle of exactly pi falls into number 16, which is even and stays
        // clear.
        int wedge = static_cast<int>(std::floor((std::atan2(dy, dx) + M_PI) / (M_PI / 8)));
        if (wedge % 2) blend(img, x, y, {255, 236, 140}, 0.55 * (1 - d));
      }
    return img;
  }
  if (a.kind == "plain") {
    // A surface that text is written on (fields, speech bubbles): light and unlabelled.
    img.fill(245, 245, 240, 255);
    return img;
  }
  if (a.kind == "symbol" || a.kind == "icon") return symbol(a, lower);
  if (a.kind == "cover") return coating(a);
  // A card higher than wide is drawn as a lobby picture even without the word in its name, since
  // the face's layout is made for a wide card.
  if (a.kind == "card") return a.height > a.width || has(name, {"lobby"}) ? lobbyCard(a, c) : cardFace(a, c);
  if (a.kind == "button") return button(a, lower);
  if (a.kind == "background") {
    for (int y = 0; y < img.height; ++y) {
      // The lower bound of 1 keeps a picture of a single row from dividing by 0. From top to
      // bottom t goes from 0 to 1, and the colour falls to half.
      double t = static_cast<double>(y) / std::max(1, img.height - 1);
      for (int x = 0; x < img.width; ++x) {
        // Diagonal stripes that change every 24 steps of x + y, every second one 7 % darker.
        double stripe = ((x + y) / 24) % 2 ? 1.0 : 0.93;
        double k = (1 - 0.5 * t) * stripe;
        blend(img, x, y, {static_cast<std::uint8_t>(c.r * k), static_cast<std::uint8_t>(c.g * k),
                          static_cast<std::uint8_t>(c.b * k)}, 1);
      }
    }
    return img;
  }
  // Any other picture: a framed panel in its own colour.
  roundedPanel(img, c, std::min(a.width, a.height) / 8.0);
  return img;
}

// Only the particle size depends on the asset: a width of 32 starts at 32 and ends at 32 / 4 = 8.
// The other settings are the same for every effect.
std::string effectFile(const Asset& a) {
  std::ostringstream o;
  // The texture named here is the file the tool's main program writes beside effect.pex, so the
  // two names must change together.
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
