#pragma once
// The scratch surface of the card scene's two slots: each slot's cover is the card's
// coating, 561 x 393 units with its top-left corner at (AREA_X_POSITION,
// AREA_Y_POSITION), carrying an alpha mask of its own size. Every stroke point stamps the
// coin into the mask of the slot in play at once, so several points in one frame all
// show. Whether a point marks a symbol is one rectangle test per symbol, never a look at
// the mask's pixels.
#include <memory>
#include <vector>

#include "platform/display/display-api.h"
#include "platform/display/scratch-mask.h"

namespace tinselpark {

inline constexpr double COVER_WIDTH = 561, COVER_HEIGHT = 393;
inline constexpr double WIPER_WIDTH = 96, WIPER_HEIGHT = 96;
inline constexpr char SCRATCH_COIN_IMAGE[] = "assets/quintarels/scratch-coin-icon.png";

// The eraser's coverage: the coin picture's alpha, or a plain disc of its size when the
// picture cannot be read.
const platform::AlphaBuffer& scratchCoin();
void resetScratchCoin();

struct ScratchSlot {
  platform::Handle<platform::Image> cover;
  std::shared_ptr<platform::ScratchMask> mask;
  // Where the eraser last stamped; (0, 0), away from the cover, when parked.
  double wiperX = 0, wiperY = 0;
};

class ScratchSurface {
 public:
  // Both covers, slot 1 at rest and slot 2 one view height above it.
  void build(const platform::Handle<platform::Group>& group, const std::string& coverImage, double areaX,
             double areaY, double viewHeight);
  ScratchSlot& slot(int n) { return slots_[n == 2 ? 1 : 0]; }
  // Stamps the coin centred on a point of the view into slot n's cover, where it lies now.
  void stamp(int n, double x, double y);
  // A whole cover again (the incoming card of Next).
  void restore(int n);
  void parkWipers();

 private:
  ScratchSlot slots_[2];
};

// Marks (fields "scratched") every symbol image whose rectangle holds the point; the
// number newly marked.
int markSymbolsAt(const std::vector<platform::Handle<platform::Image>>& symbols, double x, double y);

}  // namespace tinselpark
