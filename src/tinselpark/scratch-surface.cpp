/*
 * Lays a masked cover over each of two card slots and wears it away where the coin is stamped.
 * build() makes the covers and masks, stamp() turns a view point into a mask point by subtracting
 * the cover's current position, and restore() fills the mask again. The coin's coverage is read on
 * first use and shared by both slots until it is reset. Marking symbols works apart from the
 * masks, on the images' boxes alone.
 */
#include "tinselpark/scratch-surface.h"

#include <cmath>
#include <optional>

#include "game-engine/layer-names.h"
#include "platform/display/display.h"

namespace tinselpark {

namespace {
std::optional<platform::AlphaBuffer> coin;

platform::AlphaBuffer readCoin() {
  auto& d = platform::Display::instance();
  if (auto file = d.assetFile(SCRATCH_COIN_IMAGE); file && d.imageDecoder())
    if (auto img = d.imageDecoder()->decodeFile(*file); img && !img->rgba.empty()) {
      platform::AlphaBuffer a = platform::alphaOf(*img);
      if (a.width > 0 && a.height > 0) return a;
    }
  // A hard-edged disc the coin's size.
  const int w = static_cast<int>(WIPER_WIDTH), h = static_cast<int>(WIPER_HEIGHT);
  platform::AlphaBuffer a{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, 0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double d2 = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
      // Coverage falls from 1 to 0 over the last pixel before the rim. With a width of 96, a pixel
      // centre 47.6 from the middle gets 0.4, stored as 102, and one beyond 48 gets 0.
      double cover = std::clamp(w / 2.0 - d2, 0.0, 1.0);
      a.alpha[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(std::lround(cover * 255));
    }
  return a;
}
}  // namespace

const platform::AlphaBuffer& scratchCoin() {
  if (!coin) coin = readCoin();
  return *coin;
}

// Destroys the buffer, so a reference taken from scratchCoin() earlier must not be used
// afterwards.
void resetScratchCoin() { coin.reset(); }

void ScratchSurface::build(const platform::Handle<platform::Group>& group, const std::string& coverImage,
                           double areaX, double areaY, double viewHeight) {
  const char* layers[] = {engine::CARD_1_DISPLAY_LAYER, engine::CARD_2_DISPLAY_LAYER};
  for (int i = 0; i < 2; ++i) {
    ScratchSlot& s = slots_[i];
    s = {};
    s.mask = std::make_shared<platform::ScratchMask>(static_cast<int>(COVER_WIDTH), static_cast<int>(COVER_HEIGHT));
    s.cover = platform::display::newImageRect(coverImage, COVER_WIDTH, COVER_HEIGHT,
                                              {group, platform::display::layer(layers[i])});
    if (auto c = s.cover.lock()) {
      c->setAnchor(0, 0);
      c->setPosition(areaX, areaY - (i == 0 ? 0 : viewHeight));
      c->setMask(s.mask);
    }
  }
}

void ScratchSurface::stamp(int n, double x, double y) {
  ScratchSlot& s = slot(n);
  s.wiperX = x, s.wiperY = y;
  auto c = s.cover.lock();
  if (!c || !s.mask) return;
  s.mask->stamp(scratchCoin(), x - c->x(), y - c->y(), static_cast<int>(WIPER_WIDTH), static_cast<int>(WIPER_HEIGHT));
}

void ScratchSurface::restore(int n) {
  if (auto& m = slot(n).mask) m->fill(255);
}

void ScratchSurface::parkWipers() {
  for (auto& s : slots_) s.wiperX = s.wiperY = 0;
}

int markSymbolsAt(const std::vector<platform::Handle<platform::Image>>& symbols, double x, double y) {
  int marked = 0;
  for (const auto& h : symbols) {
    auto img = h.lock();
    // The symbols lie straight in the scene's group: their box is their centre and size.
    if (!img || std::abs(x - img->x()) > img->width() / 2 || std::abs(y - img->y()) > img->height() / 2) continue;
    auto& f = img->fields();
    // Only the first hit counts: a stroke that crosses the same symbol again adds nothing for it.
    if (!f.value("scratched", false)) ++marked;
    f["scratched"] = true;
  }
  return marked;
}

}  // namespace tinselpark
